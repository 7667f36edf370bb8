// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The window's actions with their keys: each QAction carries its shortcuts, and a button's
// tooltip is made from the first of them.

#include <QString>

class QAction;
class QWidget;

namespace varrowby {

struct WindowActions {
  QAction* browse;    // Ctrl+O
  QAction* generate;  // Ctrl+Enter, Ctrl+Return
  QAction* save;      // Ctrl+S
  QAction* update;    // Ctrl+U
  QAction* undo;      // the platform's Undo keys, for the output area
  QAction* redo;      // the platform's Redo keys and Ctrl+Y, for the output area
};

// Makes the actions on `window`, where their keys work wherever the focus is in it (an
// entry keeps the keys of Undo and Redo for its own typing). Connecting them is the
// caller's.
WindowActions make_actions(QWidget* window);

// Returns the tooltip of a button that does `action`: its first key, as the platform
// writes it.
QString key_tip(const QAction* action);

}  // namespace varrowby
