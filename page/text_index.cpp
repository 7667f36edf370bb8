// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "page/text_index.h"

#include <algorithm>
#include <array>

#include "html/unicode.h"
#include "page/clean_name.h"
#include "page/decimal_to_hex.h"
#include "page/gallop.h"

namespace varrowby {
namespace {

enum ByteClass : std::uint8_t { kOther = 0, kDigit = 1, kSpace = 2 };

constexpr std::array<std::uint8_t, 256> make_byte_classes() {
  std::array<std::uint8_t, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = kDigit;
  t[' '] = kSpace;
  return t;
}
constexpr std::array<std::uint8_t, 256> kByteClass = make_byte_classes();

// Returns the first index of the sorted `v` whose key is not below `value`.
// Searches from the cursor `from` when v[from - 1] lies below `value`, else from the start.
template <class V, class Key>
std::size_t gallop_to(const V& v, std::size_t from, NodeId value, Key key) {
  if (from > 0 && key(v[from - 1]) >= value) from = 0;
  return gallop(v, from, [&](const auto& x) { return key(x) < value; });
}

// Returns true when the text counts as cell text.
bool is_cell_text(const Document& doc, const TextSpan& span) {
  return span.length > 0 && doc.nodes()[span.node].kind() == NodeKind::text;
}

// Calls `take` with each decimal digit value of `piece`, in order, and returns true.
// Stops and returns false at the first character that is neither a digit nor U+0020.
template <class Take>
bool read_sid_piece(std::string_view piece, Take take) {
  const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
  for (std::size_t i = 0; i < piece.size();) {
    if (p[i] < 0x80) {  // ASCII: a digit is '0' to '9', and nothing else is
      const std::uint8_t cls = kByteClass[p[i]];
      if (cls & kDigit) {
        take(p[i] - '0');
      } else if ((cls & kSpace) == 0) {
        return false;
      }
      ++i;
      continue;
    }
    const int digit = decimal_digit_value(next_code_point(piece, i));
    if (digit < 0) return false;
    take(digit);
  }
  return true;
}

}  // namespace

template <class Take>
bool TextIndex::for_each_small_cell_text(NodeId id, Take take) const {
  const LargeVector<Node>& nodes = doc_.nodes();
  const NodeId end = nodes[id].end();
  if (end - id > kSmallCellNodes) return false;
  std::size_t bytes = 0;
  for (NodeId n = id + 1; n < end; ++n) {
    if (nodes[n].kind() != NodeKind::text) continue;
    const std::string_view piece = doc_.text(nodes[n]);
    bytes += piece.size();
    if (bytes > kSmallCellBytes) return false;
    take(piece);
  }
  return true;
}

void TextIndex::make_prefix() {
  const LargeVector<TextSpan>& texts = doc_.texts();
  prefix_.reserve(texts.size() + 1);
  prefix_.push_back({0, 0});
  for (const TextSpan& span : texts) {
    RunningCounts next = prefix_.back();
    if (is_cell_text(doc_, span)) {
      // A mixed text's digits count up to its first other character; its cells are no SID.
      next.non_sid_texts +=
          read_sid_piece(doc_.text(span), [&next](int) { ++next.digits; }) ? 0 : 1;
    }
    prefix_.push_back(next);
  }
}

void TextIndex::index_names(std::vector<std::pair<NodeId, NodeId>> cells) {
  name_cells_ = std::move(cells);
  names_made_ = false;
}

void TextIndex::make_names() {
  const LargeVector<TextSpan>& texts = doc_.texts();
  const auto& cells = name_cells_;
  named_.clear();
  named_.reserve(texts.size());
  clean_store_.clear();
  // Cleaned texts never outgrow their source, so this is all the store needs.
  clean_store_.reserve(doc_.text_bytes());
  std::size_t cell = 0;
  NodeId end = 0;  // the end of the cells seen so far that hold the text
  for (const TextSpan& span : texts) {
    while (span.node >= end && cell < cells.size() && cells[cell].first <= span.node) {
      end = std::max(end, cells[cell++].second);
    }
    if (span.node < end && is_cell_text(doc_, span)) add_name(span);
  }
  named_cursor_ = 0;
  names_made_ = true;
}

void TextIndex::add_name(const TextSpan& span) {
  const std::string_view piece = doc_.text(span);
  const std::size_t at = clean_store_.size();
  clean_store_.resize(at + piece.size());
  char* const begin = clean_store_.data() + at;
  const auto length = static_cast<std::uint32_t>(copy_name_chars(piece, begin) - begin);
  clean_store_.resize(at + length);
  if (length != 0) named_.push_back({span.node, static_cast<std::uint32_t>(at), length});
}

TextIndex::SidSummary TextIndex::sid_summary(NodeId id) {
  SidSummary sid{true, 0, 0};
  const bool small = for_each_small_cell_text(id, [&sid](std::string_view piece) {
    sid.all_digits = sid.all_digits && read_sid_piece(piece, [&sid](int digit) {
                       ++sid.digits;
                       sid.value = sid.value * 10 + static_cast<std::uint64_t>(digit);
                     });
  });
  if (small) return sid;
  if (prefix_.empty()) make_prefix();
  const auto [first, last] = text_range(id);
  sid = {prefix_[last].non_sid_texts == prefix_[first].non_sid_texts,
         prefix_[last].digits - prefix_[first].digits, 0};
  if (sid.all_digits && sid.digits <= kDigitsIn64Bits) {
    for_each_indexed_digit(first, last, [&sid](int digit) {
      sid.value = sid.value * 10 + static_cast<std::uint64_t>(digit);
    });
  }
  return sid;
}

std::vector<std::uint8_t> TextIndex::sid_digits(NodeId id) {
  std::vector<std::uint8_t> digits;
  const auto keep = [&digits](int digit) { digits.push_back(static_cast<std::uint8_t>(digit)); };
  if (for_each_small_cell_text(id,
                               [&keep](std::string_view piece) { read_sid_piece(piece, keep); })) {
    return digits;
  }
  digits.clear();
  if (prefix_.empty()) make_prefix();
  const auto [first, last] = text_range(id);
  for_each_indexed_digit(first, last, keep);
  return digits;
}

template <class Take>
void TextIndex::for_each_indexed_digit(std::size_t first, std::size_t last, Take take) const {
  const LargeVector<TextSpan>& texts = doc_.texts();
  for (std::size_t k = first; k < last;) {
    // The next text with a digit is the one before the first larger count.
    const std::uint32_t before = prefix_[k].digits;
    const std::size_t after =
        gallop(prefix_, k + 1, [before](const RunningCounts& p) { return p.digits == before; });
    if (after > last) return;
    read_sid_piece(doc_.text(texts[after - 1]), take);
    k = after;
  }
}

void TextIndex::clean_text(NodeId id, std::string& out) {
  char name[kSmallCellBytes];
  char* end_of_name = name;
  if (for_each_small_cell_text(id, [&end_of_name](std::string_view piece) {
        end_of_name = copy_name_chars(piece, end_of_name);
      })) {
    out.assign(name, end_of_name);
    return;
  }
  out.clear();
  if (!names_made_) make_names();
  const NodeId end = doc_.nodes()[id].end();
  const auto key = [](const NamedPiece& p) { return p.id; };
  named_cursor_ = gallop_to(named_, named_cursor_, id, key);
  for (std::size_t k = named_cursor_; k < named_.size() && named_[k].id < end; ++k) {
    out.append(clean_store_.data() + named_[k].offset, named_[k].length);
  }
}

std::size_t TextIndex::clean_size(NodeId id) {
  char name[kSmallCellBytes];
  char* end_of_name = name;
  if (for_each_small_cell_text(id, [&end_of_name](std::string_view piece) {
        end_of_name = copy_name_chars(piece, end_of_name);
      })) {
    return static_cast<std::size_t>(end_of_name - name);
  }
  if (!names_made_) make_names();
  const auto key = [](const NamedPiece& p) { return p.id; };
  named_cursor_ = gallop_to(named_, named_cursor_, id, key);
  const std::size_t last = gallop_to(named_, named_cursor_, doc_.nodes()[id].end(), key);
  if (last == named_cursor_) return 0;
  // The pieces of a cell lie one after another in the store.
  return named_[last - 1].offset + named_[last - 1].length - named_[named_cursor_].offset;
}

// Returns the indexes [first, last) of the texts inside the element `id`.
std::pair<std::size_t, std::size_t> TextIndex::text_range(NodeId id) {
  const auto key = [](const TextSpan& span) { return span.node; };
  const LargeVector<TextSpan>& texts = doc_.texts();
  text_cursor_ = gallop_to(texts, text_cursor_, id, key);
  return {text_cursor_, gallop_to(texts, text_cursor_, doc_.nodes()[id].end(), key)};
}

}  // namespace varrowby
