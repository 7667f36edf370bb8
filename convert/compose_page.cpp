// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "convert/compose_page.h"

#include <utility>

#include "html/html_tree.h"
#include "page/channel_page.h"

namespace varrowby {

namespace {

// Throws OutputLimitPassed when the lines of `channels` in `layout` would pass `limit`.
// The bytes are counted without making the lines, and on a page of plain tables without
// cleaning its names, unless a bound that does not clean them passes the limit.
void refuse_past(const OutputLimit& limit, PageChannels& channels, const LineLayout& layout) {
  const std::uint64_t lines = channels.count();
  if (lines <= limit.lines &&
      layout.lines_size(lines, channels.field_bytes_at_most()) <= limit.bytes) {
    return;
  }
  const std::uint64_t bytes = layout.lines_size(lines, channels.field_bytes());
  if (lines > limit.lines || bytes > limit.bytes) throw OutputLimitPassed{lines, bytes};
}

bool compose(const Document& page, LineBlocks& lines, const LineCountCheck& check,
             const RecordWatch& watch, const OutputLimit* limit) {
  PageChannels channels(page);
  if (check && !check(channels.count())) return false;
  if (limit) refuse_past(*limit, channels, lines.layout());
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
                        const RecordWatch& watch, const OutputLimit* limit) {
  return compose(parse_html(std::move(page), TreeDetail::channels), lines, check, watch, limit);
}

}  // namespace varrowby
