// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/cleanup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "files/platform.h"

namespace varrowby {

// Removes every registered name; called with the end lock held.
void remove_cleanup_names() noexcept;

namespace {

// Never destroyed: the thread that ends the process may take it during exit.
std::recursive_mutex& end_lock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

std::vector<CleanupName*>& registered() {
  static auto* names = new std::vector<CleanupName*>;
  return *names;
}

// Takes the lock for good and removes every registered name: the process is ending.
void end_process() noexcept {
  end_lock().lock();
  remove_cleanup_names();
}

// Memory kept back from the start and given back when an allocation fails, so that the
// failure can still be thrown and told: near the edge of the address space, the C++ runtime
// would otherwise have no room for the exception and abort.
void* reserve = nullptr;

void give_back_reserve() {
  std::free(reserve);
  reserve = nullptr;
  std::set_new_handler(nullptr);  // the next failure throws std::bad_alloc
}

}  // namespace

void remove_cleanup_names() noexcept {
  for (CleanupName* name : registered()) name->remove_locked();
  registered().clear();
}

void prepare_process(const char* out_of_memory) {
  if (!reserve) {
    reserve = std::malloc(std::size_t{64} << 10);
    if (!reserve) {
      // No heap at all: not even the exception could be made.
      std::fputs(out_of_memory, stderr);
      std::_Exit(1);
    }
    std::set_new_handler(give_back_reserve);
  }
  platform::open_standard_descriptors();
  if (platform::start_end_handling(end_process) != 0) throw std::bad_alloc();
}

void end_by_write_signal(int error) { platform::end_by_pending_signal(error, end_process); }

SignalDeferral::SignalDeferral() { end_lock().lock(); }
SignalDeferral::~SignalDeferral() { end_lock().unlock(); }

CleanupName::~CleanupName() { release(); }

void CleanupName::set(const std::filesystem::path& path, std::optional<FileId> id) {
  const SignalDeferral defer;
  if (path_.empty()) registered().push_back(this);
  path_ = path;
  id_ = id;
  dir_ = false;
}

void CleanupName::set_directory(const std::filesystem::path& path) {
  const SignalDeferral defer;
  set(path);
  dir_ = true;
}

void CleanupName::remove() noexcept {
  const SignalDeferral defer;
  if (path_.empty()) return;
  remove_locked();
  release();
}

void CleanupName::remove_locked() noexcept {
  if (dir_) {
    platform::remove_directory(path_);
    return;
  }
  if (id_) {
    platform::FileInfo info;
    if (platform::stat_name(path_, info) != 0 || platform::identity(info) != id_) return;
  }
  platform::remove_name(path_);
}

void CleanupName::release() noexcept {
  const SignalDeferral defer;
  if (path_.empty()) return;
  auto& names = registered();
  names.erase(std::remove(names.begin(), names.end(), this), names.end());
  path_.clear();
  id_.reset();
  dir_ = false;
}

}  // namespace varrowby
