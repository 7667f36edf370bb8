// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "lines/line_end.h"

namespace varrowby {

std::string with_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\n') {
      out += kLineEnd;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace varrowby
