#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/channel_record.h"
#include "page/large_vector.h"

namespace varrowby {

class Document;

// Longest service-ID text (in decimal digits, spaces not counted) that is converted; a
// row whose SID text is longer is skipped like any other unusable row.
inline constexpr std::size_t kMaxSidDigits = 10000;

// Reads the saved page at `html_path` (UTF-8, used exactly as given) and returns its
// channel records in page order. Throws PageError when the file is missing, cannot be
// read or is larger than kMaxPageBytes; the page's content never makes it fail.
std::vector<ChannelRecord> parse_lyngsat(std::string_view html_path);

// Returns the channel records of a page given as its bytes; never fails on content.
// Throws page_too_large() for more than kMaxPageBytes.
std::vector<ChannelRecord> read_channels(PageBytes page_bytes);
std::vector<ChannelRecord> read_channels(std::string_view page_bytes);

// Returns the channel records of a parsed page, of either detail.
std::vector<ChannelRecord> channels_of(const Document& doc);

}  // namespace varrowby
