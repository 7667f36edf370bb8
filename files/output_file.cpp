// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/output_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include "files/io.h"
#include "files/platform.h"

namespace varrowby {
namespace {

namespace fs = std::filesystem;
using platform::Char;
using platform::FileInfo;
using platform::identity;

[[noreturn]] void fail(int error, OutputError::Kind kind = OutputError::Kind::output,
                       std::string place = {}) {
  throw OutputError(kind, std::error_code(error ? error : EIO, std::generic_category()),
                    std::move(place));
}

[[noreturn]] void fail_not_regular() { fail(EINVAL, OutputError::Kind::not_a_regular_file); }

// Returns the name that leads to the file `id` opened as `path`, or nothing by now.
// That is `path` itself, or the name behind it when it is a symbolic link.
std::optional<fs::path> name_of(const fs::path& path, const std::optional<FileId>& id) {
  FileInfo info;
  if (!id || platform::stat_name(path, info) != 0) return std::nullopt;
  if (info.kind != FileInfo::Kind::link) {
    if (identity(info) == id) return path;
    return std::nullopt;
  }
  const std::optional<fs::path> behind = platform::resolve(path);
  if (!behind || platform::stat_name(*behind, info) != 0 || info.kind != FileInfo::Kind::regular ||
      identity(info) != id) {
    return std::nullopt;
  }
  return behind;
}

// Returns a temporary file's name in `directory` for the output `name`: ".NAME.varrowby-XXXXXX".
// NAME is cut short so that any file system takes the whole.
fs::path temp_name(const fs::path& directory, const fs::path& name, unsigned long long& seed) {
  constexpr std::size_t kKeep = 100;
  fs::path::string_type kept = name.native();
  if (kept.size() > kKeep) {
    std::size_t cut = kKeep;
    // Cut between characters, not inside one (UTF-8 continuation bytes, low surrogates).
    const auto inside = [](auto c) {
      const auto u = static_cast<unsigned long>(c);
      return sizeof(c) == 1 ? (u & 0xC0) == 0x80 : (u >= 0xDC00 && u <= 0xDFFF);
    };
    while (cut > 0 && inside(kept[cut])) --cut;
    kept.resize(cut);
  }
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  fs::path::string_type temp;
  temp.push_back(static_cast<Char>('.'));
  temp += kept;
  for (const char c : std::string_view(".varrowby-")) temp.push_back(static_cast<Char>(c));
  for (int i = 0; i < 6; ++i) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    temp.push_back(static_cast<Char>(kLetters[seed % 62]));
  }
  return directory / temp;
}

unsigned long long new_seed() {
  static std::atomic<unsigned long long> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  const unsigned long long seed = static_cast<unsigned long long>(now) ^
                                  (++counter * 0x9E3779B97F4A7C15ull) ^
                                  (std::uint64_t{std::random_device{}()} << 32);
  return seed | 1;  // the generator never leaves zero
}

// Creates a temporary file for the output `name` in `directory`, its name registered in
// `cleanup` before it exists. Returns its descriptor, or -1 with errno set.
int create_temp(const fs::path& directory, const fs::path& name, bool copy, CleanupName& cleanup) {
  unsigned long long seed = new_seed();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path temp = temp_name(directory, name, seed);
    const SignalDeferral defer;
    cleanup.set(temp);
    const int fd = platform::create_new(temp, copy);
    if (fd >= 0) return fd;
    const int error = errno;
    cleanup.release();  // the name may be another writer's
    errno = error;
    if (error != EEXIST) return -1;
  }
  return -1;
}

// Closes `fd` and forgets it. A failed close is a failure: a network file system may
// report a write's failure only there.
int close_checked(int& fd) {
  const int closing = std::exchange(fd, -1);
  return platform::close_fd(closing) == 0 || errno == EINTR ? 0 : -1;
}

}  // namespace

std::string_view to_string(OutputReason reason) {
  switch (reason) {
    case OutputReason::standard_output:
      return "standard_output";
    case OutputReason::named_descriptor:
      return "named_descriptor";
    case OutputReason::not_a_regular_file:
      return "not_a_regular_file";
    case OutputReason::replaceable:
      return "replaceable";
    case OutputReason::hard_link:
      return "hard_link";
    case OutputReason::mount_point:
      return "mount_point";
    case OutputReason::name_leads_elsewhere:
      return "name_leads_elsewhere";
    case OutputReason::directory_takes_no_file:
      return "directory_takes_no_file";
    case OutputReason::identity_not_carried:
      return "identity_not_carried";
  }
  return "?";
}

