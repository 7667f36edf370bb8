#pragma once

#include <cstddef>
#include <string>

namespace varrowby {

// Returns a page of about `target_bytes` shaped like a saved channel list: many channel
// tables of width 720 with two header rows; rows with a SID cell padded by &nbsp;, a logo
// cell, an empty cell and a name cell with a link and small print; unclosed font elements
// and now and then a cell without its end tag. The same size gives the same page.
std::string make_channel_page(std::size_t target_bytes);

}  // namespace varrowby
