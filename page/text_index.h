// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/large_vector.h"
#include "html/html_tree.h"

namespace varrowby {

// Reads the cell text of elements: their texts outside script, style, template, rt and rp.
// Small cells are read directly; larger ones from indexes over the page's texts, made on
// first need, so deep nesting cannot make the work quadratic. Questions about large cells
// are cheapest in document order; an earlier element is answered too, searching from the
// start. Refers to `doc`, which must outlive it.
class TextIndex {
 public:
  explicit TextIndex(const Document& doc) : doc_(doc) {}

  struct SidSummary {
    bool all_digits;     // every character is a decimal digit or U+0020
    std::size_t digits;  // how many decimal digits; meant only when all_digits holds
    // The digits' number, when all_digits holds and there are at most kDigitsIn64Bits.
    std::uint64_t value;
  };

  // Summarises the cell text of the element `id` as a service-ID text.
  SidSummary sid_summary(NodeId id);
  // Returns the digit values of the cell text of `id`, spaces left out.
  // Meant for SIDs too long for 64 bits (see decimal_to_hex).
  std::vector<std::uint8_t> sid_digits(NodeId id);

  // Sets the cells that clean_text and clean_size may be asked about.
  // `cells` holds node ranges [first, end) with non-decreasing starts.
  void index_names(std::vector<std::pair<NodeId, NodeId>> cells);
  // Sets `out` to clean_name of the cell text of `id`.
  // `id` must lie inside the cells given to index_names.
  void clean_text(NodeId id, std::string& out);
  // Returns the size of what clean_text gives for `id`, found with two searches.
  std::size_t clean_size(NodeId id);

 private:
  // A cell of at most this many nodes and bytes of text is read directly, at bounded cost.
  static constexpr NodeId kSmallCellNodes = 16;
  static constexpr std::size_t kSmallCellBytes = 256;

  // Counts over the texts before a given one.
  struct RunningCounts {
    std::uint32_t non_sid_texts;  // texts with a character other than a digit or a space
    std::uint32_t digits;         // decimal digits, up to the first other character of a text
  };

  // A text of a name cell after clean_name, when that keeps something.
  struct NamedPiece {
    NodeId id;
    std::uint32_t offset, length;  // in clean_store_; the length is never 0
  };

  // When `id` is a small cell, calls `take` with each of its cell texts and returns true.
  // Otherwise returns false, maybe after some calls, whose work the caller drops.
  template <class Take>
  bool for_each_small_cell_text(NodeId id, Take take) const;
  // Calls `take` with every decimal digit of the texts [first, last), in order.
  // Those texts must hold only digits and spaces. Costs a search per text that holds digits.
  template <class Take>
  void for_each_indexed_digit(std::size_t first, std::size_t last, Take take) const;
  void make_prefix();
  void make_names();
  void add_name(const TextSpan& span);
  std::pair<std::size_t, std::size_t> text_range(NodeId id);

  const Document& doc_;
  // Made on the first question about a large cell:
  LargeVector<RunningCounts> prefix_;                  // before each text, and after the last
  std::vector<std::pair<NodeId, NodeId>> name_cells_;  // as given to index_names
  bool names_made_ = false;
  LargeVector<NamedPiece> named_;  // texts of the name cells that keep something
  LargeVector<char> clean_store_;  // those texts after clean_name
  // Where the last question's search ended (see the class comment).
  std::size_t text_cursor_ = 0;
  std::size_t named_cursor_ = 0;
};

}  // namespace varrowby
