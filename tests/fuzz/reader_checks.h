// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Runs the whole reading path on arbitrary bytes and checks what must hold for any page.
// Shared by the fuzz target and by the regression test that replays its findings.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "html/html_tree.h"
#include "lines/compose.h"
#include "page/channel_page.h"
#include "page/clean_name.h"
#include "tests/page_records.h"

namespace varrowby::fuzz {

// Returns "" when every check holds, else what failed. The first byte gives how many of
// the following bytes choose slot choices (a byte each); the rest is the page.
inline std::string check_reader(const std::uint8_t* data, std::size_t size) {
  Slots slots;
  std::size_t at = 0;
  if (size > 0) {
    const std::size_t count = data[0] % (kSlotCount + 1);
    at = 1;
    for (std::size_t i = 0; i < count && at < size; ++i, ++at) {
      slots[i] = std::string(format_fields[data[at] % format_fields.size()]);
    }
  }
  const std::string_view page(reinterpret_cast<const char*>(data) + at, size - at);

  // The tree: every subtree ends after its root and inside its parent's subtree.
  const Document doc = parse_html(page, TreeDetail::full);
  const auto& nodes = doc.nodes();
  std::vector<std::uint32_t> ends;
  for (std::uint32_t id = 0; id < nodes.size(); ++id) {
    while (!ends.empty() && ends.back() <= id) ends.pop_back();
    const std::uint32_t end = nodes[id].end();
    if (end <= id || end > nodes.size()) return "subtree end out of range";
    if (!ends.empty() && end > ends.back()) return "subtree leaves its parent";
    if (!nodes[id].is_element() && end != id + 1) return "leaf with children";
    if (nodes[id].is_element()) ends.push_back(end);
  }

  const SymbolTexts symbols = {"s1", "", "s3", "", "", "", "", "s8"};
  // The lean tree the reader builds must give what the full tree gives.
  const std::vector<ChannelRecord> records = test::read_channels(page);
  std::vector<ChannelRecord> full_records;
  PageChannels(doc).for_each([&full_records](const ChannelRecord& record) {
    full_records.push_back(record);
    return true;
  });
  if (full_records != records) return "lean tree reads differently";
  for (const ChannelRecord& r : records) {
    if (r.SrvID.empty() || (r.SrvID.size() > 1 && r.SrvID[0] == '0')) return "SrvID form";
    for (const char c : r.SrvID) {
      if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return "SrvID digit";
    }
    if (clean_name(r.name) != r.name) return "name not clean";
    if (!r.provider.empty() || r.type != r.description) return "fixed fields";
    // A line is what its slots contribute one by one, joined.
    std::string joined;
    for (const std::string& key : slots) {
      Slots one;
      one[0] = key;
      joined += compose_line(r, "0B00", symbols, one);
    }
    if (compose_line(r, "0B00", symbols, slots) != joined) return "composed line";
  }
  return {};
}

}  // namespace varrowby::fuzz
