// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "convert/compose_page.h"

#include <utility>

#include "html/html_tree.h"
#include "page/channel_page.h"

namespace varrowby {

namespace {

bool compose(const Document& page, LineBlocks& lines, const LineCountCheck& check,
             const RecordWatch& watch, const LineBytesCheck& bytes_check) {
  PageChannels channels(page);
  if (check && !check(channels.count())) return false;
  if (bytes_check) {
    std::uint64_t bytes = 0;
    channels.for_each([&](const ChannelRecord& record) {
      bytes += lines.layout().line_size(record);
      return true;
    });
    if (!bytes_check(channels.count(), bytes)) return false;
  }
  bool more = true;
  channels.for_each([&](const ChannelRecord& record) {
    if (watch) watch(record);
    return more = lines.add(record);
  });
  return more;
}

}  // namespace

bool compose_page(std::string_view html_path, LineBlocks& lines, const LineCountCheck& check) {
  return compose(read_channel_page(html_path), lines, check, nullptr, nullptr);
}

bool compose_page_bytes(PageBytes page, LineBlocks& lines, const LineCountCheck& check,
                        const RecordWatch& watch, const LineBytesCheck& bytes_check) {
  return compose(parse_html(std::move(page), TreeDetail::channels), lines, check, watch,
                 bytes_check);
}

}  // namespace varrowby
