// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/page_file.h"

#include <algorithm>
#include <cerrno>

#include "common/page_error.h"
#include "files/files.h"

namespace varrowby {
namespace {

[[noreturn]] void fail_with(PageError::Kind kind, const std::system_error& e) {
  throw PageError(kind, e.code(), e.what());
}

[[noreturn]] void fail_not_found() {
  const auto code = std::make_error_code(std::errc::no_such_file_or_directory);
  throw PageError(PageError::Kind::not_found, code, code.message());
}

[[noreturn]] void fail_not_regular() {
  const auto code = std::make_error_code(std::errc::invalid_argument);
  throw PageError(PageError::Kind::not_a_regular_file, code, code.message());
}

// Returns true when some name in `path` ends with a space or a dot, which Windows drops.
// "page.html " would open "page.html": such a path names no file of its own.
[[maybe_unused]] bool has_name_that_windows_trims(const std::filesystem::path& path) {
  for (const auto& part : path) {
    const auto name = part.native();
    if (name.empty() || part == "." || part == "..") continue;
    if (name.back() == ' ' || name.back() == '.') return true;
  }
  return false;
}

// Opens the page at `path_text`: a name that is not an existing regular file fails as not
// found, one that exists but cannot be opened with the system's description.
InputFile open_page(std::string_view path_text) {
  // A NUL would cut the path short in the system call and name another file.
  if (path_text.empty() || path_text.find('\0') != std::string_view::npos) fail_not_found();
#ifdef _WIN32
  if (has_name_that_windows_trims(path_from_utf8(path_text))) fail_not_found();
#endif
  try {
    InputFile file(path_text);
    // Checked on what was opened: a name swapped for a FIFO after a check would hang.
    if (!file.is_regular()) fail_not_regular();
    if (file.size() > kMaxPageBytes) throw page_too_large();
    return file;
  } catch (const PageError&) {
    throw;
  } catch (const std::system_error& e) {
    // A path that can lead to no file says why in the system's words.
    if (e.code() == std::errc::too_many_symbolic_link_levels ||
        e.code() == std::errc::filename_too_long || e.code() == std::errc::not_a_directory) {
      fail_with(PageError::Kind::bad_path, e);
    }
    // A name that names no regular file is not found, unless the system may not say
    // (a directory the user may not enter).
    std::error_code ec;
    const auto status = std::filesystem::status(path_from_utf8(path_text), ec);
    if (ec == std::errc::permission_denied) fail_with(PageError::Kind::hidden, e);
    if (ec) fail_not_found();
    if (status.type() != std::filesystem::file_type::regular) fail_not_regular();
    fail_with(PageError::Kind::unreadable, e);
  }
}

}  // namespace

InputFile open_page_file(std::string_view path) { return open_page(path); }

PageBytes read_page_file(std::string_view path) { return read_page(open_page(path)); }

StampedBytes read_stamped_file(std::string_view path, std::size_t max_bytes) {
  InputFile file = open_page(path);
  if (file.size() > max_bytes) throw page_too_large();
  StampedBytes read{PageBytes(), file.stamp()};
  read.bytes = read_page(std::move(file));
  if (read.bytes.size() > max_bytes) throw page_too_large();
  return read;
}

PageBytes read_standard_input_page() {
  try {
    return read_page(InputFile::standard_input());
  } catch (const PageError&) {
    throw;
  } catch (const std::system_error& e) {
    fail_with(PageError::Kind::unreadable, e);
  }
}

PageBytes read_page(InputFile file) {
  if (file.size() > kMaxPageBytes) throw page_too_large();
  // Read straight into the result; one byte more than the size tells that the file ended.
  PageBytes bytes(file.is_regular() ? static_cast<std::size_t>(file.size()) + 1 : 1u << 16);
  std::size_t length = 0;
  try {
    for (;;) {
      if (length == bytes.size()) {
        // One byte past the limit tells that the page is too large: no more is read.
        if (length > kMaxPageBytes) throw page_too_large();
        bytes.resize(std::min(length * 2, kMaxPageBytes + 1));
      }
      const std::size_t got = file.read(bytes.data() + length, bytes.size() - length);
      if (got == 0) break;
      length += got;
    }
  } catch (const PageError&) {
    throw;
  } catch (const std::system_error& e) {
    fail_with(PageError::Kind::unreadable, e);
  }
  if (length > kMaxPageBytes) throw page_too_large();
  bytes.resize(length);
  return bytes;
}

}  // namespace varrowby
