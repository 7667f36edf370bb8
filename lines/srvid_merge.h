// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "lines/layouts.h"

namespace varrowby {

struct MergeOptions {
  bool prune = false;  // remove the old pairs of the new lines' CAIDs that no new line holds
};

// What a merge did. A pair is one CAID and one SID of a line.
struct MergeReport {
  std::uint64_t added = 0, changed = 0, unchanged = 0;  // pairs of the new lines
  std::uint64_t not_on_pages = 0;  // old pairs of the new lines' CAIDs whose SID no new line holds
  bool pruned = false;             // not_on_pages were removed
  std::uint64_t duplicates = 0;    // old lines Oscam never reads
  bool bom_removed = false;
  std::vector<std::uint64_t> long_lines;  // 1-based numbers of old lines over 16,384 bytes
  // Every line removed ("- old"), changed ("- old", then "+ new") or added ("+ new"), in file
  // order, each ended by "\n": the preview of the update.
  std::string changes;
};

struct MergeResult {
  std::string bytes;
  MergeReport report;
};

// A new line that is not an entry of the format; what() names the line's number and text.
class SrvidLineError : public std::runtime_error {
 public:
  SrvidLineError(std::uint64_t line, std::string text);
  std::uint64_t line() const { return line_; }
  const std::string& text() const { return text_; }

 private:
  std::uint64_t line_;
  std::string text_;
};

// The old file cannot be merged into; kind() says why.
class SrvidFileError : public std::runtime_error {
 public:
  enum class Kind {
    not_text,   // it holds a NUL byte
    too_large,  // it holds more than kMaxSrvidFileBytes
  };
  explicit SrvidFileError(Kind kind);
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

inline constexpr std::uint64_t kMaxSrvidFileBytes = std::uint64_t{64} << 20;

// Oscam reads at most this many bytes of a line.
inline constexpr std::size_t kMaxSrvidLineBytes = 16384;

// Returns the new bytes of the old file `old_bytes` with the entries of `new_lines` merged in.
// `new_lines` are parted by "\n" or "\r\n"; empty lines, and entries without a name (which
// Oscam never shows), are ignored, and a later copy of a new line is dropped. Every lookup
// Oscam makes for a CAID, PROVID and SID of a new line then finds what the new lines say,
// and every other lookup finds what it found before (unless `options.prune`). Pure: no I/O.
// Throws SrvidFileError for an old file it cannot take, SrvidLineError for a bad new line.
MergeResult merge_srvid(std::string_view old_bytes, std::string_view new_lines, SrvidFormat format,
                        const MergeOptions& options = {});

// Returns the one-line summary: "12 added, 3 changed, 140 unchanged, 2 not on the pages (kept)",
// "(removed)" when pruned, and ", N duplicates" when there are any.
std::string merge_summary(const MergeReport& report);

}  // namespace varrowby
