// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "convert/pipeline.h"

#include <utility>

#include "files/page_file.h"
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
  if (lines > limit.lines || bytes > limit.bytes) throw OutputLimitPassed(lines, bytes);
}

}  // namespace

ConvertedPage convert_page(PageBytes page, LineBlocks& lines, const PageOptions& options) {
  const Document tree = parse_html(std::move(page), TreeDetail::channels);
  PageChannels channels(tree);
  ConvertedPage made{channels.stats()};
  if (options.limit) refuse_past(*options.limit, channels, lines.layout());
  std::uint64_t line = options.lines_before;
  channels.for_each([&](const ChannelRecord& record) {
    if (options.oscam_limits) options.oscam_limits->add(record, ++line);
    return made.complete = lines.add(record);
  });
  return made;
}

ConvertedPage convert_page_file(std::string_view path, LineBlocks& lines,
                                const PageOptions& options) {
  return convert_page(read_page_file(path), lines, options);
}

std::vector<ChannelRecord> parse_lyngsat(std::string_view html_path) {
  const Document tree = parse_html(read_page_file(html_path), TreeDetail::channels);
  PageChannels channels(tree);
  std::vector<ChannelRecord> records;
  records.reserve(channels.count());
  channels.for_each([&records](const ChannelRecord& record) {
    records.push_back(record);
    return true;
  });
  return records;
}

}  // namespace varrowby
