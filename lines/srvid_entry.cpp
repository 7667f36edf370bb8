// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "lines/srvid_entry.h"

#include <limits>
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

Reading read_entry(std::string_view line, std::size_t offset, SrvidFormat format, bool strict,
                   EntryStore& store) {
  const Reading refused = strict ? Reading::malformed : Reading::skipped;
  const std::string_view text = trim_line(line);
  if (text.size() < 6 || text.front() == '#') return refused;
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) return refused;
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
  entry.begin = offset + static_cast<std::size_t>(text.data() - line.data());
  entry.size = static_cast<std::uint32_t>(text.size());
  entry.colon = static_cast<std::uint32_t>(colon);
  entry.bar = static_cast<std::uint32_t>(bar);
  const std::string_view first = text.substr(0, colon);
  const std::string_view second = text.substr(colon + 1, bar - colon - 1);
  entry.sid = static_cast<std::uint16_t>(number(format == SrvidFormat::srvid ? second : first));

  const std::size_t items_before = store.items.size();
  const std::size_t provids_before = store.provids.size();
  entry.item_begin = static_cast<std::uint32_t>(items_before);
  walk_caid_list(entry.caids(text, format), [&](std::string_view digits, bool is_caid) {
    if (is_caid) {
      CaidItem item;
      item.caid = static_cast<std::uint16_t>(number(digits));
      item.provid_begin = static_cast<std::uint32_t>(store.provids.size());
      store.items.push_back(item);
      ++entry.item_count;
    } else {
      store.provids.push_back(number(digits));
      ++store.items.back().provid_count;
    }
  });

  // Oscam shows only entries with a name, the second text field (srvid2: the first); the
  // fourth text field takes what follows, so a fourth '|' makes a fifth.
  const std::string_view fields = text.substr(bar + 1);
  std::array<std::size_t, 4> bars{};
  std::size_t bar_count = 0;
  for (std::size_t i = 0; i < fields.size() && bar_count < bars.size(); ++i) {
    if (fields[i] == '|') bars[bar_count++] = i;
  }
  const std::size_t name = format == SrvidFormat::srvid ? 1 : 0;
  if (name <= bar_count) {
    const std::size_t name_begin = name == 0 ? 0 : bars[name - 1] + 1;
    const std::size_t name_end = name < bar_count ? bars[name] : fields.size();
    entry.named = name_end > name_begin;
  }
  const bool too_many_fields = bar_count == bars.size();
  // Empty fields at the end read as missing ones, unless the fourth holds what follows.
  std::size_t fields_size = fields.size();
  if (bar_count < 3 || bars[2] + 1 == fields.size()) {
    while (fields_size > 0 && fields[fields_size - 1] == '|') --fields_size;
  }
  entry.fields_size = static_cast<std::uint32_t>(fields_size);

  if (strict && (bad_number || too_many_fields)) {
    store.items.resize(items_before);
    store.provids.resize(provids_before);
    return Reading::malformed;
  }
  store.entries.push_back(entry);
  return Reading::entry;
}

}  // namespace varrowby::srvid
