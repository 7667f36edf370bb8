// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The Windows side of files/platform.h. Files are opened by CreateFileW, shared every way
// (so that the console-event thread can remove a temporary file another thread holds), and
// then passed around as C runtime descriptors.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "files/platform.h"

namespace varrowby::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxIo = std::size_t{1} << 30;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Returns the errno value closest to the Win32 error `error`, so that a failure reads as
// it would on POSIX ("Permission denied", "No space left on device").
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_NO_MORE_FILES:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:  // another process holds the file and shares it not so
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
    case ERROR_DRIVE_LOCKED:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_DELETE_PENDING:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
      return EACCES;
    case ERROR_PRIVILEGE_NOT_HELD:
      return EPERM;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:  // a name that should be a directory is none
      return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:  // the reader of a pipe is gone
      return EPIPE;
    case ERROR_INVALID_HANDLE:
    case ERROR_INVALID_TARGET_HANDLE:
      return EBADF;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NOT_ENOUGH_QUOTA:
      return ENOMEM;
    case ERROR_BUSY:
    case ERROR_PIPE_BUSY:
      return EBUSY;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_FUNCTION:
    case ERROR_NEGATIVE_SEEK:
      return EINVAL;
    default:
      return EIO;  // a failure of the device or the system that POSIX has no name for
  }
}

int fail_with(DWORD error) {
  errno = errno_of(error);
  return -1;
}

// Returns the handle under `fd`, or INVALID_HANDLE_VALUE with errno set. A standard
// descriptor without a handle (a program started without a console) is -2.
HANDLE handle_of(int fd) {
  const intptr_t handle = ::_get_osfhandle(fd);
  if (handle == -1 || handle == -2) {
    errno = EBADF;
    return INVALID_HANDLE_VALUE;
  }
  return reinterpret_cast<HANDLE>(handle);
}

bool names_directory(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Opens `path` shared every way; returns INVALID_HANDLE_VALUE with errno set on failure.
// `last_error` receives GetLastError(), which tells OPEN_ALWAYS whether the file was there.
HANDLE open_handle(const fs::path& path, DWORD access, DWORD disposition, DWORD flags,
                   DWORD* last_error = nullptr) {
  const HANDLE handle = ::CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition,
                                      flags | FILE_ATTRIBUTE_NORMAL, nullptr);
  const DWORD error = ::GetLastError();
  if (last_error) *last_error = error;
  if (handle != INVALID_HANDLE_VALUE) return handle;
  // Windows refuses to open a directory as a file with "access denied"; POSIX says what it is.
  if (error == ERROR_ACCESS_DENIED && names_directory(path)) {
    errno = EISDIR;
  } else {
    fail_with(error);
  }
  return INVALID_HANDLE_VALUE;
}

// Makes `handle` a C runtime descriptor that takes bytes unchanged; closes it on failure.
int to_descriptor(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) return -1;
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

// Describes the open file `handle`; `name_itself` tells that it was opened with
// FILE_FLAG_OPEN_REPARSE_POINT, so that a symbolic link is the link.
int describe(HANDLE handle, bool name_itself, FileInfo& info) {
  info = FileInfo{};
  const DWORD type = ::GetFileType(handle);
  if (type != FILE_TYPE_DISK) {
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) {
      return fail_with(::GetLastError());
    }
    info.kind = FileInfo::Kind::other;  // a console, the null device, a pipe
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION data{};
  if (!::GetFileInformationByHandle(handle, &data)) return fail_with(::GetLastError());
  const bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.kind = directory ? FileInfo::Kind::directory : FileInfo::Kind::regular;
  if (name_itself && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // Other reparse points (deduplicated or cloud files) are the files themselves.
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK ||
         tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT)) {
      info.kind = FileInfo::Kind::link;
    }
  }
  info.size = std::uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
  info.device = data.dwVolumeSerialNumber;
  info.inode = std::uint64_t{data.nFileIndexHigh} << 32 | data.nFileIndexLow;
  info.links = data.nNumberOfLinks;
  info.modified_ns =
      static_cast<std::int64_t>((std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32 |
                                 data.ftLastWriteTime.dwLowDateTime) *
                                100);
  // Not used on Windows beyond telling a read-only file, as a POSIX mode would.
  const bool read_only = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  info.mode = (read_only ? 0444u : 0666u) | (directory ? 0111u : 0u);
  return 0;
}

int stat_with(const fs::path& path, bool name_itself, FileInfo& info) {
  // Reading attributes alone conflicts with no other process's sharing.
  const HANDLE handle =
      open_handle(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | (name_itself ? FILE_FLAG_OPEN_REPARSE_POINT : 0));
  if (handle == INVALID_HANDLE_VALUE) return -1;
  const int result = describe(handle, name_itself, info);
  ::CloseHandle(handle);
  return result;
}

