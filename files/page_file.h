// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <string_view>

#include "common/large_vector.h"
#include "files/input_file.h"

namespace varrowby {

// Checks that the page at `path` (UTF-8 text, used exactly as given) can be opened for
// reading, without reading it. Returns true when it lies on a file system that shows
// another file's content under an identity of its own (overlayfs, see
// InputFile::layered). Throws PageError as read_page_file does on opening.
bool check_page_file(std::string_view path);

// Returns the bytes of the file at `path` (UTF-8 text, used exactly as given). Throws
// PageError of kind not_found when the path names no existing file (the empty text and a
// path with a NUL character included), not_a_regular_file for a directory, a FIFO or a
// device, bad_path for a loop of links, a name too long or a file taken for a directory,
// unreadable when the file cannot be opened or read, and page_too_large() when the
// file holds more than kMaxPageBytes (found from its size, before anything is read).
PageBytes read_page_file(std::string_view path);

// A file read whole, and its stamp from when it was opened.
struct StampedBytes {
  PageBytes bytes;
  FileStamp stamp;
};

// Returns the bytes of the file at `path` and its stamp, as read_page_file reads a page, but
// refusing a file of more than `max_bytes` (at most kMaxPageBytes) with page_too_large().
StampedBytes read_stamped_file(std::string_view path, std::size_t max_bytes);

// Returns the bytes of `file` from where it stands to its end. Throws PageError with the
// system's description, or page_too_large().
PageBytes read_page(InputFile file);

// Returns the bytes of standard input, whatever it is (a pipe, a terminal, a file). Throws
// PageError with the system's description, or page_too_large().
PageBytes read_standard_input_page();

}  // namespace varrowby
