// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace varrowby {

// Returns the upper-case hex form, without leading zeros, of the decimal number `digits`.
// `digits` holds digit values 0 to 9, most significant first; none gives "0". Exact at any
// length.
std::string decimal_to_hex(const std::vector<std::uint8_t>& digits);

// Most decimal digits that always fit in 64 bits.
inline constexpr std::size_t kDigitsIn64Bits = 19;

// Appends the upper-case hexadecimal form of `value`, without leading zeros ("0" for 0).
void append_hex(std::uint64_t value, std::string& out);

}  // namespace varrowby
