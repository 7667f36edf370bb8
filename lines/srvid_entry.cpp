// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "lines/srvid_entry.h"

#include <cstddef>
#include <optional>

namespace varrowby::srvid {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Returns the value of 1 to 6 hex digits, or nothing.
std::optional<std::uint32_t> read_hex(std::string_view text) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value << 4 | digit;
  }
  return value;
}

// Oscam reads a bad number as -1, which its 16-bit and 24-bit fields keep as all ones.
constexpr std::uint32_t kBadNumber = 0xFF'FFFF;

}  // namespace

std::string_view trim_line(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

Reading read_entry(std::string_view line, SrvidFormat format, bool strict, EntryStore& store) {
  const Reading refused = strict ? Reading::malformed : Reading::skipped;
  const std::string_view text = trim_line(line);
  if (text.size() < 6 || text.front() == '#') return refused;
  const std::size_t bar = text.find('|');
  const std::size_t colon = text.substr(0, bar).find(':');
  if (bar == std::string_view::npos || colon == std::string_view::npos) return refused;

  bool bad_number = false;
  const auto number = [&](std::string_view digits) {
    const std::optional<std::uint32_t> value = read_hex(digits);
    if (!value) bad_number = true;
    return value.value_or(kBadNumber);
  };

  Entry entry;
  entry.text = text;
  const std::string_view first = text.substr(0, colon);
  const std::string_view second = text.substr(colon + 1, bar - colon - 1);
  entry.caids = format == SrvidFormat::srvid ? first : second;
  entry.sid = number(format == SrvidFormat::srvid ? second : first) & 0xFFFF;

  const std::size_t items_before = store.items.size();
  const std::size_t provids_before = store.provids.size();
  entry.item_begin = static_cast<std::uint32_t>(items_before);
  for (std::size_t begin = 0;;) {
    const std::size_t comma = entry.caids.find(',', begin);
    const std::string_view item_text = entry.caids.substr(begin, comma - begin);
    CaidItem item;
    const std::size_t at = item_text.find('@');
    item.caid_text = item_text.substr(0, at);
    item.caid = number(item.caid_text) & 0xFFFF;
    item.provid_begin = static_cast<std::uint32_t>(store.provids.size());
    for (std::size_t p = at; p != std::string_view::npos;) {
      const std::size_t next = item_text.find('@', p + 1);
      const std::string_view provid = item_text.substr(p + 1, next - p - 1);
      store.provids.push_back(number(provid));
      store.provid_texts.push_back(provid);
      ++item.provid_count;
      p = next;
    }
    store.items.push_back(item);
    ++entry.item_count;
    if (comma == std::string_view::npos) break;
    begin = comma + 1;
  }

  // Up to four text fields; the last takes what follows.
  std::string_view rest = text.substr(bar + 1);
  bool too_many_fields = false;
  for (std::size_t field = 0; field < entry.fields.size(); ++field) {
    const std::size_t next = rest.find('|');
    if (field + 1 == entry.fields.size()) {
      too_many_fields = next != std::string_view::npos;
      entry.fields[field] = rest;
      break;
    }
    entry.fields[field] = rest.substr(0, next);
    if (next == std::string_view::npos) break;
    rest.remove_prefix(next + 1);
  }
  entry.named = !entry.fields[format == SrvidFormat::srvid ? 1 : 0].empty();

  if (strict && (bad_number || too_many_fields)) {
    store.items.resize(items_before);
    store.provids.resize(provids_before);
    store.provid_texts.resize(provids_before);
    return Reading::malformed;
  }
  store.entries.push_back(entry);
  return Reading::entry;
}

}  // namespace varrowby::srvid
