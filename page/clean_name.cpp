// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "page/clean_name.h"

namespace varrowby {

std::string clean_name(std::string_view name) {
  std::string out(name.size(), '\0');
  out.resize(static_cast<std::size_t>(copy_name_chars(name, out.data()) - out.data()));
  return out;
}

}  // namespace varrowby
