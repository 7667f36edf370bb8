// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The window's layout, top to bottom: the page path with Browse and the CAID, the eight
// symbol entries, the 16 slot menus under their heading and the layout menu, the buttons,
// the output area, which takes the rest of the height, and the status line. The blocks above the
// area scroll together when the window is too small for them.

#include <QString>
#include <array>

#include "lines/compose.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace varrowby {

class OutputArea;
class SlotMenu;

// The window's inputs, each with an object name the same as its name here (the symbol
// entries "symbol_var1" to "symbol_var8", the slot menus "format_var1" to "format_var16").
struct WindowWidgets {
  QLineEdit* html_path_var;
  QPushButton* browse_button;
  QLineEdit* caid_var;
  std::array<QLineEdit*, kSymbolCount> symbol_vars;
  SlotMenu* layout_menu;  // the named layouts (kNamedLayouts), in their order
  std::array<SlotMenu*, kSlotCount> format_vars;
  QPushButton* generate_button;
  QPushButton* save_button;
  QPushButton* update_button;
  OutputArea* output;
  QLabel* status_line;
};

// The layout menu's words for the layout of empty slots, and for slots of no named layout.
inline const QString kEmptyLayoutName = QStringLiteral("пусто");
inline const QString kOwnLayoutName = QStringLiteral("свой");

// Builds the window's widgets on `window`, in that order, which is also the order of Tab.
WindowWidgets lay_out_window(QWidget* window);

}  // namespace varrowby
