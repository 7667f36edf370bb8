// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The window's layout, top to bottom: the page path with Browse and the CAID, the eight
// symbol entries, the 16 slot menus under their heading, the two buttons, and the output
// area, which takes the rest of the height. The blocks above the area scroll together when
// the window is too small for them.

#include <QString>
#include <array>

#include "lines/compose.h"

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
  std::array<SlotMenu*, kSlotCount> format_vars;
  QPushButton* generate_button;
  QPushButton* save_button;
  OutputArea* output;
};

// Builds the window's widgets on `window`, in that order, which is also the order of Tab.
WindowWidgets lay_out_window(QWidget* window);

}  // namespace varrowby
