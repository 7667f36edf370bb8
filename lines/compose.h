#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <span>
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

// The usual layout, in the first slots; the slots after it are empty.
inline constexpr std::array<std::string_view, 11> kDefaultLayout = {
    "CAID", ":", "SrvID", "|", "provider", "|", "name", "|", "type", "|", "description"};

// Returns kDefaultLayout as slots.
Slots default_slots();

// How many bytes of lines append_lines gathers before it hands them on.
inline constexpr std::size_t kLineBlock = std::size_t{1} << 20;

// Returns true when `text` is one of format_fields.
bool is_slot_choice(std::string_view text);

// Returns the line of `record` for the layout given by `caid`, the eight symbol texts and
// the 16 slot choices, without a line break. Every text is used verbatim.
std::string compose_line(const ChannelRecord& record, std::string_view caid,
                         const SymbolTexts& symbols, const Slots& slots);

// Appends the line of `record` to `out`; the same as compose_line without a new string.
void append_line(std::string& out, const ChannelRecord& record, std::string_view caid,
                 const SymbolTexts& symbols, const Slots& slots);

// Appends the line of every record to `out`, each ended by `line_end`. When `flush` is
// given, it is called with `out` whenever `out` holds kLineBlock bytes or more; it must
// empty `out` and return false when it failed, which stops this and makes it return
// false. Returns true otherwise; lines that were not flushed stay in `out`.
bool append_lines(std::string& out, std::span<const ChannelRecord> records, std::string_view caid,
                  const SymbolTexts& symbols, const Slots& slots, std::string_view line_end,
                  const std::function<bool(std::string&)>& flush = nullptr);

}  // namespace varrowby
