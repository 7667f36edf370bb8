// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "lines/oscam_limits.h"

#include <algorithm>
#include <vector>

namespace varrowby {
namespace {

// The four text fields share one buffer of 128 bytes in Oscam's reader, with room for the
// separators between them and the final NUL.
constexpr std::size_t kMaxTextBytes = 124;
constexpr std::size_t kMaxCaids = 127;

constexpr std::size_t kMaxShownNameBytes = 31;

// Returns true when `text` is hex digits only, as Oscam reads a number (it reads more than
// six digits as FFFF, which above_16_bits tells).
bool is_hex_digits(std::string_view text) {
  return !text.empty() &&
         text.find_first_not_of("0123456789ABCDEFabcdef") == std::string_view::npos;
}

// Returns true when the hexadecimal text `number` is above FFFF (leading zeros aside).
bool above_16_bits(std::string_view number) {
  const std::size_t first = number.find_first_not_of('0');
  return first != std::string_view::npos && number.size() - first > 4;
}

}  // namespace

OscamLimitCount::OscamLimitCount(std::string_view caid) {
  // Each CAID may carry provider IDs after it: CAID@PROVID@PROVID.
  std::size_t caids = 0;
  for (std::size_t begin = 0;;) {
    const std::size_t comma = caid.find(',', begin);
    const std::string_view item = caid.substr(begin, comma - begin);
    ++caids;
    for (std::size_t part = 0;;) {
      const std::size_t at = item.find('@', part);
      const std::string_view value = item.substr(part, at - part);
      if (!is_hex_digits(value)) {
        bad_caid_ = true;
      } else if (part == 0 && above_16_bits(value)) {
        large_caid_ = true;
      }
      if (at == std::string_view::npos) break;
      part = at + 1;
    }
    if (comma == std::string_view::npos) break;
    begin = comma + 1;
  }
  many_caids_ = caids > kMaxCaids;
}

void OscamLimitCount::count(OscamLimit limit, std::uint64_t line) {
  Passed& passed = passed_[static_cast<std::size_t>(limit)];
  if (passed.lines++ == 0) passed.first_line = line;
}

void OscamLimitCount::add(const ChannelRecord& record, std::uint64_t line) {
  const std::size_t text_bytes =
      record.provider.size() + record.name.size() + record.type.size() + record.description.size();
  if (text_bytes > kMaxTextBytes) count(OscamLimit::long_texts, line);
  if (above_16_bits(record.SrvID)) count(OscamLimit::large_sid, line);
  if (large_caid_) count(OscamLimit::large_caid, line);
  if (many_caids_) count(OscamLimit::many_caids, line);
  if (bad_caid_) count(OscamLimit::bad_caid, line);
  if (record.name.size() > kMaxShownNameBytes) count(OscamLimit::long_name, line);
}

}  // namespace varrowby
