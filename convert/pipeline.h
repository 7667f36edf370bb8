// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The road of a page, as the data flows: bytes (from a file or given) -> tree (html/) ->
// channel rows (page/) -> lines (lines/). The converter, the window and the benchmarks all
// take a page this way.

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "common/channel_record.h"
#include "common/large_vector.h"
#include "lines/compose.h"
#include "lines/oscam_limits.h"
#include "page/channel_page.h"

namespace varrowby {

// The most lines, and bytes of lines, that one page may make.
struct OutputLimit {
  std::uint64_t lines, bytes;
};

// The converter's limit, unless --no-output-limit lifts it: far more than any real page
// makes, far less than a page of tables nested in each other's cells can (a page of 456 KB
// makes 75 GB).
inline constexpr OutputLimit kConverterLimit{10'000'000, std::uint64_t{1} << 30};
// The window's: a text editor is no place for more, and the converter writes such a page
// to a file (see docs/performance.md).
inline constexpr OutputLimit kWindowLimit{500'000, std::uint64_t{64} << 20};

// What the lines of a page that passes its OutputLimit would come to.
class OutputLimitPassed : public std::runtime_error {
 public:
  OutputLimitPassed(std::uint64_t lines_made, std::uint64_t bytes_made)
      : std::runtime_error("over the output limit"), lines(lines_made), bytes(bytes_made) {}
  std::uint64_t lines, bytes;
};

// What a caller may ask of one page's way to its lines; every part is optional.
struct PageOptions {
  // A page whose lines would pass it throws OutputLimitPassed before its first line.
  const OutputLimit* limit = nullptr;
  // Counts the page's lines that pass Oscam's limits, numbered after `lines_before`.
  OscamLimitCount* oscam_limits = nullptr;
  std::uint64_t lines_before = 0;
};

// What convert_page made of one page.
struct ConvertedPage {
  PageStats stats;       // its channel tables and their rows, and its records: one line each
  bool complete = true;  // false when the sink of the lines asked for no more
};

// Adds the line of each channel of the page `page` (its bytes), in page order, to `lines`,
// which hands them to its sink in blocks; the caller finishes `lines` after its last page.
// Memory holds the page and its tree, never its lines. Never fails on the page's content;
// throws page_too_large() for a page over kMaxPageBytes, OutputLimitPassed for one whose
// lines pass options.limit; what the sink throws passes through.
ConvertedPage convert_page(PageBytes page, LineBlocks& lines, const PageOptions& options = {});

// Reads the page file at `path` (UTF-8, used exactly as given), then does what
// convert_page does. Throws PageError, before any line is made, when the file cannot be
// read.
ConvertedPage convert_page_file(std::string_view path, LineBlocks& lines,
                                const PageOptions& options = {});

// Returns the channel records of the page file at `html_path` in page order: the road up
// to the channel rows. Throws PageError as convert_page_file does.
std::vector<ChannelRecord> parse_lyngsat(std::string_view html_path);

}  // namespace varrowby
