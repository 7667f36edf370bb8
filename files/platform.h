// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The operating system under the file layer: one implementation per system
// (files_linux.cpp, files_windows.cpp), so that the class code holds no system calls of
// its own. Functions that return an int return -1 with errno set on failure, as the
// system calls do; descriptors are the C runtime's.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "files/files.h"

namespace varrowby::platform {

using Char = std::filesystem::path::value_type;

// What the system says about an open file or a name.
struct FileInfo {
  enum class Kind { regular, directory, link, other };
  Kind kind = Kind::other;
  std::uint64_t size = 0;
  std::uint64_t device = 0, inode = 0;  // the file's identity: both 0 when there is none
  std::uint64_t links = 1;
  bool mount_root = false;  // the file is mounted on its name (a bind mount)
  // The file system shows other files' content under identities of its own (overlayfs):
  // two identities may be one content. Set by stat_fd only.
  bool layered = false;
  std::int64_t modified_ns = 0;  // the last change of its content
  unsigned owner = 0, group = 0;
  unsigned mode = 0;  // the permission bits, with setuid, setgid and sticky
};

// Returns the identity of the file `info` describes, or nothing when the system gives none.
inline std::optional<FileId> identity(const FileInfo& info) {
  if (info.device == 0 && info.inode == 0) return std::nullopt;
  return FileId{info.device, info.inode};
}

// Describes what `path` leads to, following links.
int stat_path(const std::filesystem::path& path, FileInfo& info);
// Describes the name `path` itself: a symbolic link is a link.
int stat_name(const std::filesystem::path& path, FileInfo& info);
int stat_fd(int fd, FileInfo& info);
// Returns the name that `path` leads to through every link (absolute), or nothing.
std::optional<std::filesystem::path> resolve(const std::filesystem::path& path);

// Returns a path that leads to the directory `directory` while `handle` stays open.
// It stays the same directory however its name is swapped (/proc/self/fd/N), where the
// system has such paths. Close `handle` with close_fd when it is not -1.
std::filesystem::path pin_directory(const std::filesystem::path& directory, int& handle);

// Returns true when the directory `directory` is append-only or immutable.
bool directory_keeps_names(const std::filesystem::path& directory);

// Returns the process's descriptor that `path` names, or -1 when it names none.
// Any spelling counts (/dev/stdout, //dev/./stdout, /dev/fd/N, /proc/self/fd/N, links).
int descriptor_named(const std::filesystem::path& path);
// Returns true when `fd` is an open descriptor of this process.
bool is_open(int fd);

// Opens a file to read without waiting for a FIFO or a device.
int open_for_reading(const std::filesystem::path& path);
// Makes reads of `fd` wait again, as they should for a regular file.
void read_blocking(int fd);
// Opens `path` to write as the shell's ">" does, but without cutting it: an existing file
// is opened, a missing one created, and the system's own checks apply (links, FIFOs and
// others' files in sticky directories). A FIFO waits for its reader when `wait`, else fails
// with ENXIO. `created` tells whether this open made the file.
int open_output(const std::filesystem::path& path, bool wait, bool& created);
// Creates `path`, which must not exist, to read and write; `copy` asks for a file only its
// owner may open until the copy's mode is set.
int create_new(const std::filesystem::path& path, bool copy);
// Returns the temporary directory ($TMPDIR, /tmp; on Windows GetTempPath).
std::filesystem::path temp_directory();

long long write_some(int fd, const char* data, std::size_t length);
long long read_some(int fd, char* into, std::size_t length);
int seek_to(int fd, std::uint64_t offset);
int truncate_to(int fd, std::uint64_t length);
// Flushes `fd` to the disk; a file that cannot be flushed (a kernel file) is no failure.
int flush_to_disk(int fd);
int close_fd(int fd);
// Removes the name `path`.
int remove_name(const std::filesystem::path& path);
// Removes the directory `path` and everything in it; a link in it is removed, not followed.
int remove_directory(const std::filesystem::path& path);
// Raises the process's limit of open files to the most it may have, and returns that limit.
std::size_t allow_most_open_files();
// Sets up `fd`, standard output, to take bytes unchanged.
void binary_mode(int fd);
// Waits until the process holds the advisory write lock of the file `fd`; it goes with
// the descriptor.
int lock_file(int fd);
// Takes that lock when no other holds it; returns -1 with errno EWOULDBLOCK when one does.
int try_lock_file(int fd);

// Gives the new file `fd` the identity of the old file `old_fd`, described by `old`:
// owner and group (each on its own), mode (without setuid, setgid and sticky),
// access control list and other extended attributes the process can see, and none that
// the old file does not have (such as a directory's default access control list). Returns
// false when any of it cannot be given: the old file must then be written in place.
bool take_identity(int fd, int old_fd, const FileInfo& old);

// Renames the complete, closed file `temp` over `target`, or returns -1 leaving it as it was.
// The process opened `target` as `target_fd` (-1: closed); it exists unless `created`.
int replace_with(const std::filesystem::path& temp, const std::filesystem::path& target,
                 int& target_fd, bool created);

// Opens the null device on each closed standard descriptor, so that no file takes it.
// It is open for neither reading nor writing, so that every use fails with EBADF as before
// (on Windows, where no name leads to a descriptor, open the other way round).
void open_standard_descriptors();

// Starts a thread that takes the signals (on Windows the console events) ending the process.
// It calls `on_end` and then ends the process as the signal would. Blocks those signals in the
// calling thread and so in every thread started after it. `on_end` runs while no other thread is
// inside a SignalDeferral. Returns -1 with errno set, the signals as they were, when the thread
// cannot start (EAGAIN: no room for it, or too many threads).
int start_end_handling(void (*on_end)());
// Ends the process, after `on_end`, by the blocked signal a write failing with `error` raised.
// Returns when there is none.
void end_by_pending_signal(int error, void (*on_end)());

}  // namespace varrowby::platform
