// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/channel_record.h"
#include "lines/compose.h"

namespace varrowby {

// What Oscam's reader of service-ID files cannot read as written, which a line of its own
// srvid or srvid2 form may still hold.
enum class OscamLimit {
  long_texts,  // provider, name, type and description over 124 bytes together: cut
  large_sid,   // a SID above FFFF: read as its low 16 bits, another channel
  large_caid,  // a CAID above FFFF: read as its low 16 bits
  many_caids,  // 128 CAIDs or more on a line: the whole file is not loaded
  bad_caid,    // a CAID text that is not a comma-separated list of hex values (@PROVID
               // parts allowed): the values are read as FFFF
  long_name,   // a name over 31 bytes: Oscam shows it cut
};
inline constexpr std::size_t kOscamLimitCount = 6;

// More lines than this make Oscam warn of high CPU load and slow ECM answers.
inline constexpr std::uint64_t kOscamManyLines = 2000;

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
  bool bad_caid_ = false;
  std::array<Passed, kOscamLimitCount> passed_{};
};

}  // namespace varrowby
