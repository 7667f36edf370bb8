#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/channel_record.h"

namespace varrowby {

// The slot choices, in the order every slot menu offers them; the last one, the empty
// text, contributes nothing.
inline constexpr std::array<std::string_view, 18> format_fields = {
    "CAID",    "SrvID",   "provider", "name",    "type",    "description",
    ":",       "|",       "@",        "symbol1", "symbol2", "symbol3",
    "symbol4", "symbol5", "symbol6",  "symbol7", "symbol8", ""};

inline constexpr std::size_t kSlotCount = 16;
inline constexpr std::size_t kSymbolCount = 8;

using SymbolTexts = std::array<std::string, kSymbolCount>;
using Slots = std::array<std::string, kSlotCount>;

// Returns true when `text` is one of format_fields.
bool is_slot_choice(std::string_view text);

// Returns the line of `record` for the layout given by `caid`, the eight symbol texts and
// the 16 slot choices, without a line break. Every text is used verbatim.
std::string compose_line(const ChannelRecord& record, std::string_view caid,
                         const SymbolTexts& symbols, const Slots& slots);

// Appends the line of `record` to `out`; the same as compose_line without a new string.
void append_line(std::string& out, const ChannelRecord& record, std::string_view caid,
                 const SymbolTexts& symbols, const Slots& slots);

}  // namespace varrowby
