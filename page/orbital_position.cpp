// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "page/orbital_position.h"

#include "html/unicode.h"

namespace varrowby {

std::string find_orbital_position(std::string_view title) {
  // Returns the end of the run of decimal digits that starts at `i` (`i` when there is none).
  auto digit_run = [&](std::size_t i) {
    while (i < title.size()) {
      std::size_t next = i;
      if (decimal_digit_value(next_code_point(title, next)) < 0) break;
      i = next;
    }
    return i;
  };
  constexpr std::string_view kDegree = "\xC2\xB0";
  std::size_t i = 0;
  while (i < title.size()) {
    const std::size_t start = i;
    const std::size_t dot = digit_run(i);
    if (dot == start) {
      next_code_point(title, i);
      continue;
    }
    if (dot >= title.size() || title[dot] != '.') {
      i = dot;
      continue;
    }
    const std::size_t after = digit_run(dot + 1);
    if (after > dot + 1) {
      std::size_t q = after;
      if (title.substr(q, kDegree.size()) == kDegree) q += kDegree.size();
      if (q < title.size() && (title[q] == 'E' || title[q] == 'W')) {
        return std::string(title.substr(start, q + 1 - start));
      }
    }
    // A later start in the first run fails the same way; the second run may start a match.
    i = dot + 1;
  }
  return {};
}

}  // namespace varrowby
