// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <string_view>

#include "common/large_vector.h"
#include "files/input_file.h"

namespace varrowby {

// Opens the page at `path` (UTF-8 text, used exactly as given) for read_page.
// Throws PageError as read_page_file does on opening.
InputFile open_page_file(std::string_view path);

// Returns the bytes of the page at `path` (UTF-8 text, used exactly as given).
// Throws PageError of kind:
// - not_found: no existing file (also the empty text and a path holding a NUL);
// - not_a_regular_file: a directory, a FIFO or a device;
// - bad_path: a loop of links, a name too long, a file taken for a directory;
// - unreadable: the file cannot be opened or read;
// or page_too_large() for more than kMaxPageBytes, found from the size before reading.
PageBytes read_page_file(std::string_view path);

// A file read whole, and its stamp from when it was opened.
struct StampedBytes {
  PageBytes bytes;
  FileStamp stamp;
};

// Returns the bytes and the stamp of the file at `path`, read as read_page_file reads.
// A file of more than `max_bytes` (at most kMaxPageBytes) throws page_too_large().
StampedBytes read_stamped_file(std::string_view path, std::size_t max_bytes);

// Returns the bytes of `file` from where it stands to its end. Throws PageError with the
// system's description, or page_too_large().
PageBytes read_page(InputFile file);

// Returns the bytes of standard input, whatever it is (a pipe, a terminal, a file). Throws
// PageError with the system's description, or page_too_large().
PageBytes read_standard_input_page();

}  // namespace varrowby
