// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>
#include <string_view>

namespace varrowby {

// The line end of the text the programs write: CR LF on Windows, LF elsewhere.
#ifdef _WIN32
inline constexpr std::string_view kLineEnd = "\r\n";
#else
inline constexpr std::string_view kLineEnd = "\n";
#endif

// Returns `text` with every "\n" written as kLineEnd.
std::string with_line_ends(std::string_view text);

}  // namespace varrowby
