// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The vocabulary of a line's layout: the slot choices, and the named layouts built of them.
// The window's menus, the converter's --layout, its --help and the manual page all take
// their words from here.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace varrowby {

// The slot choices, in the order every slot menu offers them; the last one, the empty
// text, contributes nothing.
inline constexpr std::array<std::string_view, 18> format_fields = {
    "CAID",    "SrvID",   "provider", "name",    "type",    "description",
    ":",       "|",       "@",        "symbol1", "symbol2", "symbol3",
    "symbol4", "symbol5", "symbol6",  "symbol7", "symbol8", ""};

inline constexpr std::size_t kSlotCount = 16;
inline constexpr std::size_t kSymbolCount = 8;

using Slots = std::array<std::string, kSlotCount>;

// The two forms of line that Oscam reads service names from, each from its own file.
enum class SrvidFormat {
  srvid,   // oscam.srvid:  CAIDS:SID|provider|name|type|description
  srvid2,  // oscam.srvid2: SID:CAIDS|name|type|description|provider
};

// A layout with a name: the file Oscam reads its lines from, or "" for every slot empty.
struct NamedLayout {
  std::string_view name;
  std::array<std::string_view, kSlotCount> slots;  // slot 1 first; the rest empty
};

// The named layouts, in the order the window offers them; the first is the converter's
// default.
inline constexpr std::array<NamedLayout, 3> kNamedLayouts = {{
    {"oscam.srvid",
     {"CAID", ":", "SrvID", "|", "provider", "|", "name", "|", "type", "|", "description"}},
    {"oscam.srvid2",
     {"SrvID", ":", "CAID", "|", "name", "|", "type", "|", "description", "|", "provider"}},
    {"", {}},
}};
inline constexpr const NamedLayout& kDefaultLayout = kNamedLayouts[0];

// Returns the layout's slots.
Slots slots_of(const NamedLayout& layout);

// Returns the converter's default layout as slots.
inline Slots default_slots() { return slots_of(kDefaultLayout); }

// Returns the layout as --layout takes it: its choices up to the last one used, joined by
// commas ("CAID,:,SrvID,...").
std::string layout_text(const NamedLayout& layout);

// Returns the named layout whose lines `slots` make (empty slots make nothing, so they
// are left out before comparing), or nullptr.
const NamedLayout* named_layout(const Slots& slots);

// Returns the Oscam form whose lines `slots` make, if any.
std::optional<SrvidFormat> srvid_format(const Slots& slots);

// Returns the file name Oscam reads lines of `format` from.
std::string_view srvid_file_name(SrvidFormat format);

// Returns the format of the lines Oscam reads from a file named `file_name` (its last part,
// "oscam.srvid2"), if it is one of the two.
std::optional<SrvidFormat> srvid_format_named(std::string_view file_name);

// Returns true when `text` is one of format_fields.
bool is_slot_choice(std::string_view text);

// Returns the symbol (1 to kSymbolCount) that `digit`, one decimal digit, numbers, or 0:
// "3" numbers symbol3.
std::size_t symbol_number(std::string_view digit);

}  // namespace varrowby