OutputError::OutputError(Kind kind, std::error_code code, std::string place)
    : std::system_error(code), kind_(kind), place_(std::move(place)) {}

OutputFile::OutputFile(std::string_view path_text, OutputTarget target) {
  const bool regular_only = target == OutputTarget::regular_file;
  if (names_no_file(path_text)) fail(ENOENT);
  const fs::path path = path_from_utf8(path_text);
  if (const int fd = platform::descriptor_named(path); fd >= 0) {
    if (!platform::is_open(fd)) fail(EBADF);
    if (FileInfo info; regular_only &&
                       (platform::stat_fd(fd, info) != 0 || info.kind != FileInfo::Kind::regular)) {
      fail_not_regular();
    }
    mode_ = OutputMode::descriptor;
    reason_ = OutputReason::named_descriptor;
    fd_ = fd;
    return;
  }
  try {
    // Opened as the shell opens it, so that the system judges the name: a new name is
    // made and registered at once; a FIFO without a reader is then waited for.
    {
      const SignalDeferral defer;
      fd_ = platform::create_new(path, false);
      if (fd_ >= 0) {
        created_ = true;
        FileInfo info;
        made_.set(path, platform::stat_fd(fd_, info) == 0 ? identity(info) : std::nullopt);
      } else if (errno == EEXIST) {
        fd_ = platform::open_output(path, false, created_);
      }
    }
    if (fd_ < 0 && (errno == ENXIO || errno == EAGAIN)) {
      // A FIFO without a reader, which a regular file never is.
      if (regular_only) fail_not_regular();
      fd_ = platform::open_output(path, true, created_);
    }
    if (fd_ < 0) fail(errno);
    owns_fd_ = true;
    prepare(path);
    if (regular_only && mode_ == OutputMode::direct) fail_not_regular();
  } catch (...) {
    discard();
    throw;
  }
}

OutputFile::OutputFile(StandardOutput) {
  platform::binary_mode(1);  // the line ends are already the platform's
  fd_ = 1;
}

OutputFile OutputFile::standard_output() { return OutputFile(StandardOutput{}); }

OutputPlan decide_output(const OutputFacts& facts) {
  if (!facts.regular) return {OutputMode::direct, OutputReason::not_a_regular_file};
  if (facts.links > 1) return {OutputMode::in_place, OutputReason::hard_link};
  if (facts.mount_point) return {OutputMode::in_place, OutputReason::mount_point};
  if (!facts.name_leads_to_it) return {OutputMode::in_place, OutputReason::name_leads_elsewhere};
  if (facts.directory_keeps_names) {
    return {OutputMode::in_place, OutputReason::directory_takes_no_file};
  }
  return {OutputMode::replace, OutputReason::replaceable};
}

// Decides how the file opened as `path` is written, from what its descriptor and its
// directory are, and makes the temporary file that the mode needs.
void OutputFile::prepare(const fs::path& path) {
  FileInfo info;
  if (platform::stat_fd(fd_, info) != 0) fail(errno);
  id_ = identity(info);
  const std::optional<fs::path> name = name_of(path, id_);
  if (created_ && made_.empty() && name) {
    // Made through a link that led nowhere: the name to remove is the one behind it.
    const SignalDeferral defer;
    made_.set(*name, id_);
  }
  const bool regular = info.kind == FileInfo::Kind::regular;
  if (regular) old_size_ = created_ ? 0 : info.size;
  OutputFacts facts;
  facts.regular = regular;
  facts.links = info.links;
  facts.mount_point = info.mount_root;
  facts.name_leads_to_it = name.has_value();
  if (regular && name) {
    const fs::path parent = name->parent_path();
    facts.directory_keeps_names = platform::directory_keeps_names(parent.empty() ? "." : parent);
  }
  const OutputPlan plan = decide_output(facts);
  mode_ = plan.mode;
  reason_ = plan.reason;
  if (mode_ == OutputMode::replace) {
    prepare_replace(*name, path, info);
  } else if (mode_ == OutputMode::in_place) {
    write_in_place_instead(reason_, name.value_or(path), path);
  }
}

