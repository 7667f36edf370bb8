#include "lines/compose.h"

#include <algorithm>
#include <utility>

namespace varrowby {
namespace {

// Returns the symbol number (1 to 8) that a key such as "symbol3" names, or 0.
std::size_t symbol_number(std::string_view key) {
  constexpr std::string_view kPrefix = "symbol";
  if (key.size() != kPrefix.size() + 1 || !key.starts_with(kPrefix)) return 0;
  const char digit = key.back();
  return digit >= '1' && digit <= '8' ? static_cast<std::size_t>(digit - '0') : 0;
}

}  // namespace

bool is_slot_choice(std::string_view text) {
  return std::find(format_fields.begin(), format_fields.end(), text) != format_fields.end();
}

void append_line(std::string& out, const ChannelRecord& record, std::string_view caid,
                 const SymbolTexts& symbols, const Slots& slots) {
  for (const std::string& key : slots) {
    if (key.empty()) continue;
    if (key == "CAID") {
      out += caid;
    } else if (const std::size_t number = symbol_number(key)) {
      out += symbols[number - 1];
    } else if (const std::string* field = record.field(key)) {
      out += *field;
    } else {
      out += key;  // ":", "|" and "@" stand for themselves
    }
  }
}

LineBlocks::LineBlocks(std::string_view caid, const SymbolTexts& symbols, const Slots& slots,
                       std::string_view line_end, Flush flush)
    : caid_(caid), symbols_(symbols), slots_(slots), line_end_(line_end), flush_(std::move(flush)) {
  if (flush_) block_.reserve(kLineBlock + 4096);
}

void LineBlocks::add(const ChannelRecord& record) {
  append_line(block_, record, caid_, symbols_, slots_);
  block_ += line_end_;
  if (flush_ && block_.size() >= kLineBlock) flush_(block_);
}

void LineBlocks::finish() {
  if (flush_ && !block_.empty()) flush_(block_);
}

Slots default_slots() {
  Slots slots;
  std::copy(kDefaultLayout.begin(), kDefaultLayout.end(), slots.begin());
  return slots;
}

std::string compose_line(const ChannelRecord& record, std::string_view caid,
                         const SymbolTexts& symbols, const Slots& slots) {
  std::string line;
  append_line(line, record, caid, symbols, slots);
  return line;
}

}  // namespace varrowby
