// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/files.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>
#include <string>
#include <utility>

#include "files/platform.h"

namespace varrowby {
namespace {

namespace fs = std::filesystem;
using platform::Char;
using platform::FileInfo;

[[noreturn]] void throw_errno(int error) { throw errno_error(error); }

// Reads what is there, up to `length` bytes, again when a signal interrupts; 0 at the end.
std::size_t read_some(int fd, char* into, std::size_t length) {
  for (;;) {
    const long long got = platform::read_some(fd, into, length);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw_errno(errno);
  }
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const long long wrote = platform::write_some(fd, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      throw_errno(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

// Closes `fd` and forgets it. A failed close throws: a network file system may report a
// write's failure only there.
void close_checked(int& fd) {
  const int closing = std::exchange(fd, -1);
  if (platform::close_fd(closing) != 0 && errno != EINTR) throw_errno(errno);
}

bool names_no_file(std::string_view path) {
  return path.empty() || path.find('\0') != std::string_view::npos;
}

// The temporary files that exist right now, for the signal handler. A slot holds a name
// owned by its OutputFile; the handler only reads the names and unlinks them.
constexpr std::size_t kTempSlots = 8;
std::array<std::atomic<const Char*>, kTempSlots> temp_names{};

extern "C" void remove_temp_files_and_die(int signal_number) {
  for (auto& slot : temp_names) {
    if (const Char* name = slot.exchange(nullptr)) platform::remove_name(name);
  }
  // Die of the signal itself, so the parent sees why (the shell reports 128 + N).
  platform::die_of(signal_number);
}

// Sends the cleanup signals to remove_temp_files_and_die where they would otherwise end
// the process; an ignored signal stays ignored, a handler of the program's stays.
void catch_cleanup_signals() {
  for (const int signal_number : platform::cleanup_signals()) {
    platform::catch_signal(signal_number, remove_temp_files_and_die);
  }
}

int take_temp_slot(const fs::path& temp) {
  for (std::size_t i = 0; i < kTempSlots; ++i) {
    const Char* expected = nullptr;
    if (temp_names[i].compare_exchange_strong(expected, temp.c_str())) return static_cast<int>(i);
  }
  return -1;  // more than kTempSlots at once: this one is removed on failure only
}

void free_temp_slot(int& slot) {
  if (slot >= 0) temp_names[static_cast<std::size_t>(slot)].store(nullptr);
  slot = -1;
}

// Returns the name that `path` leads to through symbolic links (itself when it is none);
// a dangling link leads to the name it points at, as the shell's ">" creates it.
fs::path follow_links(fs::path path) {
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    fs::path target = fs::read_symlink(path, ec);
    if (ec) throw std::system_error(ec);
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  throw_errno(ELOOP);
}

// Returns a name for a temporary file beside `target`: ".NAME.varrowby-XXXXXX", NAME cut
// short so that the whole stays a name any file system takes.
fs::path temp_name_for(const fs::path& target, unsigned long long& seed) {
  constexpr std::size_t kKeep = 100;
  fs::path::string_type name = target.filename().native();
  if (name.size() > kKeep) {
    std::size_t cut = kKeep;
    // Cut between characters, not inside one (UTF-8 continuation bytes, low surrogates).
    const auto inside = [](auto c) {
      const auto u = static_cast<unsigned long>(c);
      return sizeof(c) == 1 ? (u & 0xC0) == 0x80 : (u >= 0xDC00 && u <= 0xDFFF);
    };
    while (cut > 0 && inside(name[cut])) --cut;
    name.resize(cut);
  }
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  fs::path::string_type suffix;
  for (int i = 0; i < 6; ++i) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    suffix.push_back(static_cast<Char>(kLetters[seed % 62]));
  }
  fs::path::string_type temp;
  temp.push_back(static_cast<Char>('.'));
  temp += name;
  for (const char c : std::string_view(".varrowby-")) temp.push_back(static_cast<Char>(c));
  temp += suffix;
  return target.parent_path() / temp;
}

}  // namespace

fs::path path_from_utf8(std::string_view utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string with_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\n') {
      out += kLineEnd;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::system_error errno_error(int error) {
  return std::system_error(std::error_code(error ? error : EIO, std::generic_category()));
}

std::optional<FileId> file_id(std::string_view path) {
  FileInfo info;
  if (names_no_file(path) || platform::stat_path(path_from_utf8(path), info) != 0 ||
      info.inode == 0) {
    return std::nullopt;
  }
  return FileId{info.device, info.inode};
}

InputFile::InputFile(std::string_view path) {
  if (names_no_file(path)) throw_errno(ENOENT);
  fd_ = platform::open_for_reading(path_from_utf8(path));
  if (fd_ < 0) throw_errno(errno);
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
  FileInfo info;
  if (platform::stat_fd(fd_, info) != 0) {
    const int error = errno;
    if (owns_fd_) platform::close_fd(fd_);
    fd_ = -1;
    throw_errno(error);
  }
  regular_ = info.kind == FileInfo::Kind::regular;
  size_ = regular_ ? info.size : 0;
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      owns_fd_(other.owns_fd_),
      regular_(other.regular_),
      size_(other.size_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0 && owns_fd_) platform::close_fd(fd_);
    fd_ = std::exchange(other.fd_, -1);
    owns_fd_ = other.owns_fd_;
    regular_ = other.regular_;
    size_ = other.size_;
  }
  return *this;
}

InputFile::~InputFile() {
  if (fd_ >= 0 && owns_fd_) platform::close_fd(fd_);
}

std::size_t InputFile::read(char* into, std::size_t length) { return read_some(fd_, into, length); }

namespace {

// Returns the descriptor that `path` names as the shell reads it in a redirection
// (/dev/stdout, /dev/stderr, /dev/stdin, /dev/fd/N), or -1 when it names none.
int descriptor_named(std::string_view path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  constexpr std::string_view kFd = "/dev/fd/";
  if (path.substr(0, kFd.size()) != kFd || path.size() == kFd.size()) return -1;
  int fd = 0;
  for (const char c : path.substr(kFd.size())) {
    if (c < '0' || c > '9' || fd > 100'000'000) return -1;
    fd = fd * 10 + (c - '0');
  }
  return fd;
}

}  // namespace

OutputFile::OutputFile(std::string_view path_text) {
  if (names_no_file(path_text)) throw_errno(ENOENT);
  if (const int fd = descriptor_named(path_text); fd >= 0) {
    if (!platform::is_open(fd)) throw_errno(EBADF);
    open_direct(fd, false);
    return;
  }
  const fs::path path = path_from_utf8(path_text);
  FileInfo info;
  if (platform::stat_path(path, info) == 0 && info.kind != FileInfo::Kind::regular) {
    // A device, FIFO or socket: written to as it is, like the shell does.
    if (info.kind == FileInfo::Kind::folder) throw_errno(EISDIR);
    const int fd = platform::open_existing_for_writing(path);
    if (fd < 0) throw_errno(errno);
    open_direct(fd, true);
    return;
  }
  target_ = follow_links(path);
  const bool exists = platform::stat_path(target_, info) == 0;
  if (exists) {
    if (info.kind != FileInfo::Kind::regular) {
      throw_errno(info.kind == FileInfo::Kind::folder ? EISDIR : EEXIST);
    }
    // A file the user may not write is refused, however writable its folder.
    if (!platform::may_write(target_)) throw_errno(errno);
    if (info.inode != 0) id_ = FileId{info.device, info.inode};
  }
  if (open_replace(exists)) {
    if (!exists || platform::take_identity(fd_, info, target_)) return;
    // The temporary file could not become the old file: it keeps the bytes until commit.
  }
  open_in_place();
}

OutputFile::OutputFile(StandardOutput) {
  platform::binary_mode(1);  // the line ends are already the platform's
  open_direct(1, false);
}

OutputFile OutputFile::standard_output() { return OutputFile(StandardOutput{}); }

void OutputFile::open_direct(int fd, bool owned) {
  mode_ = Mode::direct;
  fd_ = fd;
  owns_fd_ = owned;
}

// Creates the temporary file beside the target. Returns false, with nothing made, when
// the folder takes no new file but the target exists, so it may still be written in
// place; throws for any other failure.
bool OutputFile::open_replace(bool exists) {
  static std::atomic<unsigned long long> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  unsigned long long seed = static_cast<unsigned long long>(now) ^
                            (++counter * 0x9E3779B97F4A7C15ull) ^
                            (std::uint64_t{std::random_device{}()} << 32);
  seed |= 1;  // the generator never leaves zero
  catch_cleanup_signals();
  for (int attempt = 0;; ++attempt) {
    temp_ = temp_name_for(target_, seed);
    const platform::SignalBlock block;
    // Until its mode is set, a copy of an existing file is private.
    fd_ = platform::create_new(temp_, exists);
    if (fd_ >= 0) {
      temp_slot_ = take_temp_slot(temp_);
      mode_ = Mode::replace;
      return true;
    }
    const int error = errno;
    if (error == EEXIST && attempt < 100) continue;
    temp_.clear();
    // ENOENT from a folder that is there: a file system of the kernel's (/proc, /sys).
    if (exists && (error == EACCES || error == EPERM || error == EROFS || error == ENOENT)) {
      return false;
    }
    throw_errno(error);
  }
}

// Opens the target to be written over on commit, and a place for the bytes till then:
// the temporary file when there is one, else a file without a name.
void OutputFile::open_in_place() {
  mode_ = Mode::in_place;
  target_fd_ = platform::open_existing_for_writing(target_);
  if (target_fd_ < 0) {
    const int error = errno;
    discard();
    throw_errno(error);
  }
  if (fd_ < 0) {
    fd_ = platform::create_spool();
    if (fd_ < 0) {
      const int error = errno;
      discard();
      throw_errno(error);
    }
  }
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() noexcept {
  if (fd_ >= 0 && owns_fd_) platform::close_fd(fd_);
  fd_ = -1;
  if (target_fd_ >= 0) platform::close_fd(target_fd_);
  target_fd_ = -1;
  if (!temp_.empty()) {
    const platform::SignalBlock block;
    platform::remove_name(temp_.c_str());
    free_temp_slot(temp_slot_);
    temp_.clear();
  }
}

void OutputFile::write(std::string_view bytes) {
  write_all(fd_, bytes);
  length_ += bytes.size();
}

// Writes the kept bytes over the target from its start and cuts it to their length: over
// the old content first, so that the file system needs new room only for what is longer.
void OutputFile::copy_in_place() {
  if (platform::seek_to(fd_, 0) != 0) throw_errno(errno);
  if (target_fd_ < 0) {
    target_fd_ = platform::open_existing_for_writing(target_);
    if (target_fd_ < 0) throw_errno(errno);
  }
  std::string block(std::size_t{1} << 20, '\0');
  std::uint64_t copied = 0;
  while (copied < length_) {
    const std::size_t got = read_some(fd_, block.data(), block.size());
    if (got == 0) throw_errno(EIO);  // the kept bytes are shorter than what was written
    write_all(target_fd_, std::string_view(block.data(), got));
    copied += got;
  }
  if (platform::truncate_to(target_fd_, length_) != 0) throw_errno(errno);
  if (platform::flush_to_disk(target_fd_) != 0) throw_errno(errno);
  close_checked(target_fd_);
}

void OutputFile::commit() {
  if (mode_ == Mode::direct) {
    if (owns_fd_) close_checked(fd_);
    return;
  }
  if (mode_ == Mode::replace) {
    if (platform::flush_to_disk(fd_) != 0) throw_errno(errno);
    // Closed before the rename: Windows renames no file that is open, and a late error of
    // the close must stop the replace.
    close_checked(fd_);
    const platform::SignalBlock block;
    std::error_code ec;
    fs::rename(temp_, target_, ec);
    if (ec) {
      // A sticky folder, a name that is a mount point: write the old file in place.
      const bool refused =
          ec == std::errc::operation_not_permitted || ec == std::errc::permission_denied ||
          ec == std::errc::device_or_resource_busy || ec == std::errc::cross_device_link;
      if (!refused || !id_) throw std::system_error(ec);  // the destructor removes the file
      mode_ = Mode::in_place;
      fd_ = platform::open_for_reading(temp_);
      if (fd_ < 0) throw_errno(errno);
    } else {
      free_temp_slot(temp_slot_);
      temp_.clear();
    }
  }
  if (mode_ == Mode::in_place) copy_in_place();
  if (fd_ >= 0) close_checked(fd_);
  discard();  // the temporary file that kept the bytes, if any
}

}  // namespace varrowby