// Makes the temporary file beside `name`, which `path` leads to, that is renamed over it with
// the identity of the old file, described by `info`; writes in place where that cannot be.
void OutputFile::prepare_replace(const fs::path& name, const fs::path& path, const FileInfo& info) {
  if (!make_temp_beside(name)) {
    write_in_place_instead(OutputReason::directory_takes_no_file, name, path);
  } else if (FileInfo pinned; platform::stat_name(temp_.dir / name.filename(), pinned) != 0 ||
                              identity(pinned) != id_) {
    // The directory was swapped since the name was looked at: nothing is renamed into
    // whatever it leads to now. The temporary file keeps the bytes until they are copied.
    write_in_place_instead(OutputReason::name_leads_elsewhere, name, path);
  } else if (!created_ && !platform::take_identity(temp_.fd, fd_, info)) {
    write_in_place_instead(OutputReason::identity_not_carried, name, path);
  } else {
    // Reached through the directory as it was opened, however its name changes meanwhile.
    target_ = temp_.dir / name.filename();
  }
}

// Writes the output opened as `path` in place for `reason`: the bytes wait in a temporary
// file beside `target` (kept when there is one already), or in the temporary directory.
void OutputFile::write_in_place_instead(OutputReason reason, const fs::path& target,
                                        const fs::path& path) {
  mode_ = OutputMode::in_place;
  reason_ = reason;
  if (temp_.fd < 0 && !make_temp_beside(target)) make_temp_in_temp_dir(path);
}

// Makes the temporary file beside `target`. Returns false, with nothing made, when the
// directory takes no new file; throws for any other failure.
bool OutputFile::make_temp_beside(const fs::path& target) {
  temp_.shown_dir = target.parent_path();
  if (temp_.shown_dir.empty()) temp_.shown_dir = ".";
  if (temp_.dir_handle >= 0) platform::close_fd(std::exchange(temp_.dir_handle, -1));
  temp_.dir = platform::pin_directory(temp_.shown_dir, temp_.dir_handle);
  // A directory that keeps every name would keep the temporary file too.
  if (platform::directory_keeps_names(temp_.dir)) return false;
  // Until its mode is set, a copy of an existing file is private.
  temp_.fd = create_temp(temp_.dir, target.filename(), !created_, temp_.name);
  if (temp_.fd >= 0) return true;
  // ENOENT from a directory that is there: a file system of the kernel's (/proc, /sys).
  if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOENT) return false;
  fail(errno);
}

