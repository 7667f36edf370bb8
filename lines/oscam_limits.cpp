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

// Returns true when the hexadecimal text `number` is above FFFF (leading zeros aside).
bool above_16_bits(std::string_view number) {
  const std::size_t first = number.find_first_not_of('0');
  return first != std::string_view::npos && number.size() - first > 4;
}

}  // namespace

std::optional<SrvidFormat> srvid_format_of(const Slots& slots) {
  std::vector<std::string_view> used;
  for (const std::string& slot : slots) {
    if (!slot.empty()) used.push_back(slot);
  }
  if (std::ranges::equal(used, kDefaultLayout)) return SrvidFormat::srvid;
  if (std::ranges::equal(used, kSrvid2Layout)) return SrvidFormat::srvid2;
  return std::nullopt;
}

OscamLimitCount::OscamLimitCount(std::string_view caid) {
  // A CAID may carry a provider ID after a colon in the srvid2 form.
  std::size_t caids = 0;
  for (std::size_t begin = 0;;) {
    const std::size_t comma = caid.find(',', begin);
    const std::string_view item = caid.substr(begin, comma - begin);
    ++caids;
    if (above_16_bits(item.substr(0, item.find(':')))) large_caid_ = true;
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
}

}  // namespace varrowby
