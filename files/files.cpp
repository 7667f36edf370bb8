// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/files.h"

#include <cerrno>
#include <string>

#include "files/platform.h"

namespace varrowby {

namespace fs = std::filesystem;

fs::path path_from_utf8(std::string_view utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string path_to_utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::system_error errno_error(int error) {
  return std::system_error(std::error_code(error ? error : EIO, std::generic_category()));
}

bool names_no_file(std::string_view path) {
  return path.empty() || path.find('\0') != std::string_view::npos;
}

std::optional<FileId> file_id(std::string_view path) {
  platform::FileInfo info;
  if (names_no_file(path) || platform::stat_path(path_from_utf8(path), info) != 0) {
    return std::nullopt;
  }
  return platform::identity(info);
}

std::size_t allow_most_open_files() { return platform::allow_most_open_files(); }

std::optional<FileStamp> file_stamp(std::string_view path) {
  platform::FileInfo info;
  if (names_no_file(path) || platform::stat_path(path_from_utf8(path), info) != 0) {
    return std::nullopt;
  }
  return FileStamp{platform::identity(info), info.size, info.modified_ns};
}

}  // namespace varrowby
