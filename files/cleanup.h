// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the process does when a signal (a console event on Windows) ends it while an
// output is being made: it removes the names of the files the run made, and nothing else.

#include <filesystem>
#include <mutex>
#include <optional>

#include "files/files.h"

namespace varrowby {

// Prepares the process for writing outputs safely. Call it first in main, before any other
// thread starts:
// - each of standard input, output and error that is closed gets a guard, the null device
//   open for neither reading nor writing, so that no file of the program takes its number
//   (a temporary file on descriptor 2 would receive the warnings) and every read and write
//   of it fails as on the closed descriptor;
// - the signals that end a process from outside (INT, TERM, HUP, PIPE, ALRM, USR1, XFSZ and
//   the rest, not the faults) are held back in every thread and taken by one thread of
//   their own, which removes the names of every CleanupName and then ends the process by
//   that signal, once no SignalDeferral is alive. A signal the program ignores stays ignored.
// Throws std::bad_alloc when that thread cannot start (no room for it, or the limit of
// threads reached): the program must then fail before it writes anything. Without room
// even for that, it writes `out_of_memory` (a line) to standard error and exits with 1.
void prepare_process(const char* out_of_memory);

// Ends the process by the signal that a write failing with `error` raised in this thread
// (EPIPE: SIGPIPE, EFBIG: SIGXFSZ), as that write would have ended it without
// prepare_process, after removing the names as for any signal. Returns when there is no
// such signal (it is ignored, or prepare_process was not called).
void end_by_write_signal(int error);

// Keeps the end of the process by a signal waiting while alive, so that a file and the
// record of its name change together: a name is registered and its file made, or a file
// renamed and its name forgotten, with no end in between. May be nested.
class SignalDeferral {
 public:
  SignalDeferral();
  ~SignalDeferral();
  SignalDeferral(const SignalDeferral&) = delete;
  SignalDeferral& operator=(const SignalDeferral&) = delete;
};

// A name that the run removes when it fails or when a signal ends it, until it is released.
// Register it before the file is made (with a SignalDeferral alive for both), so that there is no
// moment at which the file exists and nobody would remove it.
class CleanupName {
 public:
  CleanupName() = default;
  // Forgets the name without removing it.
  ~CleanupName();
  CleanupName(const CleanupName&) = delete;
  CleanupName& operator=(const CleanupName&) = delete;

  // Registers `path` to be removed; with `id`, only while the name leads to that file.
  void set(const std::filesystem::path& path, std::optional<FileId> id = std::nullopt);
  // Registers the directory `path` to be removed with everything in it, such as a directory of
  // temporary settings that another library writes.
  void set_directory(const std::filesystem::path& path);
  bool empty() const { return path_.empty(); }
  const std::filesystem::path& path() const { return path_; }
  // Removes the name now (see set) and forgets it.
  void remove() noexcept;
  // Forgets the name: the file it names is no longer the run's to remove.
  void release() noexcept;

 private:
  friend void remove_cleanup_names() noexcept;
  void remove_locked() noexcept;

  std::filesystem::path path_;
  std::optional<FileId> id_;
  bool dir_ = false;  // path_ is a directory, removed with what it holds
};

}  // namespace varrowby
