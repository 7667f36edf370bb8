// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>
#include <string_view>

namespace varrowby {

// Returns the leftmost orbital position in `title`, or the empty text when there is none.
// A position is digits, '.', digits, an optional degree sign, then 'E' or 'W'; digits may
// be of any script.
std::string find_orbital_position(std::string_view title);

}  // namespace varrowby
