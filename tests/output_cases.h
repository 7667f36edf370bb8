// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Output names that the converter and the window must treat alike. A front end writes
// kOutputLines to the name a case prepares; the case then checks what became of it.

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#endif

#include "tests/test_files.h"

namespace varrowby::output_cases {

namespace fs = std::filesystem;

// What both front ends write: the lines of tests/fixtures/single_byte_page.html.
inline const std::string kOutputLines = test::eol(test::fixture_lines("single_byte_page"));

// A user other than the one running the tests, who writes the output of a case.
struct User {
  unsigned uid = 0, gid = 0;
  std::vector<unsigned> groups;  // supplementary groups
};

struct Prepared {
  std::string name;          // the output name to give the front end
  std::string skip_reason;   // not empty: the case cannot run here
  std::string error;         // the system's text the front end reports; empty: success
  std::optional<User> user;  // who writes: the test's own user when not set
  std::string reason;        // how the output is written (OutputReason), when it matters

  Prepared because(std::string how) && {
    reason = std::move(how);
    return std::move(*this);
  }
};

inline Prepared write_to(const fs::path& name, std::string error = "") {
  return {name.string(), "", std::move(error), std::nullopt, ""};
}
inline Prepared skip(std::string reason) { return {"", std::move(reason), "", std::nullopt, ""}; }

// Users and a group of numbers no system gives out, so nothing else owns their files.
inline const User kNobody{65534, 65534, {}};
inline const User kAlice{64000, 64000, {64100}};
inline const User kBob{64001, 64001, {64100}};
inline constexpr unsigned kTeam = 64100;

struct Case {
  std::string title;
  // Prepares the case in the empty folder `dir`.
  std::function<Prepared(const fs::path& dir)> prepare;
  // Returns what is wrong after the write, or "" when all is as it should be.
  std::function<std::string(const fs::path& dir)> check;
  // The output is a device or a FIFO, which the window's Save refuses (regular files only).
  bool stream = false;
};

inline void put(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Returns "" when `actual` equals `expected`, else a description of both.
inline std::string expect(const std::string& what, const std::string& actual,
                          const std::string& expected) {
  return actual == expected ? "" : what + " is '" + actual + "', not '" + expected + "'";
}

// Returns the names of temporary files left anywhere under `dir`.
inline std::string leftovers(const fs::path& dir) {
  std::string found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.path().filename().string().find(".varrowby-") != std::string::npos) {
      found += entry.path().string() + " ";
    }
  }
  return found.empty() ? "" : "left behind: " + found;
}

#ifdef _WIN32
inline bool is_root() { return false; }
#else
inline bool is_root() { return ::geteuid() == 0; }

inline std::string mode_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  std::ostringstream text;
  text << std::oct << (st.st_mode & 07777);
  return text.str();
}

// Returns "UID:GID" of `path`.
inline std::string owner_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid);
}

inline std::uint64_t inode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Returns `prepared`, written by `user`: switching users needs root.
inline Prepared as(const User& user, Prepared prepared) {
  if (!is_root()) return skip("writing as another user needs root");
  prepared.user = user;
  return prepared;
}

