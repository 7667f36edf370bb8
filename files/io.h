// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Reading and writing a descriptor, one way each, for the file layer's own units.

#include <cstddef>
#include <string_view>

namespace varrowby::io {

// Reads what is there, up to `length` bytes, again when a signal interrupts; 0 at the end.
// Returns -1 with errno set on failure.
long long read_some(int fd, char* into, std::size_t length);
// Writes all of `bytes`, again when a signal interrupts. Returns how many were written
// before a failure (errno set) or all of them; `failed` tells which.
std::size_t write_all(int fd, std::string_view bytes, bool& failed);

}  // namespace varrowby::io
