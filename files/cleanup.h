// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Removing the files a run made when a signal (on Windows a console event) ends it.

#include <filesystem>
#include <mutex>
#include <optional>

#include "files/files.h"

namespace varrowby {

// Prepares the process for writing outputs safely; call it first in main, before any thread.
// - Each closed standard descriptor gets the null device, open for neither reading nor
//   writing, so that no file of the program takes its number.
// - The signals that end a process from outside (not the faults) are blocked in every
//   thread and taken by one thread of their own, which removes every CleanupName and then
//   ends the process by that signal once no SignalDeferral is alive. Ignored signals stay so.
// Throws std::bad_alloc when that thread cannot start. With no memory even for that, it
// writes `out_of_memory` (a line) to standard error and exits with 1.
void prepare_process(const char* out_of_memory);

// Ends the process by the signal a write failing with `error` raised (EPIPE, EFBIG).
// The names are removed first, as for any signal. Returns when there is no such signal
// (it is ignored, or prepare_process was not called).
void end_by_write_signal(int error);

// A signal-deferral guard: while one is alive, no signal ends the process. May be nested.
// It keeps a file and the record of its name changing together.
class SignalDeferral {
 public:
  SignalDeferral();
  ~SignalDeferral();
  SignalDeferral(const SignalDeferral&) = delete;
  SignalDeferral& operator=(const SignalDeferral&) = delete;
};

// A name the run removes when it fails or a signal ends it, until it is released.
// Register it before the file is made, under one SignalDeferral with the making.
class CleanupName {
 public:
  CleanupName() = default;
  // Forgets the name without removing it.
  ~CleanupName();
  CleanupName(const CleanupName&) = delete;
  CleanupName& operator=(const CleanupName&) = delete;

  // Registers `path` to be removed; with `id`, only while the name leads to that file.
  void set(const std::filesystem::path& path, std::optional<FileId> id = std::nullopt);
  // Registers the directory `path` to be removed with everything in it.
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
