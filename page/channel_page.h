// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/channel_record.h"
#include "html/html_tree.h"

namespace varrowby {

// Most decimal digits (spaces not counted) of a SID that is converted.
// A row whose SID has more is skipped as unusable.
inline constexpr std::size_t kMaxSidDigits = 10000;

// What the channel tables of a page hold, for telling a page of another design.
struct PageStats {
  std::uint64_t tables = 0;      // channel tables
  std::uint64_t table_rows = 0;  // their rows after the first two of each
  std::uint64_t channels = 0;    // the records those rows give
};

// Returns true when the page is of another design, such as LyngSat's satellite pages.
// That is when its tables hold at least 20 rows after their first two and under one in ten
// gives a channel.
bool is_of_another_design(const PageStats& stats);

// Takes one channel record at a time; returns false to be given no more.
using ChannelSink = std::function<bool(const ChannelRecord&)>;

// The channel records of a page parsed with either TreeDetail, made one at a time on demand.
// Memory does not grow with their number, which nested tables can make huge. Keeps a
// reference to the page, which must outlive it.
class PageChannels {
 public:
  explicit PageChannels(const Document& doc);
  PageChannels(PageChannels&&) noexcept;
  PageChannels& operator=(PageChannels&&) noexcept;
  ~PageChannels();

  // Returns how many records for_each hands out, without making them.
  std::uint64_t count() const;
  // Returns the page's channel tables, their rows and records.
  PageStats stats() const;
  // Hands the records to `sink` in page order, until it returns false. Each record lives
  // only during its call.
  void for_each(const ChannelSink& sink);
  // Returns the bytes of each field summed over the records for_each hands out.
  // The fields are in kRecordFields order; no record is made.
  FieldBytes field_bytes();
  // Returns field_bytes(), or more for long SIDs and names, found faster.
  // It converts no long SID and, on a page of plain tables, cleans no name.
  FieldBytes field_bytes_at_most();

 private:
  class TableRows;  // the channel tables and their usable rows
  std::unique_ptr<TableRows> rows_;
};

}  // namespace varrowby
