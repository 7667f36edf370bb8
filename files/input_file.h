// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "files/files.h"

namespace varrowby {

// A file open for reading; closes it on destruction. Move-only.
class InputFile {
 public:
  // Opens the file named by the UTF-8 text `path` without waiting: a FIFO or a device
  // never blocks the open. Throws std::system_error with the system's description (ENOENT
  // for the empty text or a text holding a NUL).
  explicit InputFile(std::string_view path);
  // Returns the input that reads standard input, whatever it is; it is not closed.
  static InputFile standard_input();
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  ~InputFile();

  // Returns true when what was opened is a regular file, as its descriptor says.
  bool is_regular() const { return regular_; }
  // Returns the size of the file when it was opened (0 for anything but a regular file).
  std::uint64_t size() const { return size_; }
  // Returns the identity of what was opened, when the system gives one.
  std::optional<FileId> id() const { return id_; }
  // Returns true when the file lies on overlayfs, under an identity its content may share.
  bool layered() const { return layered_; }
  // Returns the stamp of what was opened, when it was opened.
  FileStamp stamp() const { return {id_, size_, modified_ns_}; }
  // Reads up to `length` bytes into `into`; returns how many, 0 at the end of the file.
  // Throws std::system_error.
  std::size_t read(char* into, std::size_t length);

 private:
  InputFile() = default;
  void describe();

  int fd_ = -1;
  bool owns_fd_ = true;
  bool regular_ = false;
  bool layered_ = false;
  std::uint64_t size_ = 0;
  std::optional<FileId> id_;
  std::int64_t modified_ns_ = 0;
};

}  // namespace varrowby
