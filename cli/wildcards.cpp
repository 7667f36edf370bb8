// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/wildcards.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace varrowby {
namespace {

namespace fs = std::filesystem;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Returns the length of the UTF-8 character at `at` of `text`.
std::size_t char_length(std::string_view text, std::size_t at) {
  std::size_t end = at + 1;
  while (end < text.size() && is_continuation(text[end])) ++end;
  return end - at;
}

// Returns true when `name` matches `pattern` as a whole.
// Takes time proportional to the product of their lengths.
bool matches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += char_length(name, n);
    } else if (p < pattern.size() && lower(pattern[p]) == lower(name[n])) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      star_name += char_length(name, star_name);
      n = star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool less_without_case(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(lower(x)) < static_cast<unsigned char>(lower(y));
  });
}

std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

std::vector<std::string> expand_wildcards(const std::string& operand) {
  const std::size_t cut = operand.find_last_of(kExpandWildcards ? "/\\:" : "/");
  const std::string folder = cut == std::string::npos ? std::string() : operand.substr(0, cut + 1);
  const std::string pattern = operand.substr(folder.size());
  if (pattern.find_first_of("*?") == std::string::npos) return {operand};

  std::vector<std::string> names;
  std::error_code error;
  const fs::path where =
      folder.empty() ? fs::path(u8".") : fs::path(std::u8string(folder.begin(), folder.end()));
  for (fs::directory_iterator it(where, error), end; !error && it != end; it.increment(error)) {
    if (it->is_directory(error)) continue;
    std::string name = utf8(it->path().filename());
    if (matches(pattern, name)) names.push_back(std::move(name));
  }
  if (names.empty()) return {operand};
  std::sort(names.begin(), names.end(), less_without_case);
  for (std::string& name : names) name.insert(0, folder);
  return names;
}

}  // namespace varrowby
