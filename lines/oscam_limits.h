// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/channel_record.h"
#include "lines/compose.h"
#include "lines/srvid_merge.h"

namespace varrowby {

// What Oscam's reader of service-ID files cannot read as written, which a line of its own
// srvid or srvid2 form may still hold.
enum class OscamLimit {
  long_texts,  // provider, name, type and description over 124 bytes together: cut
  large_sid,   // a SID above FFFF: read as its low 16 bits, another channel
  large_caid,  // a CAID above FFFF: read as its low 16 bits
  many_caids,  // 128 CAIDs or more on a line: the whole file is not loaded
};
inline constexpr std::size_t kOscamLimitCount = 4;

// Oscam's srvid2 form; its srvid form is kDefaultLayout.
inline constexpr std::array<std::string_view, 11> kSrvid2Layout = {
    "SrvID", ":", "CAID", "|", "name", "|", "type", "|", "description", "|", "provider"};

// Returns the file whose form `slots` are, empty slots left out: Oscam's srvid form
// (CAID:SrvID|provider|name|type|description) or its srvid2 form
// (SrvID:CAID|name|type|description|provider); nothing for any other layout.
std::optional<SrvidFormat> srvid_format_of(const Slots& slots);

// Returns true when `slots` are the srvid or the srvid2 form.
inline bool is_oscam_layout(const Slots& slots) { return srvid_format_of(slots).has_value(); }

// Counts the lines that pass each limit, and the first of them, over the records given
// one at a time in line order; `caid` is the CAID text of every line.
class OscamLimitCount {
 public:
  explicit OscamLimitCount(std::string_view caid);

  struct Passed {
    std::uint64_t lines = 0;       // how many lines pass the limit
    std::uint64_t first_line = 0;  // the number of the first, counted from 1
  };

  // Takes the record of line number `line`.
  void add(const ChannelRecord& record, std::uint64_t line);
  const Passed& passed(OscamLimit limit) const { return passed_[static_cast<std::size_t>(limit)]; }

 private:
  void count(OscamLimit limit, std::uint64_t line);

  bool large_caid_ = false;
  bool many_caids_ = false;
  std::array<Passed, kOscamLimitCount> passed_{};
};

}  // namespace varrowby
