// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/channel_record.h"
#include "lines/layouts.h"

namespace varrowby {

using SymbolTexts = std::array<std::string, kSymbolCount>;

// A line layout worked out once: the CAID, the eight symbol texts and the 16 slot choices
// turned into the pieces every line is made of. Every text is used verbatim.
class LineLayout {
 public:
  // `line_end` ends every line.
  LineLayout(std::string_view caid, const SymbolTexts& symbols, const Slots& slots,
             std::string_view line_end);

  // Appends the line of `record` and the line end to `out`.
  void append_line(const ChannelRecord& record, std::string& out) const {
    for (const Piece& piece : pieces_) out += piece.field ? record.*piece.field : piece.text;
  }
  // Returns the bytes of `lines` lines whose fields hold `field_bytes` in all.
  std::uint64_t lines_size(std::uint64_t lines, const FieldBytes& field_bytes) const;

 private:
  // A text that every line holds, or a field of the record.
  struct Piece {
    std::string text;
    std::string ChannelRecord::*field = nullptr;
  };
  std::vector<Piece> pieces_;
};

// Returns the line of `record` for the layout given by `caid`, the eight symbol texts and
// the 16 slot choices, without a line break.
std::string compose_line(const ChannelRecord& record, std::string_view caid,
                         const SymbolTexts& symbols, const Slots& slots);

// How many bytes of lines LineBlocks gathers before it hands them on.
inline constexpr std::size_t kLineBlock = std::size_t{1} << 20;

// Takes a block of whole lines and must leave it empty; returns false to have no more
// lines made. What it throws passes through LineBlocks::add and finish.
using BlockSink = std::function<bool(std::string& block)>;

// Gathers the lines of one layout into a block and hands it to a sink whenever it holds
// kLineBlock bytes or more, so that memory never grows with the number of lines.
class LineBlocks {
 public:
  LineBlocks(LineLayout layout, BlockSink sink);

  // Appends the line of `record`; returns false once the sink wants no more lines.
  bool add(const ChannelRecord& record);
  // Hands the lines not yet handed on to the sink; returns false when it wants no more.
  bool finish();
  const LineLayout& layout() const { return layout_; }

 private:
  LineLayout layout_;
  BlockSink sink_;
  std::string block_;
};

}  // namespace varrowby
