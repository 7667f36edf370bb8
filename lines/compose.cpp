// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "lines/compose.h"

#include <algorithm>
#include <utility>

namespace varrowby {

LineLayout::LineLayout(std::string_view caid, const SymbolTexts& symbols, const Slots& slots,
                       std::string_view line_end) {
  // Texts that follow each other make one piece.
  const auto add_text = [this](std::string_view text) {
    if (pieces_.empty() || pieces_.back().field) pieces_.push_back({});
    pieces_.back().text += text;
  };
  for (const std::string& choice : slots) {
    if (choice.empty()) continue;
    if (choice == "CAID") {
      add_text(caid);
    } else if (const std::size_t number =
                   choice.starts_with("symbol") ? symbol_number(choice.substr(6)) : 0) {
      add_text(symbols[number - 1]);
    } else if (const auto field = record_field(choice)) {
      pieces_.push_back({"", field});
    } else {
      add_text(choice);  // ":", "|" and "@" stand for themselves
    }
  }
  add_text(line_end);
}

std::uint64_t LineLayout::lines_size(std::uint64_t lines, const FieldBytes& field_bytes) const {
  std::uint64_t size = 0;
  for (const Piece& piece : pieces_) {
    size += piece.field ? field_bytes[field_index(piece.field)] : lines * piece.text.size();
  }
  return size;
}

std::string compose_line(const ChannelRecord& record, std::string_view caid,
                         const SymbolTexts& symbols, const Slots& slots) {
  std::string line;
  LineLayout(caid, symbols, slots, "").append_line(record, line);
  return line;
}

LineBlocks::LineBlocks(LineLayout layout, BlockSink sink)
    : layout_(std::move(layout)), sink_(std::move(sink)) {
  block_.reserve(kLineBlock + 4096);
}

bool LineBlocks::add(const ChannelRecord& record) {
  layout_.append_line(record, block_);
  return block_.size() < kLineBlock || sink_(block_);
}

bool LineBlocks::finish() { return block_.empty() || sink_(block_); }

}  // namespace varrowby
