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
  // The numbers end at the first '|'; the first ':' before it parts them.
  std::size_t bar = 0, colon = std::string_view::npos;
  for (; bar < text.size() && text[bar] != '|'; ++bar) {
    if (text[bar] == ':' && colon == std::string_view::npos) colon = bar;
  }
  if (bar == text.size() || colon == std::string_view::npos) return refused;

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
  // One pass over the CAID list: CAID@PROVID@PROVID,CAID...
  const std::string_view caids = entry.caids;
  CaidItem item;
  item.provid_begin = static_cast<std::uint32_t>(store.provids.size());
  std::size_t begin = 0;
  bool in_caid = true;
  for (std::size_t i = 0; i <= caids.size(); ++i) {
    const char c = i < caids.size() ? caids[i] : ',';
    if (c != ',' && c != '@') continue;
    const std::string_view digits = caids.substr(begin, i - begin);
    if (in_caid) {
      item.caid_text = digits;
      item.caid = number(digits) & 0xFFFF;
    } else {
      store.provids.push_back(number(digits));
      store.provid_texts.push_back(digits);
      ++item.provid_count;
    }
    begin = i + 1;
    in_caid = c == ',';
    if (c == ',') {
      store.items.push_back(item);
      ++entry.item_count;
      item = CaidItem();
      item.provid_begin = static_cast<std::uint32_t>(store.provids.size());
    }
  }

  // Up to four text fields; the last takes what follows.
  bool too_many_fields = false;
  std::size_t field = 0;
  begin = bar + 1;
  for (std::size_t i = begin; i < text.size(); ++i) {
    if (text[i] != '|') continue;
    if (field + 1 == entry.fields.size()) {
      too_many_fields = true;
      break;
    }
    entry.fields[field++] = text.substr(begin, i - begin);
    begin = i + 1;
  }
  entry.fields[field] = text.substr(begin);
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
