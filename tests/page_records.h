// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string_view>
#include <vector>

#include "common/channel_record.h"
#include "html/html_tree.h"
#include "page/channel_page.h"

namespace varrowby::test {

// Returns the channel records of the page `page_bytes` in page order, as the channel reader
// makes them from the tree.
inline std::vector<ChannelRecord> read_channels(std::string_view page_bytes) {
  const Document tree = parse_html(page_bytes, TreeDetail::channels);
  PageChannels channels(tree);
  std::vector<ChannelRecord> records;
  channels.for_each([&records](const ChannelRecord& record) {
    records.push_back(record);
    return true;
  });
  return records;
}

}  // namespace varrowby::test
