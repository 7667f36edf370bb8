// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "lines/srvid_merge.h"

namespace varrowby::srvid {

// A PROVID that no line can list (PROVIDs have 24 bits): the lookups of every PROVID that
// no line lists behave alike and stand for all of them.
inline constexpr std::uint32_t kUnlistedProvid = 0xFFFF'FFFF;

// One CAID of an entry's CAID list, with its PROVIDs (none: a plain CAID).
struct CaidItem {
  std::uint32_t provid_begin = 0, provid_count = 0;  // into EntryStore::provids
  std::uint16_t caid = 0;
};

// An entry as Oscam reads it from a line. It holds offsets, not views: the texts stay in the
// buffer the line was read from, and `text` takes them out of it.
struct Entry {
  std::uint64_t begin = 0;                       // of the trimmed line, in its buffer
  std::uint32_t size = 0;                        // of the trimmed line
  std::uint32_t colon = 0, bar = 0;              // in the line: the first ':' and '|' (after it)
  std::uint32_t fields_size = 0;                 // of the fields without empty ones at the end
  std::uint32_t item_begin = 0, item_count = 0;  // into EntryStore::items
  std::uint16_t sid = 0;
  bool named = false;  // Oscam considers only entries with a name

  // Returns the trimmed line out of `source`, the buffer it was read from.
  std::string_view text(std::string_view source) const { return source.substr(begin, size); }
  // Returns the CAID list as written, out of the entry's `text`.
  std::string_view caids(std::string_view text, SrvidFormat format) const {
    return format == SrvidFormat::srvid ? text.substr(0, colon)
                                        : text.substr(colon + 1, bar - colon - 1);
  }
  // Returns the text fields and the bars between them, out of the entry's `text`, without the
  // bars of empty fields at the end: two entries' text fields read alike when these are equal.
  std::string_view fields(std::string_view text) const { return text.substr(bar + 1, fields_size); }
};

// The entries of one or more files, with their CAIDs and PROVIDs in flat arrays.
struct EntryStore {
  std::vector<Entry> entries;
  std::vector<CaidItem> items;
  std::vector<std::uint32_t> provids;
};

enum class Reading {
  entry,      // appended to the store
  skipped,    // a line Oscam skips
  malformed,  // strict only: not an entry of the format as the program writes it
};

// Returns `text` without spaces, tabs, CR and LF at either end, as Oscam trims a line.
std::string_view trim_line(std::string_view text);

// Reads `line`, which starts at `offset` in its buffer, as Oscam does and appends its entry to
// `store`. Strict reading refuses what Oscam would read only by accident: numbers that are not
// 1 to 6 hex digits, a skipped line, more than four text fields, a line of 4 GiB or more.
Reading read_entry(std::string_view line, std::size_t offset, SrvidFormat format, bool strict,
                   EntryStore& store);

// Calls `number(digits, is_caid)` for each number of a CAID list "CAID@PROVID@PROVID,CAID",
// in order, as Oscam parts it.
template <typename Number>
void walk_caid_list(std::string_view caids, Number&& number) {
  std::size_t begin = 0;
  bool is_caid = true;
  for (std::size_t i = 0; i <= caids.size(); ++i) {
    const char c = i < caids.size() ? caids[i] : ',';
    if (c != ',' && c != '@') continue;
    number(caids.substr(begin, i - begin), is_caid);
    begin = i + 1;
    is_caid = c == ',';
  }
}

}  // namespace varrowby::srvid
