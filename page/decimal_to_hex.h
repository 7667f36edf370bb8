#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varrowby {

// Returns the upper-case hexadecimal form, without leading zeros, of the decimal number
// whose digit values (0 to 9) are `digits`, most significant first; "0" for none. Exact at
// any length.
std::string decimal_to_hex(const std::vector<std::uint8_t>& digits);

}  // namespace varrowby
