// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The Linux side of files/platform.h: it needs Linux (statx, FS_IOC_GETFLAGS, /proc/self/fd).

#include <fcntl.h>
#include <linux/fs.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "files/platform.h"

namespace varrowby::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxIo = std::size_t{1} << 30;

// The f_type of overlayfs (OVERLAYFS_SUPER_MAGIC of linux/magic.h).
constexpr decltype(statfs::f_type) kOverlayMagic = 0x794c7630;

void fill(const struct stat& st, FileInfo& info) {
  info.kind = S_ISREG(st.st_mode)   ? FileInfo::Kind::regular
              : S_ISDIR(st.st_mode) ? FileInfo::Kind::directory
              : S_ISLNK(st.st_mode) ? FileInfo::Kind::link
                                    : FileInfo::Kind::other;
  info.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  info.device = static_cast<std::uint64_t>(st.st_dev);
  info.inode = static_cast<std::uint64_t>(st.st_ino);
  info.links = static_cast<std::uint64_t>(st.st_nlink);
  info.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 +
                     static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  info.owner = st.st_uid;
  info.group = st.st_gid;
  info.mode = st.st_mode & 07777;
}

// Returns true when `fd` is the root of a mount: a file bind-mounted on its name cannot
// be renamed over.
bool is_mount_root([[maybe_unused]] int fd) {
#if defined(STATX_ATTR_MOUNT_ROOT)
  struct statx stx {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &stx) != 0) return false;
  return (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#else
  return false;
#endif
}

// Returns the names of the extended attributes of `fd`, or false when they cannot be
// listed; a file system without them gives none.
bool attribute_names(int fd, std::vector<std::string>& names) {
  std::vector<char> list;
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    list.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(fd, list.data(), list.size());
    if (got >= 0) {
      list.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return false;  // ERANGE: the list grew meanwhile
  }
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t length = ::strnlen(list.data() + at, list.size() - at);
    names.emplace_back(list.data() + at, length);
    at += length + 1;
  }
  return true;
}

// Gives `fd` the extended attributes (access control list included) of `from`, and no other.
// Returns false when one cannot be copied or removed.
bool copy_attributes(int from, int fd) {
  std::vector<std::string> wanted, present;
  if (!attribute_names(from, wanted) || !attribute_names(fd, present)) return false;
  for (const std::string& name : present) {
    if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) continue;
    if (::fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA) return false;
  }
  std::vector<char> value;
  for (const std::string& name : wanted) {
    ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size));
    size = ::fgetxattr(from, name.c_str(), value.data(), value.size());
    if (size < 0) return false;
    if (::fsetxattr(fd, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) != 0) {
      return false;
    }
  }
  return true;
}

// Returns the number `text` spells in decimal, or -1.
int descriptor_number(std::string_view text) {
  if (text.empty() || text.size() > 9) return -1;
  int fd = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    fd = fd * 10 + (c - '0');
  }
  return fd;
}

// Returns true when the resolved `directory` is /proc/PID/fd or /proc/PID/task/TID/fd.
// /dev/fd, /proc/self/fd and /proc/thread-self/fd lead there.
bool is_own_descriptor_directory(const fs::path& directory) {
  const std::string own = "/proc/" + std::to_string(::getpid());
  const std::string text = directory.string();
  if (text == own + "/fd") return true;
  const std::string task = own + "/task/";
  if (text.compare(0, task.size(), task) != 0) return false;
  const std::string_view rest = std::string_view(text).substr(task.size());
  const std::size_t slash = rest.find('/');
  return slash != std::string_view::npos && descriptor_number(rest.substr(0, slash)) >= 0 &&
         rest.substr(slash) == "/fd";
}

// The signals that end a process from outside, which the end handling takes: not the
// faults that a thread raises itself (SEGV, BUS, ILL, FPE, TRAP, SYS, ABRT).
std::vector<int> ending_signals() {
  std::vector<int> list = {SIGALRM, SIGHUP,  SIGINT,  SIGPIPE,   SIGPROF, SIGQUIT,
                           SIGTERM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGXCPU, SIGXFSZ};
#ifdef SIGPOLL
  list.push_back(SIGPOLL);
#endif
#ifdef SIGPWR
  list.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
  list.push_back(SIGSTKFLT);
#endif
#ifdef SIGRTMIN
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) list.push_back(s);
#endif
  return list;
}

