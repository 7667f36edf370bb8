// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/input_file.h"

#include <cerrno>
#include <utility>

#include "files/io.h"
#include "files/platform.h"

namespace varrowby {

namespace io {

long long read_some(int fd, char* into, std::size_t length) {
  for (;;) {
    const long long got = platform::read_some(fd, into, length);
    if (got >= 0 || errno != EINTR) return got;
  }
}

std::size_t write_all(int fd, std::string_view bytes, bool& failed) {
  std::size_t written = 0;
  failed = false;
  while (written < bytes.size()) {
    const long long wrote =
        platform::write_some(fd, bytes.data() + written, bytes.size() - written);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      failed = true;
      break;
    }
    written += static_cast<std::size_t>(wrote);
  }
  return written;
}

}  // namespace io

InputFile::InputFile(std::string_view path) {
  if (names_no_file(path)) throw errno_error(ENOENT);
  fd_ = platform::open_for_reading(path_from_utf8(path));
  if (fd_ < 0) throw errno_error(errno);
  describe();
  // Reads of a regular file never wait anyway; clear the flag for the file's sake alone.
  if (regular_) platform::read_blocking(fd_);
}

InputFile InputFile::standard_input() {
  InputFile input;
  input.fd_ = 0;
  input.owns_fd_ = false;
  input.describe();
  return input;
}

void InputFile::describe() {
  platform::FileInfo info;
  if (platform::stat_fd(fd_, info) != 0) {
    const int error = errno;
    if (owns_fd_) platform::close_fd(fd_);
    fd_ = -1;
    throw errno_error(error);
  }
  regular_ = info.kind == platform::FileInfo::Kind::regular;
  layered_ = info.layered;
  size_ = regular_ ? info.size : 0;
  id_ = platform::identity(info);
  modified_ns_ = info.modified_ns;
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      owns_fd_(other.owns_fd_),
      regular_(other.regular_),
      layered_(other.layered_),
      size_(other.size_),
      id_(other.id_),
      modified_ns_(other.modified_ns_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0 && owns_fd_) platform::close_fd(fd_);
    fd_ = std::exchange(other.fd_, -1);
    owns_fd_ = other.owns_fd_;
    regular_ = other.regular_;
    layered_ = other.layered_;
    size_ = other.size_;
    id_ = other.id_;
    modified_ns_ = other.modified_ns_;
  }
  return *this;
}

InputFile::~InputFile() {
  if (fd_ >= 0 && owns_fd_) platform::close_fd(fd_);
}

std::size_t InputFile::read(char* into, std::size_t length) {
  const long long got = io::read_some(fd_, into, length);
  if (got < 0) throw errno_error(errno);
  return static_cast<std::size_t>(got);
}

}  // namespace varrowby
