// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <string>
#include <string_view>

namespace varrowby {

// Returns `name` keeping only ASCII letters and digits, the space, "-", "+", ":" and "?".
std::string clean_name(std::string_view name);

// The bytes that clean_name keeps, indexed by byte value.
// Each stands for itself; none belongs to a multi-byte UTF-8 sequence.
inline constexpr std::array<bool, 256> kNameBytes = [] {
  std::array<bool, 256> keep{};
  for (int c = 'a'; c <= 'z'; ++c) keep[static_cast<std::size_t>(c)] = true;
  for (int c = 'A'; c <= 'Z'; ++c) keep[static_cast<std::size_t>(c)] = true;
  for (int c = '0'; c <= '9'; ++c) keep[static_cast<std::size_t>(c)] = true;
  for (const char c : {' ', '-', '+', ':', '?'}) keep[static_cast<unsigned char>(c)] = true;
  return keep;
}();

// Copies the characters of `text` that clean_name keeps to `to`; returns the end written.
// `to` must have room for all of `text`.
inline char* copy_name_chars(std::string_view text, char* to) {
  for (const char c : text) {
    *to = c;
    to += kNameBytes[static_cast<unsigned char>(c)];
  }
  return to;
}

}  // namespace varrowby