// Returns `name`, a result of GetFinalPathNameByHandleW, without its "\\?\" when the
// ordinary spelling names the same file and stays short enough for every function.
fs::path without_long_prefix(const std::wstring& name) {
  const std::wstring_view text(name);
  fs::path::string_type plain;
  if (text.starts_with(LR"(\\?\UNC\)")) {
    plain = LR"(\\)" + std::wstring(text.substr(8));
  } else if (text.size() >= 7 && text.starts_with(LR"(\\?\)") && text[5] == L':' &&
             text[6] == L'\\') {
    plain = std::wstring(text.substr(4));
  } else {
    return fs::path(name);
  }
  return fs::path(plain.size() < MAX_PATH ? plain : name);
}

std::atomic<void (*)()> end_callback{nullptr};

// Runs on a thread of its own that the system starts for each console event.
BOOL WINAPI on_console_event(DWORD event) {
  UINT code = 0;
  switch (event) {
    case CTRL_C_EVENT:
      code = 128 + 2;  // what a shell shows for SIGINT
      break;
    case CTRL_BREAK_EVENT:
      code = 128 + 21;  // SIGBREAK
      break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      code = 128 + 15;  // SIGTERM
      break;
    default:
      return FALSE;
  }
  if (void (*on_end)() = end_callback.load()) on_end();
  // As the system's own handler ends the process, with the code of the signal instead.
  ::ExitProcess(code);
}

}  // namespace

int stat_path(const fs::path& path, FileInfo& info) { return stat_with(path, false, info); }

int stat_name(const fs::path& path, FileInfo& info) { return stat_with(path, true, info); }

int stat_fd(int fd, FileInfo& info) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  return describe(handle, false, info);
}

std::optional<fs::path> resolve(const fs::path& path) {
  const HANDLE handle =
      open_handle(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::wstring name(MAX_PATH, L'\0');
  DWORD length = 0;
  for (;;) {
    length = ::GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // Too small a buffer: the length needed, with the terminating NUL.
    if (length == 0 || length < name.size()) break;
    name.resize(length);
  }
  ::CloseHandle(handle);
  if (length == 0) return std::nullopt;
  name.resize(length);
  return without_long_prefix(name);
}

// Windows has no directory of descriptors; "CON" and the like are devices, opened as files.
int descriptor_named(const fs::path&) { return -1; }

bool is_open(int fd) {
  const intptr_t handle = ::_get_osfhandle(fd);
  return handle != -1 && handle != -2;
}

int open_for_reading(const fs::path& path) {
  return to_descriptor(open_handle(path, GENERIC_READ, OPEN_EXISTING, 0));
}

// Reads of a pipe or a console wait anyway; opening one never does.
void read_blocking(int) {}

// There are no FIFOs that wait for a reader: `wait` changes nothing.
int open_output(const fs::path& path, bool, bool& created) {
  DWORD last_error = 0;
  // The attributes for stat_fd, which a handle only for writing may not read.
  const HANDLE handle =
      open_handle(path, GENERIC_WRITE | FILE_READ_ATTRIBUTES, OPEN_ALWAYS, 0, &last_error);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  created = last_error != ERROR_ALREADY_EXISTS && ::GetFileType(handle) == FILE_TYPE_DISK;
  return to_descriptor(handle);
}

// Windows files take the access control list their directory passes on, and ReplaceFileW
// gives the replacement the old file's: `copy` needs nothing of its own.
int create_new(const fs::path& path, bool) {
  const HANDLE handle = open_handle(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, 0);
  if (handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_DISK) {
    // A device ("NUL") opens whatever the disposition: it was there, and is not the run's
    // to remove.
    ::CloseHandle(handle);
    errno = EEXIST;
    return -1;
  }
  return to_descriptor(handle);
}

fs::path temp_directory() {
  std::wstring directory(MAX_PATH + 1, L'\0');
  DWORD length = ::GetTempPathW(static_cast<DWORD>(directory.size()), directory.data());
  if (length > directory.size()) {
    directory.resize(length);
    length = ::GetTempPathW(static_cast<DWORD>(directory.size()), directory.data());
  }
  if (length == 0 || length > directory.size()) return fs::path(L".");
  directory.resize(length);
  // Without its closing backslash, as the directory is shown in messages; a root keeps it.
  if (directory.size() > 3 && directory.back() == L'\\') directory.pop_back();
  return fs::path(directory);
}

// Straight to the handle: the C runtime maps some Win32 errors (a full disk among them) to
// no errno that says what happened.
long long write_some(int fd, const char* data, std::size_t length) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  DWORD wrote = 0;
  if (!::WriteFile(handle, data, static_cast<DWORD>(length < kMaxIo ? length : kMaxIo), &wrote,
                   nullptr)) {
    return fail_with(::GetLastError());
  }
  return wrote;
}

long long read_some(int fd, char* into, std::size_t length) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  DWORD got = 0;
  if (!::ReadFile(handle, into, static_cast<DWORD>(length < kMaxIo ? length : kMaxIo), &got,
                  nullptr)) {
    const DWORD error = ::GetLastError();
    // The writer of a pipe closed it: the end of the bytes, as on POSIX.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    return fail_with(error);
  }
  return got;
}

