// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace varrowby {

// Returns the file-system path named by the UTF-8 text `utf8`, unchanged (no trimming).
std::filesystem::path path_from_utf8(std::string_view utf8);
// Returns `path` as UTF-8 text.
std::string path_to_utf8(const std::filesystem::path& path);
// Returns true when `path` can name no file: the empty text, or one holding a NUL, which
// would cut the name short in a system call.
bool names_no_file(std::string_view path);

// Returns the error of the errno value `error` (EIO for 0); what() is the operating
// system's description alone, such as "Permission denied".
std::system_error errno_error(int error);

// What makes a file itself: two names with the same identity are one file.
struct FileId {
  std::uint64_t device = 0, inode = 0;
  bool operator==(const FileId&) const = default;
};

// Returns the identity of the file the UTF-8 text `path` leads to, if it has one.
std::optional<FileId> file_id(std::string_view path);

// What a file is and holds at one moment: a later stamp tells whether it changed since.
struct FileStamp {
  std::optional<FileId> id;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// Returns the stamp of the file the UTF-8 text `path` leads to, or nothing when there is none.
std::optional<FileStamp> file_stamp(std::string_view path);

// Lets the process hold as many open files as the system allows it, and returns how many.
std::size_t allow_most_open_files();

}  // namespace varrowby