// Ends the process by `signal_number` with its default action. The signal is taken or
// pending in this thread only, where it is held back.
[[noreturn]] void die_of(int signal_number) {
  ::signal(signal_number, SIG_DFL);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  // A pending signal (a write's SIGPIPE) ends the process as it is let through; a taken
  // one is sent again.
  sigset_t pending;
  sigemptyset(&pending);
  ::sigpending(&pending);
  if (sigismember(&pending, signal_number) != 1) ::pthread_kill(::pthread_self(), signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  ::_exit(128 + signal_number);  // not reached
}

}  // namespace

int stat_path(const fs::path& path, FileInfo& info) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  fill(st, info);
  return 0;
}

int stat_name(const fs::path& path, FileInfo& info) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return -1;
  fill(st, info);
  return 0;
}

int stat_fd(int fd, FileInfo& info) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  fill(st, info);
  info.mount_root = is_mount_root(fd);
  struct statfs fs_info {};
  info.layered = ::fstatfs(fd, &fs_info) == 0 && fs_info.f_type == kOverlayMagic;
  return 0;
}

std::optional<fs::path> resolve(const fs::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  fs::path result(resolved);
  std::free(resolved);
  return result;
}

bool directory_keeps_names(const fs::path& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  ::close(fd);
  return known && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

fs::path pin_directory(const fs::path& directory, int& handle) {
  handle = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return directory;
  const fs::path pinned = "/proc/self/fd/" + std::to_string(handle);
  struct stat by_handle {
  }, by_path{};
  // Without /proc the directory's own path must do.
  if (::fstat(handle, &by_handle) != 0 || ::stat(pinned.c_str(), &by_path) != 0 ||
      by_handle.st_ino != by_path.st_ino || by_handle.st_dev != by_path.st_dev) {
    ::close(handle);
    handle = -1;
    return directory;
  }
  return pinned;
}

namespace {

// Returns the process's descriptor that `path` itself names, its directory resolved, or -1.
int descriptor_of_name(const fs::path& path) {
  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return -1;
  fs::path directory = path.parent_path();
  if (directory.empty()) directory = ".";
  const std::optional<fs::path> real = resolve(directory);
  if (!real) return -1;
  if (*real == "/dev") {
    if (name == "stdin") return 0;
    if (name == "stdout") return 1;
    if (name == "stderr") return 2;
    return -1;
  }
  return is_own_descriptor_directory(*real) ? descriptor_number(name.string()) : -1;
}

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

}  // namespace

int descriptor_named(const fs::path& path) {
  fs::path name = path;
  // A link is followed one step at a time, for the name it leads to may be a descriptor's
  // (/dev/stdout), which the whole resolved path no longer shows.
  for (int step = 0; step <= kMaxLinks; ++step) {
    if (const int fd = descriptor_of_name(name); fd >= 0) return fd;
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return -1;
    std::error_code error;
    const fs::path target = fs::read_symlink(name, error);
    if (error) return -1;
    name = target.is_absolute() ? target : name.parent_path() / target;
  }
  return -1;
}

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int open_for_reading(const fs::path& path) {
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

void read_blocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); }

int open_output(const fs::path& path, bool wait, bool& created) {
  struct stat before {};
  const bool missing = ::stat(path.c_str(), &before) != 0 && errno == ENOENT;
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | (wait ? 0 : O_NONBLOCK), 0666);
  if (fd < 0) return fd;
  if (!wait) read_blocking(fd);
  // Only a name that led nowhere can have been made by this open (through a link that
  // led nowhere, or after another process removed it): then it is new, empty and ours.
  struct stat now {};
  created = missing && ::fstat(fd, &now) == 0 && S_ISREG(now.st_mode) && now.st_size == 0 &&
            now.st_uid == ::geteuid();
  return fd;
}

int create_new(const fs::path& path, bool copy) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, copy ? 0600 : 0666);
}

fs::path temp_directory() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? fs::path(dir) : fs::path("/tmp");
}

long long write_some(int fd, const char* data, std::size_t length) {
  return ::write(fd, data, length < kMaxIo ? length : kMaxIo);
}

long long read_some(int fd, char* into, std::size_t length) {
  return ::read(fd, into, length < kMaxIo ? length : kMaxIo);
}

int seek_to(int fd, std::uint64_t offset) {
  return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? -1 : 0;
}

int truncate_to(int fd, std::uint64_t length) {
  return ::ftruncate(fd, static_cast<off_t>(length));
}

