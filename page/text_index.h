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

// The cell text of any element (its texts outside script, style, template, rt and rp, in
// order). A small cell, the usual kind, is read from its own nodes and texts; larger ones
// are answered from indexes over the page's texts, made on the first such question, so
// that no element's subtree is walked more than the record it yields needs: a row nested
// in an unclosed cell cannot make the work grow with the square of the nesting. Questions
// about large cells are meant to come in document order, as the channel reader asks them:
// each search starts where the last one ended, so that a walk over the page costs little
// per question; a question about an earlier element is answered as well, searching from the
// start. Refers to `doc`, which must outlive it.
class TextIndex {
 public:
  explicit TextIndex(const Document& doc) : doc_(doc) {}

  struct SidSummary {
    bool all_digits;     // every character is a decimal digit or U+0020
    std::size_t digits;  // how many decimal digits; meant only when all_digits holds
    // The number the digits make, when all_digits holds and they fit in 64 bits (at most
    // kDigitsIn64Bits of them).
    std::uint64_t value;
  };

  // Summarises the cell text of the element `id` as a service-ID text.
  SidSummary sid_summary(NodeId id);
  // Returns the digit values of the cell text of `id`, spaces left out: for SIDs whose
  // number does not fit in 64 bits (see decimal_to_hex).
  std::vector<std::uint8_t> sid_digits(NodeId id);

  // Names the elements that clean_text is asked about: [first, end) of `cells`, a list of
  // node ranges with non-decreasing starts.
  void index_names(std::vector<std::pair<NodeId, NodeId>> cells);
  // Sets `out` to clean_name of the cell text of `id`, an element inside the cells given
  // to index_names.
  void clean_text(NodeId id, std::string& out);
  // Returns the size of what clean_text gives for `id`, found with two searches.
  std::size_t clean_size(NodeId id);

 private:
  // A cell of at most this many nodes and bytes of text is read directly: its work is
  // bounded however often nested rows ask for it.
  static constexpr NodeId kSmallCellNodes = 16;
  static constexpr std::size_t kSmallCellBytes = 256;

  // Counts over the texts before a given one.
  struct RunningCounts {
    std::uint32_t non_sid_texts;  // texts with a character other than a digit or a space
    std::uint32_t digits;         // decimal digits, counted in a text with another character
                                  // only up to the first such
  };

  // A text of a name cell after clean_name, when that keeps something.
  struct NamedPiece {
    NodeId id;
    std::uint32_t offset, length;  // in clean_store_; the length is never 0
  };

  // Calls `take` with each text of the element `id` that counts as cell text and returns
  // true when `id` is small; returns false when it is not, maybe after some calls, whose
  // work the caller then drops.
  template <class Take>
  bool for_each_small_cell_text(NodeId id, Take take) const;
  // Calls `take` with every decimal digit of the texts [first, last), which hold nothing
  // else but spaces, in order. Texts without digits are passed over by searching the
  // running counts, so that a large cell costs a search per text that holds digits.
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
