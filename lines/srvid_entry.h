// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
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
  std::uint32_t caid = 0;                            // kept to 16 bits, as Oscam keeps it
  std::uint32_t provid_begin = 0, provid_count = 0;  // into EntryStore::provids
  std::string_view caid_text;                        // the CAID as written
};

// An entry as Oscam reads it from a line.
struct Entry {
  std::uint32_t sid = 0;                         // kept to 16 bits
  std::uint32_t item_begin = 0, item_count = 0;  // into EntryStore::items
  std::string_view text;                         // the line, trimmed
  std::string_view caids;                        // the CAID list as written, inside `text`
  std::array<std::string_view, 4> fields;        // the text fields in file order; missing: ""
  bool named = false;                            // Oscam considers only entries with a name
};

// The entries of one or more files, with their CAIDs and PROVIDs in flat arrays.
struct EntryStore {
  std::vector<Entry> entries;
  std::vector<CaidItem> items;
  std::vector<std::uint32_t> provids;
  std::vector<std::string_view> provid_texts;
};

enum class Reading {
  entry,      // appended to the store
  skipped,    // a line Oscam skips
  malformed,  // strict only: not an entry of the format as the program writes it
};

// Returns `text` without spaces, tabs, CR and LF at either end, as Oscam trims a line.
std::string_view trim_line(std::string_view text);

// Reads `line` as Oscam does and appends its entry to `store`. Strict reading refuses what
// Oscam would read only by accident: numbers that are not 1 to 6 hex digits, a skipped
// line, more than four text fields.
Reading read_entry(std::string_view line, SrvidFormat format, bool strict, EntryStore& store);

}  // namespace varrowby::srvid