int flush_to_disk(int fd) {
  if (::fsync(fd) == 0) return 0;
  // EINVAL: a file that cannot be flushed, such as a kernel file.
  return errno == EINVAL || errno == EROFS ? 0 : -1;
}

int close_fd(int fd) { return ::close(fd); }

int remove_name(const fs::path& path) { return ::unlink(path.c_str()); }

int remove_directory(const fs::path& path) {
  std::error_code error;
  if (fs::remove_all(path, error) == static_cast<std::uintmax_t>(-1) || error) {
    errno = error.value() ? error.value() : EIO;
    return -1;
  }
  return 0;
}

void binary_mode(int) {}

std::size_t allow_most_open_files() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < limit.rlim_max) {
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    // Refused (an unlimited hard limit above the kernel's own), the limit stays as it was.
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) limit.rlim_cur = before;
  }
  return limit.rlim_cur == RLIM_INFINITY ? std::size_t{1} << 20
                                         : static_cast<std::size_t>(limit.rlim_cur);
}

int lock_file(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return -1;
  }
  return 0;
}

int try_lock_file(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return -1;
  }
  return 0;
}

bool take_identity(int fd, int old_fd, const FileInfo& old) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return false;
  // Each on its own: a writer who may not give the file away may still keep its group.
  // Owner and group come before the mode, whose bits a change of owner may clear.
  if (now.st_uid != old.owner && ::fchown(fd, old.owner, static_cast<gid_t>(-1)) != 0) {
    return false;
  }
  if (now.st_gid != old.group && ::fchown(fd, static_cast<uid_t>(-1), old.group) != 0) {
    return false;
  }
  // The attributes first: the access control list sets the group bits, which the mode
  // then gives their final value, as the old file has them.
  if (!copy_attributes(old_fd, fd)) return false;
  return ::fchmod(fd, old.mode & 0777) == 0;
}

int replace_with(const fs::path& temp, const fs::path& target, int&, bool) {
  return ::rename(temp.c_str(), target.c_str());
}

void open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // O_PATH: every read and write fails with EBADF, as on the closed descriptor. Without
    // it, as gnulib's stdopen: input open for writing, outputs for reading.
    int opened = ::open("/dev/null", O_PATH);
    if (opened < 0) opened = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

namespace {

// What the thread that takes the signals waits for and calls.
struct EndHandling {
  sigset_t set;
  void (*on_end)();
};

void* take_signals(void* argument) {
  const auto* handling = static_cast<const EndHandling*>(argument);
  for (;;) {
    int signal_number = 0;
    if (::sigwait(&handling->set, &signal_number) != 0) continue;
    handling->on_end();
    die_of(signal_number);
  }
}

}  // namespace

int start_end_handling(void (*on_end)()) {
  // Started once, and never ends: its state lives as long as the process.
  static EndHandling handling;
  sigset_t& set = handling.set;
  handling.on_end = on_end;
  sigemptyset(&set);
  for (const int signal_number : ending_signals()) {
    struct sigaction old {};
    if (::sigaction(signal_number, nullptr, &old) != 0) continue;
    // A signal the program ignores or handles itself stays as it is.
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
    sigaddset(&set, signal_number);
  }
  // Held back here, and so in every thread started from now on.
  sigset_t old_mask;
  if (::pthread_sigmask(SIG_BLOCK, &set, &old_mask) != 0) return 0;
  // A small stack: the thread only waits and removes names, and a process short of
  // address space may still start it.
  pthread_attr_t attributes;
  pthread_t thread;
  int error = ::pthread_attr_init(&attributes);
  if (error == 0) {
    // Where the system refuses this size, the thread has the default stack.
    static_cast<void>(::pthread_attr_setstacksize(&attributes, std::size_t{256} << 10));
    error = ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (error == 0) error = ::pthread_create(&thread, &attributes, take_signals, &handling);
    ::pthread_attr_destroy(&attributes);
  }
  if (error == 0) return 0;
  // Nobody would take the signals: let them act as they did.
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  errno = error;
  return -1;
}

void end_by_pending_signal(int error, void (*on_end)()) {
  const int signal_number = error == EPIPE ? SIGPIPE : error == EFBIG ? SIGXFSZ : 0;
  if (signal_number == 0) return;
  sigset_t pending;
  sigemptyset(&pending);
  if (::sigpending(&pending) != 0 || sigismember(&pending, signal_number) != 1) return;
  on_end();
  die_of(signal_number);
}

}  // namespace varrowby::platform
