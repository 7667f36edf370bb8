// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The road of a page, as the data flows: bytes (from a file or given) -> tree (html/) ->
// channel rows (page/) -> lines (lines/). The converter, the window and the benchmarks all
// take a page this way.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "common/channel_record.h"
#include "common/large_vector.h"
#include "lines/compose.h"
#include "page/channel_page.h"

namespace varrowby {

// Told how many lines a page makes before the first is made; returns false to have none
// made.
using LineCountCheck = std::function<bool(std::uint64_t lines)>;

// Is shown each channel record just before its line is made.
using RecordWatch = std::function<void(const ChannelRecord& record)>;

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
struct PageHooks {
  LineCountCheck check;
  RecordWatch watch;
  // A page whose lines would pass it throws OutputLimitPassed before its first line.
  const OutputLimit* limit = nullptr;
  // Given the page's channel tables, rows and records before its first line is made.
  PageStats* stats = nullptr;
};

// Adds the line of each channel of the page `page` (its bytes), in page order, to `lines`,
// which hands them to its sink in blocks; the caller finishes `lines` after its last page.
// Memory holds the page and its tree, never its lines. Returns false when the check or
// the sink asked for no more lines. Never fails on the page's content; throws
// page_too_large() for a page over kMaxPageBytes; what the sink throws passes through.
bool convert_page(PageBytes page, LineBlocks& lines, const PageHooks& hooks = {});

// Reads the page file at `path` (UTF-8, used exactly as given), then does what
// convert_page does. Throws PageError, before any line is made, when the file cannot be
// read.
bool convert_page_file(std::string_view path, LineBlocks& lines, const PageHooks& hooks = {});

// Returns the channel records of the page file at `html_path` in page order: the road up
// to the channel rows. Throws PageError as convert_page_file does.
std::vector<ChannelRecord> parse_lyngsat(std::string_view html_path);

}  // namespace varrowby