// Runs `work` in a child process that takes on `user` and returns what `work` returned, or
// nothing when the child could not become the user or failed.
inline std::optional<std::string> in_child_as(const User& user,
                                              const std::function<std::string()>& work) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    const std::vector<gid_t> groups(user.groups.begin(), user.groups.end());
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(user.gid) != 0 ||
        ::setuid(user.uid) != 0) {
      ::_exit(2);
    }
    const std::string result = work();
    const bool sent =
        ::write(pipe_fds[1], result.data(), result.size()) == static_cast<ssize_t>(result.size());
    ::_exit(sent ? 0 : 3);
  }
  ::close(pipe_fds[1]);
  std::string result;
  char block[4096];
  for (ssize_t got; (got = ::read(pipe_fds[0], block, sizeof block)) > 0;) {
    result.append(block, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return result;
}

// For the cases run once by root and once by the file's owner: with an owner, opens the
// folder to everyone and gives `file` to that owner.
inline void give_to(const std::optional<User>& owner, const fs::path& file) {
  if (!owner) return;
  fs::permissions(file.parent_path(), fs::perms(0777));
  ::chown(file.c_str(), owner->uid, owner->gid);
}

// Returns the write of `file`, by `writer` when there is one.
inline Prepared write_by(const std::optional<User>& writer, const fs::path& file,
                         std::string error = "") {
  return writer ? as(*writer, write_to(file, error)) : write_to(file, error);
}

// Returns the value of the extended attribute `name` of `path`, "missing" when it has none.
inline std::string attribute(const fs::path& path, const char* name) {
  std::string value(4096, '\0');
  const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
  if (size < 0) return "missing";
  value.resize(static_cast<std::size_t>(size));
  return value;
}

// An access control list in the form the kernel keeps it in system.posix_acl_access:
// the file's owner and group may read and write, the group has no rights, and the user
// nobody may read and write through the mask.
inline std::string acl_giving_nobody_rw() {
  std::string acl;
  const auto u32 = [&acl](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) acl.push_back(static_cast<char>(v >> (8 * i)));
  };
  const auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    acl.push_back(static_cast<char>(tag));
    acl.push_back(static_cast<char>(tag >> 8));
    acl.push_back(static_cast<char>(perm));
    acl.push_back(static_cast<char>(perm >> 8));
    u32(id);
  };
  constexpr std::uint32_t kNoId = 0xFFFFFFFF;
  u32(2);                 // the format's version
  entry(0x01, 6, kNoId);  // owner: rw
  entry(0x02, 6, 65534);  // user nobody: rw
  entry(0x04, 0, kNoId);  // owning group: none
  entry(0x10, 6, kNoId);  // mask: rw
  entry(0x20, 4, kNoId);  // others: r
  return acl;
}

// Sets the kernel's protections in sticky folders that everyone may write
// (fs.protected_symlinks, fs.protected_regular, fs.protected_fifos) to at least 1, the
// default of Debian and Ubuntu, and leaves them so. Returns why it cannot, or "".
inline std::string protect_sticky_folders() {
  if (!is_root()) return "setting fs.protected_* needs root";
  for (const std::string name : {"protected_symlinks", "protected_regular", "protected_fifos"}) {
    const fs::path setting = fs::path("/proc/sys/fs") / name;
    if (test::read_file(setting) == "0\n") std::ofstream(setting) << "1\n";
    if (test::read_file(setting) == "0\n" || test::read_file(setting).empty()) {
      return "the kernel keeps fs." + name + " at 0 here (a container?)";
    }
  }
  return "";
}

// Makes `dir`/sticky, a folder of root's that everyone may write, sticky like /tmp.
inline fs::path sticky_folder(const fs::path& dir) {
  fs::permissions(dir, fs::perms(0755));
  fs::create_directory(dir / "sticky");
  ::chmod((dir / "sticky").c_str(), 01777);
  return dir / "sticky";
}

// Sets the file system's flags of the folder `folder` (FS_APPEND_FL, or 0 for none);
// returns why it cannot, or "".
inline std::string set_folder_flags(const fs::path& folder, int flags) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  const bool set = fd >= 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  const int error = errno;
  if (fd >= 0) ::close(fd);
  return set ? "" : std::string("the folder takes no flags here: ") + std::strerror(error);
}

// Puts `value` as the attribute `name` on `path`; returns why it cannot, or "".
inline std::string set_attribute(const fs::path& path, const char* name, const std::string& value) {
  if (::setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0) return "";
  return std::string("the file system takes no ") + name + ": " + std::strerror(errno);
}
#endif

