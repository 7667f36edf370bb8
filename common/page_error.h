// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cerrno>
#include <cstddef>
#include <string>
#include <system_error>
#include <utility>

namespace varrowby {

// A page that cannot be read. kind() says why; what() is the operating system's
// description of the error. The words a user reads are chosen by the window and the
// converter from the kind.
class PageError : public std::system_error {
 public:
  enum class Kind {
    not_found,           // the path names no existing file
    not_a_regular_file,  // the path names a folder, a FIFO or a device
    hidden,              // a folder on the path may not be entered: no telling whether it is there
    unreadable,          // the file is there but cannot be opened or read
    bad_path,            // the path cannot lead to a file: a loop of links, a name too long,
                         // a file where a folder should be
    too_large,           // the page holds more than kMaxPageBytes
  };

  PageError(Kind kind, std::error_code code, std::string message)
      : std::system_error(code), kind_(kind), message_(std::move(message)) {}
  Kind kind() const noexcept { return kind_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  Kind kind_;
  std::string message_;
};

// Largest page the reader takes: offsets into a page are 32-bit.
inline constexpr std::size_t kMaxPageBytes = std::size_t{1} << 30;

// Returns the failure for a page larger than kMaxPageBytes, with the system's text for EFBIG.
inline PageError page_too_large() {
  const std::error_code code(EFBIG, std::generic_category());
  return PageError(PageError::Kind::too_large, code, code.message());
}

}  // namespace varrowby
