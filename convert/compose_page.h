// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "common/large_vector.h"
#include "lines/compose.h"

namespace varrowby {

// Told how many lines a page makes before the first is made; returns false to have none
// made.
using LineCountCheck = std::function<bool(std::uint64_t lines)>;

// Reads the saved page at `html_path` (UTF-8, used exactly as given) and adds the line of
// each of its channels, in page order, to `lines`, which hands them to its sink in blocks;
// the caller finishes `lines` after its last page. Memory holds the page and its tree,
// never its lines. Returns false when `check` or the sink asked for no more lines. Throws
// PageError, before any line is made, when the page cannot be read; what the sink throws
// passes through.
bool compose_page(std::string_view html_path, LineBlocks& lines,
                  const LineCountCheck& check = nullptr);

// Is shown each channel record just before its line is made.
using RecordWatch = std::function<void(const ChannelRecord& record)>;

// The most lines, and bytes of lines, that one page may make.
struct OutputLimit {
  std::uint64_t lines, bytes;
};

// What the lines of a page that passes its OutputLimit would come to.
struct OutputLimitPassed {
  std::uint64_t lines, bytes;
};

// Does what compose_page does for a page given as its bytes (standard input, say), and
// shows each record to `watch` first. With a `limit`, a page whose lines would pass it
// throws OutputLimitPassed before its first line is made.
bool compose_page_bytes(PageBytes page, LineBlocks& lines, const LineCountCheck& check,
                        const RecordWatch& watch, const OutputLimit* limit = nullptr);

}  // namespace varrowby
