// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>
#include <vector>

namespace varrowby {

// Whether the converter expands wildcards in page operands itself, as Windows programs do.
#ifdef _WIN32
inline constexpr bool kExpandWildcards = true;
#else
inline constexpr bool kExpandWildcards = false;
#endif

// Returns the files that `operand`, a UTF-8 path, names with wildcards in its last part.
// `*` matches any run of characters and `?` one character, without regard to ASCII case;
// folders do not match. The names are sorted the same way, each with the operand's folder
// part. Returns `operand` itself when it has no wildcard, nothing matches, or its folder
// cannot be read.
std::vector<std::string> expand_wildcards(const std::string& operand);

}  // namespace varrowby