// Every case; the ones that need a POSIX system or root say so when they cannot run.
inline std::vector<Case> all() {
  std::vector<Case> cases;
  const auto lines = [](const fs::path& path) {
    return expect(path.filename().string(), test::read_file(path), kOutputLines);
  };
  cases.push_back(
      {"a new file",
       [](const fs::path& dir) { return write_to(dir / "new.srvid").because("replaceable"); },
       [=](const fs::path& dir) { return lines(dir / "new.srvid"); }});
  cases.push_back({"a folder",
                   [](const fs::path& dir) {
                     fs::create_directory(dir / "folder");
                     return write_to(dir / "folder", "Is a directory");
                   },
                   [](const fs::path& dir) {
                     return fs::is_empty(dir / "folder") ? "" : "the folder was written into";
                   }});
#ifndef _WIN32
  // Names up to what the file system takes work, whatever the temporary suffix (a suffix
  // of its own, so that the window's Save takes the name as it is).
  cases.push_back(
      {"a name of 255 bytes",
       [](const fs::path& dir) {
         return write_to(dir / (std::string(249, 'n') + ".srvid")).because("replaceable");
       },
       [=](const fs::path& dir) { return lines(dir / (std::string(249, 'n') + ".srvid")); }});
  cases.push_back({"a symbolic link to a file",
                   [](const fs::path& dir) {
                     put(dir / "real.srvid", "old\n");
                     fs::create_symlink("real.srvid", dir / "link.srvid");
                     return write_to(dir / "link.srvid").because("replaceable");
                   },
                   [=](const fs::path& dir) {
                     if (!fs::is_symlink(dir / "link.srvid")) return std::string("no more a link");
                     return expect("the link", fs::read_symlink(dir / "link.srvid").string(),
                                   "real.srvid") +
                            lines(dir / "real.srvid");
                   }});
  cases.push_back({"a dangling symbolic link",
                   [](const fs::path& dir) {
                     fs::create_directory(dir / "sub");
                     fs::create_symlink("sub/made.srvid", dir / "link.srvid");
                     return write_to(dir / "link.srvid").because("replaceable");
                   },
                   [=](const fs::path& dir) {
                     if (!fs::is_symlink(dir / "link.srvid")) return std::string("no more a link");
                     return lines(dir / "sub" / "made.srvid");
                   }});
  cases.push_back({"a character device",
                   [](const fs::path& dir) {
                     // The kernel's null device under a name of the test's own.
                     if (::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                       return skip("making a device node needs root");
                     }
                     return write_to(dir / "null").because("not_a_regular_file");
                   },
                   [](const fs::path& dir) {
                     return fs::is_character_file(dir / "null") ? "" : "no more a device";
                   },
                   true});
  auto fifo_read = std::make_shared<std::string>();
  auto reader = std::make_shared<std::thread>();
  cases.push_back({"a FIFO with a reader",
                   [=](const fs::path& dir) {
                     const fs::path fifo = dir / "fifo";
                     ::mkfifo(fifo.c_str(), 0600);
                     *reader =
                         std::thread([fifo, fifo_read] { *fifo_read = test::read_file(fifo); });
                     return write_to(fifo).because("not_a_regular_file");
                   },
                   [=](const fs::path& dir) {
                     reader->join();
                     if (!fs::is_fifo(dir / "fifo")) return std::string("no more a FIFO");
                     return expect("what the reader got", *fifo_read, kOutputLines);
                   },
                   true});
  // Root may write any file; everyone else is refused a read-only one.
  cases.push_back({"a read-only file",
                   [](const fs::path& dir) {
                     put(dir / "read-only.srvid", "old\n");
                     fs::permissions(dir / "read-only.srvid", fs::perms(0444));
                     return write_to(dir / "read-only.srvid", is_root() ? "" : "Permission denied");
                   },
                   [](const fs::path& dir) {
                     return expect("the file", test::read_file(dir / "read-only.srvid"),
                                   is_root() ? kOutputLines : "old\n") +
                            expect("the mode", mode_of(dir / "read-only.srvid"), "444");
                   }});
  cases.push_back({"a file with setuid and setgid bits",
                   [](const fs::path& dir) {
                     put(dir / "setuid.srvid", "old\n");
                     ::chmod((dir / "setuid.srvid").c_str(), 06755);
                     return write_to(dir / "setuid.srvid").because("replaceable");
                   },
                   [=](const fs::path& dir) {
                     return lines(dir / "setuid.srvid") +
                            expect("the mode", mode_of(dir / "setuid.srvid"), "755");
                   }});
  cases.push_back({"a file of another user",
                   [](const fs::path& dir) {
                     if (!is_root()) return skip("giving a file away needs root");
                     put(dir / "theirs.srvid", "old\n");
                     if (::chown((dir / "theirs.srvid").c_str(), 65534, 65534) != 0 ||
                         ::chmod((dir / "theirs.srvid").c_str(), 0640) != 0) {
                       return skip("chown failed");
                     }
                     return write_to(dir / "theirs.srvid").because("replaceable");
                   },
                   [=](const fs::path& dir) {
                     struct stat st {};
                     ::stat((dir / "theirs.srvid").c_str(), &st);
                     return lines(dir / "theirs.srvid") +
                            expect("the owner",
                                   std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid),
                                   "65534:65534") +
                            expect("the mode", mode_of(dir / "theirs.srvid"), "640");
                   }});
  // Written in place when only the file is writable (root writes the folder anyway).
  cases.push_back({"a writable file in a read-only folder",
                   [](const fs::path& dir) {
                     fs::create_directory(dir / "locked");
                     put(dir / "locked" / "out.srvid", "an old and longer content\n");
                     fs::permissions(dir / "locked" / "out.srvid", fs::perms(0666));
                     fs::permissions(dir / "locked", fs::perms(0555));
                     // Root may write the folder anyway.
                     return write_to(dir / "locked" / "out.srvid")
                         .because(is_root() ? "replaceable" : "directory_takes_no_file");
                   },
                   [=](const fs::path& dir) {
                     const std::string wrong = lines(dir / "locked" / "out.srvid");
                     fs::permissions(dir / "locked", fs::perms(0755));
                     return wrong;
                   }});
  // A replaced file keeps its access control list: the group gains no rights through it.
  const auto acl_case = [=](const char* title, std::optional<User> user) {
    return Case{title,
                [=](const fs::path& dir) {
                  put(dir / "acl.srvid", "old\n");
                  give_to(user, dir / "acl.srvid");
                  const std::string why = set_attribute(
                      dir / "acl.srvid", "system.posix_acl_access", acl_giving_nobody_rw());
                  if (!why.empty()) return skip(why);
                  return write_by(user, dir / "acl.srvid").because("replaceable");
                },
                [=](const fs::path& dir) {
                  return lines(dir / "acl.srvid") +
                         expect("the access control list",
                                attribute(dir / "acl.srvid", "system.posix_acl_access"),
                                acl_giving_nobody_rw()) +
                         expect("the mode", mode_of(dir / "acl.srvid"), "664");
                }};
  };
  cases.push_back(acl_case("a file with an access control list", std::nullopt));
  cases.push_back(acl_case("a file with an access control list, by its owner", kBob));
  const auto attribute_case = [=](const char* title, std::optional<User> user) {
    return Case{title,
                [=](const fs::path& dir) {
                  put(dir / "noted.srvid", "old\n");
                  give_to(user, dir / "noted.srvid");
                  const std::string why = set_attribute(dir / "noted.srvid", "user.note", "kept");
                  if (!why.empty()) return skip(why);
                  return write_by(user, dir / "noted.srvid").because("replaceable");
                },
                [=](const fs::path& dir) {
                  return lines(dir / "noted.srvid") +
                         expect("user.note", attribute(dir / "noted.srvid", "user.note"), "kept");
                }};
  };
  cases.push_back(attribute_case("a file with an extended attribute", std::nullopt));
  cases.push_back(attribute_case("a file with an extended attribute, by its owner", kBob));
  // Both names of a hard link show the new lines: the file is written, not replaced.
  const auto linked_case = [=](const char* title, std::optional<User> user) {
    return Case{title,
                [=](const fs::path& dir) {
                  put(dir / "one.srvid", "an old and longer content\n");
                  fs::create_hard_link(dir / "one.srvid", dir / "two.srvid");
                  give_to(user, dir / "one.srvid");
                  return write_by(user, dir / "one.srvid").because("hard_link");
                },
                [=](const fs::path& dir) {
                  return lines(dir / "one.srvid") + lines(dir / "two.srvid") +
                         (inode_of(dir / "one.srvid") == inode_of(dir / "two.srvid")
                              ? ""
                              : "the names lead to two files");
                }};
  };
  cases.push_back(linked_case("a file with a second name", std::nullopt));
  cases.push_back(linked_case("a file with a second name, by its owner", kBob));
  // A member of a file's group may write it, and the file stays the owner's and the
  // group's; root keeps both too.
  const auto team_case = [=](const char* title, std::optional<User> writer) {
    return Case{title,
                [=](const fs::path& dir) {
                  if (!is_root()) return skip("giving a file away needs root");
                  fs::permissions(dir, fs::perms(0777));
                  put(dir / "shared.srvid", "old\n");
                  ::chown((dir / "shared.srvid").c_str(), kAlice.uid, kTeam);
                  ::chmod((dir / "shared.srvid").c_str(), 0664);
                  return write_by(writer, dir / "shared.srvid")
                      .because(writer ? "identity_not_carried" : "replaceable");
                },
                [=](const fs::path& dir) {
                  return lines(dir / "shared.srvid") +
                         expect("the owner", owner_of(dir / "shared.srvid"),
                                std::to_string(kAlice.uid) + ":" + std::to_string(kTeam)) +
                         expect("the mode", mode_of(dir / "shared.srvid"), "664");
                }};
  };
  cases.push_back(team_case("a file of a group the writer is in", kBob));
  cases.push_back(team_case("a file of a group, by root", std::nullopt));
  // The writer's own file whose group is another of the writer's groups keeps that group.
  cases.push_back({"a file of the writer in another of the writer's groups",
                   [](const fs::path& dir) {
                     if (!is_root()) return skip("giving a file away needs root");
                     fs::permissions(dir, fs::perms(0777));
                     put(dir / "mine.srvid", "old\n");
                     ::chown((dir / "mine.srvid").c_str(), kBob.uid, kTeam);
                     ::chmod((dir / "mine.srvid").c_str(), 0640);
                     return as(kBob, write_to(dir / "mine.srvid")).because("replaceable");
                   },
                   [=](const fs::path& dir) {
                     return lines(dir / "mine.srvid") +
                            expect("the owner", owner_of(dir / "mine.srvid"),
                                   std::to_string(kBob.uid) + ":" + std::to_string(kTeam)) +
                            expect("the mode", mode_of(dir / "mine.srvid"), "640");
                   }});
  // Like the system's temporary folder: anyone may write root's file there, nobody may
  // rename over it.
  cases.push_back(
      {"a file of root in a sticky folder",
       [](const fs::path& dir) {
         if (!is_root()) return skip("a file of root needs root");
         fs::create_directory(dir / "sticky");
         ::chmod((dir / "sticky").c_str(), 01777);
         put(dir / "sticky" / "out.srvid", "an old and longer content\n");
         ::chmod((dir / "sticky" / "out.srvid").c_str(), 0666);
         return as(kNobody, write_to(dir / "sticky" / "out.srvid")).because("identity_not_carried");
       },
       [=](const fs::path& dir) {
         return lines(dir / "sticky" / "out.srvid") +
                expect("the owner", owner_of(dir / "sticky" / "out.srvid"), "0:0");
       }});
  cases.push_back({"a writable file in a read-only folder, by another user",
                   [](const fs::path& dir) {
                     fs::create_directory(dir / "locked");
                     put(dir / "locked" / "out.srvid", "an old and longer content\n");
                     fs::permissions(dir / "locked" / "out.srvid", fs::perms(0666));
                     fs::permissions(dir / "locked", fs::perms(0555));
                     return as(kNobody, write_to(dir / "locked" / "out.srvid"))
                         .because("directory_takes_no_file");
                   },
                   [=](const fs::path& dir) {
                     const std::string wrong =
                         lines(dir / "locked" / "out.srvid") +
                         expect("the owner", owner_of(dir / "locked" / "out.srvid"), owner_of(dir));
                     fs::permissions(dir / "locked", fs::perms(0755));
                     return wrong;
                   }});
  // An open descriptor named as a file is written where it stands, as the shell does.
  auto standing = std::make_shared<int>(-1);
  cases.push_back(
      {"a descriptor named as /dev/fd/N",
       [=](const fs::path& dir) {
         put(dir / "log", "head\n");
         *standing = ::open((dir / "log").c_str(), O_WRONLY | O_APPEND);
         return write_to("/dev/fd/" + std::to_string(*standing)).because("named_descriptor");
       },
       [=](const fs::path& dir) {
         ::close(*standing);
         return expect("the file", test::read_file(dir / "log"), "head\n" + kOutputLines);
       }});
  // Spelled any way, a name that goes through the folders of the descriptors is the
  // descriptor, written where it stands.
  for (const std::string folder :
       {"/proc/self/fd/", "//dev/fd/", "/dev/./fd/", "/dev/../dev/fd/"}) {
    auto fd = std::make_shared<int>(-1);
    cases.push_back({"a descriptor named as " + folder + "N",
                     [=](const fs::path& dir) {
                       put(dir / "log", "head\n");
                       *fd = ::open((dir / "log").c_str(), O_WRONLY | O_APPEND);
                       return write_to(folder + std::to_string(*fd)).because("named_descriptor");
                     },
                     [=](const fs::path& dir) {
                       ::close(*fd);
                       return expect("the file", test::read_file(dir / "log"),
                                     "head\n" + kOutputLines);
                     }});
  }
  // A link, or a chain of links, that leads to a descriptor's name is that descriptor.
  for (const std::string folder : {"/dev/fd/", "/proc/self/fd/"}) {
    for (const bool chain : {false, true}) {
      auto fd = std::make_shared<int>(-1);
      cases.push_back(
          {std::string(chain ? "a chain of links" : "a link") + " to " + folder + "N",
           [=](const fs::path& dir) {
             put(dir / "log", "head\n");
             *fd = ::open((dir / "log").c_str(), O_WRONLY | O_APPEND);
             fs::create_symlink(folder + std::to_string(*fd), dir / "fd.lnk");
             if (chain) fs::create_symlink("fd.lnk", dir / "out.lnk");
             return write_to(dir / (chain ? "out.lnk" : "fd.lnk")).because("named_descriptor");
           },
           [=](const fs::path& dir) {
             ::close(*fd);
             return expect("the file", test::read_file(dir / "log"), "head\n" + kOutputLines);
           }});
    }
  }
  // A kernel file takes the bytes and cannot be cut to their length: no failure.
  cases.push_back({"a kernel file",
                   [](const fs::path&) {
                     return write_to("/proc/self/comm").because("directory_takes_no_file");
                   },
                   [](const fs::path&) { return std::string(); }});
  // In a sticky folder that everyone may write, the kernel refuses to follow another
  // user's link and to open another user's file or FIFO with O_CREAT, as it refuses the
  // shell's ">"; the output must be refused alike.
  const auto sticky_case = [](const char* title, std::optional<User> writer,
                              std::function<void(const fs::path& sticky)> plant) {
    return Case{title,
                [=](const fs::path& dir) {
                  if (const std::string why = protect_sticky_folders(); !why.empty()) {
                    return skip(why);
                  }
                  const fs::path sticky = sticky_folder(dir);
                  put(dir / "notes.txt", "the writer's notes\n");
                  if (writer) ::chown((dir / "notes.txt").c_str(), writer->uid, writer->gid);
                  plant(sticky);
                  return write_by(writer, sticky / "out.srvid", "Permission denied");
                },
                [](const fs::path& dir) {
                  return expect("the writer's notes", test::read_file(dir / "notes.txt"),
                                "the writer's notes\n") +
                         (fs::exists(dir / "made.srvid") ? "a file was made" : "");
                }};
  };
  const auto alices = [](const fs::path& path) { ::lchown(path.c_str(), kAlice.uid, kAlice.gid); };
  for (const std::optional<User>& writer : {std::optional<User>(kBob), std::optional<User>()}) {
    const std::string by = writer ? ", by another user" : ", by root";
    cases.push_back(sticky_case(("a link of another user in a sticky folder" + by).c_str(), writer,
                                [=](const fs::path& sticky) {
                                  fs::create_symlink("../notes.txt", sticky / "out.srvid");
                                  alices(sticky / "out.srvid");
                                }));
    cases.push_back(sticky_case(("a dangling link of another user in a sticky folder" + by).c_str(),
                                writer, [=](const fs::path& sticky) {
                                  fs::create_symlink("../made.srvid", sticky / "out.srvid");
                                  alices(sticky / "out.srvid");
                                }));
  }
  cases.push_back(
      sticky_case("a file of another user in a sticky folder", kBob, [=](const fs::path& sticky) {
        put(sticky / "out.srvid", "Alice's\n");
        ::chmod((sticky / "out.srvid").c_str(), 0666);
        alices(sticky / "out.srvid");
      }));
  cases.push_back(
      sticky_case("a FIFO of another user in a sticky folder", kBob, [=](const fs::path& sticky) {
        ::mkfifo((sticky / "out.srvid").c_str(), 0666);
        alices(sticky / "out.srvid");
      }));
  // A folder's default access control list reaches the temporary file; the replaced file
  // must still carry exactly the old one's permissions.
  const auto default_acl_case = [=](const char* title, std::optional<User> user) {
    return Case{title,
                [=](const fs::path& dir) {
                  fs::create_directory(dir / "shared");
                  put(dir / "shared" / "out.srvid", "old\n");
                  ::chmod((dir / "shared" / "out.srvid").c_str(), 0660);
                  give_to(user, dir / "shared" / "out.srvid");
                  const std::string why = set_attribute(dir / "shared", "system.posix_acl_default",
                                                        acl_giving_nobody_rw());
                  if (!why.empty()) return skip(why);
                  return write_by(user, dir / "shared" / "out.srvid").because("replaceable");
                },
                [=](const fs::path& dir) {
                  const fs::path out = dir / "shared" / "out.srvid";
                  return lines(out) +
                         expect("the access control list",
                                attribute(out, "system.posix_acl_access"), "missing") +
                         expect("the mode", mode_of(out), "660");
                }};
  };
  cases.push_back(
      default_acl_case("a file in a folder with a default access control list", std::nullopt));
  cases.push_back(default_acl_case(
      "a file in a folder with a default access control list, by its owner", kBob));
  // A folder that keeps every name (chattr +a) takes new files but lets none be renamed
  // over or removed: the lines wait in the temporary folder and are copied in place, and
  // a file the open made stays once written.
  for (const bool exists : {true, false}) {
    cases.push_back(
        {exists ? "a file in an append-only folder" : "a new file in an append-only folder",
         [=](const fs::path& dir) {
           fs::create_directory(dir / "kept");
           if (exists) put(dir / "kept" / "out.srvid", "an old and longer content\n");
           if (const std::string why = set_folder_flags(dir / "kept", FS_APPEND_FL); !why.empty()) {
             return skip(why);
           }
           return write_to(dir / "kept" / "out.srvid").because("directory_takes_no_file");
         },
         [=](const fs::path& dir) {
           set_folder_flags(dir / "kept", 0);
           return lines(dir / "kept" / "out.srvid");
         }});
  }
  // A file mounted on its name cannot be renamed over: it is written in place.
  cases.push_back({"a file mounted on its name",
                   [](const fs::path& dir) {
                     put(dir / "mounted.srvid", "mounted\n");
                     put(dir / "out.srvid", "old\n");
                     if (::mount((dir / "mounted.srvid").c_str(), (dir / "out.srvid").c_str(),
                                 nullptr, MS_BIND, nullptr) != 0) {
                       return skip(std::string("no bind mount here: ") + std::strerror(errno));
                     }
                     return write_to(dir / "out.srvid").because("mount_point");
                   },
                   [=](const fs::path& dir) {
                     const std::string wrong = lines(dir / "out.srvid");
                     ::umount2((dir / "out.srvid").c_str(), MNT_DETACH);
                     return wrong + lines(dir / "mounted.srvid") +
                            expect("the file under the mount", test::read_file(dir / "out.srvid"),
                                   "old\n");
                   }});
#endif
  return cases;
}

// Returns the title of `title` as a test's name: letters, digits and underscores only.
inline std::string word_name(const std::string& title) {
  std::string name;
  for (const char c : title) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (word) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

// Returns the name of case `index` of all() as a test's name, made unique by its number
// where an earlier case's title gives the same.
inline std::string case_name(std::size_t index) {
  const std::vector<Case> cases = all();
  const std::string name = word_name(cases[index].title);
  for (std::size_t i = 0; i < index; ++i) {
    if (word_name(cases[i].title) == name) return name + "_" + std::to_string(index);
  }
  return name;
}

}  // namespace varrowby::output_cases