int seek_to(int fd, std::uint64_t offset) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  return ::SetFilePointerEx(handle, to, nullptr, FILE_BEGIN) ? 0 : fail_with(::GetLastError());
}

int truncate_to(int fd, std::uint64_t length) {
  const errno_t error = ::_chsize_s(fd, static_cast<long long>(length));
  if (error == 0) return 0;
  errno = error;
  return -1;
}

// FlushFileBuffers itself rather than _commit, which reports every failure as EBADF.
int flush_to_disk(int fd) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  if (::FlushFileBuffers(handle)) return 0;
  const DWORD error = ::GetLastError();
  // A device that keeps nothing to flush.
  return error == ERROR_INVALID_FUNCTION ? 0 : fail_with(error);
}

int close_fd(int fd) { return ::_close(fd); }

int remove_name(const fs::path& path) {
  return ::DeleteFileW(path.c_str()) ? 0 : fail_with(::GetLastError());
}

int remove_directory(const fs::path& path) {
  std::error_code error;
  if (fs::remove_all(path, error) == static_cast<std::uintmax_t>(-1) || error) {
    errno = EIO;  // the error is Windows' own code, no errno value
    return -1;
  }
  return 0;
}

void binary_mode(int fd) { ::_setmode(fd, _O_BINARY); }

// The C runtime's table of descriptors has a fixed size.
std::size_t allow_most_open_files() { return 2048; }

// A lock of the whole file, which Windows enforces on other handles too; it goes with the
// handle, as the POSIX lock goes with the descriptor.
int lock_file(int fd) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  OVERLAPPED from_start{};
  // A handle opened for synchronous use waits here until the lock is granted.
  if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &from_start)) return 0;
  return fail_with(::GetLastError());
}

int try_lock_file(int fd) {
  const HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  OVERLAPPED from_start{};
  if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                   MAXDWORD, &from_start)) {
    return 0;
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
    errno = EWOULDBLOCK;
    return -1;
  }
  return fail_with(error);
}

// Returns true when ReplaceFileW can take the old file's name, probing for what it asks.
// ReplaceFileW carries the access control list, attributes and streams itself; a file
// another process holds without sharing deletion is written in place instead.
bool take_identity(int, int old_fd, const FileInfo&) {
  const HANDLE old = handle_of(old_fd);
  if (old == INVALID_HANDLE_VALUE) return false;
  const HANDLE probe = ::ReOpenFile(old, GENERIC_READ | DELETE | SYNCHRONIZE, kShareAll, 0);
  if (probe != INVALID_HANDLE_VALUE) {
    ::CloseHandle(probe);
    return true;
  }
  const DWORD error = ::GetLastError();
  return error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED &&
         error != ERROR_LOCK_VIOLATION;
}

bool directory_keeps_names(const fs::path&) { return false; }

fs::path pin_directory(const fs::path& directory, int& handle) {
  handle = -1;  // a directory's name is not swapped for a link without the rights to do harm
  return directory;
}

int replace_with(const fs::path& temp, const fs::path& target, int& target_fd, bool created) {
  // The process's own handle of the target, shared as it is, could still stop the rename.
  if (target_fd >= 0) ::_close(std::exchange(target_fd, -1));
  if (created) {
    // The target is the empty file this run made.
    if (::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
    return fail_with(::GetLastError());
  }
  // Where ReplaceFileW leaves the old file when it fails half way.
  fs::path backup = temp;
  backup += L".old";
  if (::ReplaceFileW(target.c_str(), temp.c_str(), backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr)) {
    ::DeleteFileW(backup.c_str());
    return 0;
  }
  const DWORD error = ::GetLastError();
  // ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: the old file is under the backup name; every other
  // failure leaves both names as they were. Either way the target must not be missing.
  if (::GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES &&
      ::GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES) {
    ::MoveFileExW(backup.c_str(), target.c_str(), 0);
  } else {
    ::DeleteFileW(backup.c_str());
  }
  return fail_with(error);
}

void open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (is_open(fd)) continue;
    // As gnulib's stdopen: input open for writing, outputs for reading, so that the
    // program's own use of a closed stream still fails.
    const int opened =
        to_descriptor(::CreateFileW(L"NUL", fd == 0 ? GENERIC_WRITE : GENERIC_READ, kShareAll,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (opened >= 0 && opened != fd) {
      ::_dup2(opened, fd);
      ::_close(opened);
    }
  }
}

// Console events come on a thread the system starts for each; nothing is blocked here.
// A process started with Ctrl+C ignored (CREATE_NEW_PROCESS_GROUP) never gets CTRL_C_EVENT.
int start_end_handling(void (*on_end)()) {
  end_callback.store(on_end);
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
  return 0;
}

// Windows raises no signal for a closed pipe or a file-size limit: the write just fails.
void end_by_pending_signal(int, void (*)()) {}

}  // namespace varrowby::platform
