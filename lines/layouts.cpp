// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "lines/layouts.h"

#include <algorithm>
#include <vector>

namespace varrowby {
namespace {

// Returns the choices of `slots` that contribute to a line, in slot order.
template <class SlotArray>
std::vector<std::string_view> used_choices(const SlotArray& slots) {
  std::vector<std::string_view> used;
  for (const auto& slot : slots) {
    if (!std::string_view(slot).empty()) used.push_back(slot);
  }
  return used;
}

}  // namespace

Slots slots_of(const NamedLayout& layout) {
  Slots slots;
  std::copy(layout.slots.begin(), layout.slots.end(), slots.begin());
  return slots;
}

std::string layout_text(const NamedLayout& layout) {
  std::size_t used = layout.slots.size();
  while (used > 0 && layout.slots[used - 1].empty()) --used;
  std::string text;
  for (std::size_t i = 0; i < used; ++i) {
    if (i > 0) text += ',';
    text += layout.slots[i];
  }
  return text;
}

const NamedLayout* named_layout(const Slots& slots) {
  const std::vector<std::string_view> used = used_choices(slots);
  for (const NamedLayout& layout : kNamedLayouts) {
    if (used == used_choices(layout.slots)) return &layout;
  }
  return nullptr;
}

std::optional<SrvidFormat> srvid_format(const Slots& slots) {
  const NamedLayout* layout = named_layout(slots);
  if (layout == &kNamedLayouts[0]) return SrvidFormat::srvid;
  if (layout == &kNamedLayouts[1]) return SrvidFormat::srvid2;
  return std::nullopt;
}

std::string_view srvid_file_name(SrvidFormat format) {
  return kNamedLayouts[format == SrvidFormat::srvid ? 0 : 1].name;
}

std::optional<SrvidFormat> srvid_format_named(std::string_view file_name) {
  for (const SrvidFormat format : {SrvidFormat::srvid, SrvidFormat::srvid2}) {
    if (file_name == srvid_file_name(format)) return format;
  }
  return std::nullopt;
}

bool is_slot_choice(std::string_view text) {
  return std::find(format_fields.begin(), format_fields.end(), text) != format_fields.end();
}

std::size_t symbol_number(std::string_view digit) {
  if (digit.size() != 1 || digit[0] < '1' || digit[0] > '0' + static_cast<int>(kSymbolCount)) {
    return 0;
  }
  return static_cast<std::size_t>(digit[0] - '0');
}

}  // namespace varrowby