void OutputFile::make_temp_in_temp_dir(const fs::path& target) {
  const fs::path directory = platform::temp_directory();
  temp_.fd = create_temp(directory, target.filename(), true, temp_.name);
  if (temp_.fd < 0) fail(errno, OutputError::Kind::temp_directory, path_to_utf8(directory));
  temp_.in_temp_dir = true;
  temp_.shown_dir = directory;
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() noexcept {
  if (temp_.fd >= 0) platform::close_fd(temp_.fd);
  temp_.fd = -1;
  if (fd_ >= 0 && owns_fd_) platform::close_fd(fd_);
  fd_ = -1;
  temp_.name.remove();
  made_.remove();
  if (temp_.dir_handle >= 0) platform::close_fd(std::exchange(temp_.dir_handle, -1));
}

std::optional<FileId> OutputFile::written_over() const {
  if (mode_ == OutputMode::replace) return std::nullopt;
  if (mode_ == OutputMode::descriptor && fd_ >= 0) {
    FileInfo info;
    if (platform::stat_fd(fd_, info) != 0 || info.kind != FileInfo::Kind::regular) {
      return std::nullopt;
    }
    return identity(info);
  }
  return id_;
}

void OutputFile::write(std::string_view bytes) {
  const bool kept = mode_ == OutputMode::replace || mode_ == OutputMode::in_place;
  bool failed = false;
  io::write_all(kept ? temp_.fd : fd_, bytes, failed);
  if (failed) {
    const int error = errno;
    // A closed pipe or the file-size limit ends the process by its signal, as it would
    // without the signal held back.
    end_by_write_signal(error);
    if (temp_.in_temp_dir)
      fail(error, OutputError::Kind::temp_directory, path_to_utf8(temp_.shown_dir));
    fail(error);
  }
  length_ += bytes.size();
}

bool OutputFile::lock(std::chrono::milliseconds patience) {
  if (mode_ != OutputMode::in_place || locked_) return true;
  const auto until = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (platform::try_lock_file(fd_) == 0) {
      locked_ = true;
      return true;
    }
    // A file system without locks (some network ones) has nothing to wait for.
    if (errno != EWOULDBLOCK && errno != EAGAIN) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void OutputFile::wait_for_lock() {
  if (mode_ != OutputMode::in_place || locked_) return;
  // A file system without locks (some network ones) has none to take; any other failure
  // stops the copy before it begins.
  if (platform::lock_file(fd_) != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL) {
    fail(errno);
  }
  locked_ = true;
}

bool OutputFile::commit_if_unchanged(std::string_view path, const FileStamp& read) {
  wait_for_lock();
  if (file_stamp(path) != read) return false;
  commit();
  return true;
}

void OutputFile::commit() {
  switch (mode_) {
    case OutputMode::descriptor:
      return;
    case OutputMode::direct:
      if (close_checked(fd_) != 0) fail(errno);
      made_.release();
      return;
    case OutputMode::replace: {
      if (platform::flush_to_disk(temp_.fd) != 0 || close_checked(temp_.fd) != 0) fail(errno);
      {
        const SignalDeferral defer;
        if (platform::replace_with(temp_.name.path(), target_, fd_, created_) == 0) {
          temp_.name.release();
          made_.release();
          if (fd_ >= 0) platform::close_fd(std::exchange(fd_, -1));
          return;
        }
      }
      // A directory that refuses the rename (append-only, a file system that keeps an open
      // file's name) may still let the file be written: copy the complete bytes over it.
      const int error = errno;
      const bool refused =
          error == EPERM || error == EACCES || error == EBUSY || error == EXDEV || error == ETXTBSY;
      if (!refused || fd_ < 0) fail(error);
      temp_.fd = platform::open_for_reading(temp_.name.path());
      if (temp_.fd < 0) fail(error);
      mode_ = OutputMode::in_place;
      copy_in_place();
      return;
    }
    case OutputMode::in_place:
      copy_in_place();
      return;
  }
}

// Copies the kept bytes over the file from its start and cuts it to their length.
// Once the first byte is written the copy runs under a SignalDeferral, and a failure
// keeps the complete new content in the temporary file.
void OutputFile::copy_in_place() {
  if (platform::flush_to_disk(temp_.fd) != 0) fail(errno);
  // A second writer of the same file waits for this one to finish. The lock is taken
  // once: on Windows a second request of the same handle would wait for itself.
  wait_for_lock();
  const SignalDeferral defer;
  if (platform::seek_to(temp_.fd, 0) != 0 || platform::seek_to(fd_, 0) != 0) fail(errno);
  bool touched = false;
  const auto copy = [&]() -> int {
    std::string block(std::size_t{1} << 20, '\0');
    std::uint64_t copied = 0;
    while (copied < length_) {
      const long long got = io::read_some(temp_.fd, block.data(), block.size());
      if (got < 0) return errno;
      if (got == 0) return EIO;  // the kept bytes are shorter than what was written
      bool failed = false;
      const std::size_t wrote =
          io::write_all(fd_, std::string_view(block.data(), static_cast<std::size_t>(got)), failed);
      if (wrote > 0) touched = true;
      if (failed) return errno;
      copied += static_cast<std::uint64_t>(got);
    }
    touched = true;
    if (platform::truncate_to(fd_, length_) != 0) {
      // What is no regular file to the system (a kernel file) may refuse to be cut and
      // still hold just what was written.
      const int error = errno;
      FileInfo info;
      if (platform::stat_fd(fd_, info) != 0 || info.size > length_) return error;
    }
    if (platform::flush_to_disk(fd_) != 0) return errno;
    return close_checked(fd_) == 0 ? 0 : errno;
  };
  const int error = copy();
  if (error == 0) {
    platform::close_fd(std::exchange(temp_.fd, -1));
    temp_.name.remove();
    made_.release();
    return;
  }
  if (!touched) fail(error);
  // The old content is partly overwritten: the temporary file keeps the only complete
  // copy, under its name, for the user.
  const std::string kept = path_to_utf8(temp_.shown_dir / temp_.name.path().filename());
  temp_.name.release();
  fail(error, OutputError::Kind::partly_written, kept);
}

}  // namespace varrowby
