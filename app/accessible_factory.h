// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAccessible>

namespace varrowby {

// Installs `kFactory`, which makes the accessible interfaces of some of the window's own
// widget classes, once per process, before the first of those widgets is asked for one.
template <QAccessible::InterfaceFactory kFactory>
void install_factory_once() {
  static const bool installed = (QAccessible::installFactory(kFactory), true);
  (void)installed;
}

}  // namespace varrowby
