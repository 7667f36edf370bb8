// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/output_file.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "files/cleanup.h"
#include "tests/output_cases.h"
#include "tests/test_files.h"
#include "tests/test_support.h"

namespace varrowby {
namespace {

namespace fs = std::filesystem;

// What became of one write of kOutputLines through an OutputFile.
struct Outcome {
  std::string reason;  // how it was written, or "" when it could not be opened
  std::string error;   // what() of the failure, or ""
};

Outcome write_output(const std::string& name) {
  Outcome outcome;
  try {
    OutputFile file(name);
    outcome.reason = std::string(to_string(file.reason()));
    file.write(output_cases::kOutputLines);
    file.commit();
  } catch (const std::system_error& e) {
    outcome.error = e.what();
  }
  return outcome;
}

#ifndef _WIN32
// Runs write_output as `user` in a child process that takes on the user.
Outcome write_output_as(const output_cases::User& user, const std::string& name) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {"", "no pipe"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    const std::vector<gid_t> groups(user.groups.begin(), user.groups.end());
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(user.gid) != 0 ||
        ::setuid(user.uid) != 0) {
      ::_exit(2);
    }
    const Outcome outcome = write_output(name);
    const std::string message = outcome.reason + '\n' + outcome.error;
    const bool sent = ::write(pipe_fds[1], message.data(), message.size()) ==
                      static_cast<ssize_t>(message.size());
    ::_exit(sent ? 0 : 3);
  }
  ::close(pipe_fds[1]);
  std::string message;
  char block[4096];
  for (ssize_t got; (got = ::read(pipe_fds[0], block, sizeof block)) > 0;) {
    message.append(block, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {"", "the child failed"};
  const std::size_t newline = message.find('\n');
  return {message.substr(0, newline), message.substr(newline + 1)};
}
#endif

// The same output names as the converter and the window take, on the file layer itself:
// each case's outcome, and the way it was written where the case names one.
TEST(output_file, output_names_are_written_the_way_their_descriptor_calls_for) {
  const TestFolder dir;
#ifndef _WIN32
  if (output_cases::is_root()) fs::permissions(dir.path(), fs::perms(0755));
#endif
  const std::vector<output_cases::Case> cases = output_cases::all();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const output_cases::Case& c = cases[i];
    SCOPED_TRACE(c.title);
    const fs::path folder = dir.path() / std::to_string(i);
    fs::create_directories(folder);
    const output_cases::Prepared p = c.prepare(folder);
    if (!p.skip_reason.empty()) {
      std::cout << "[ SKIPPED  ] " << c.title << ": " << p.skip_reason << '\n';
      continue;
    }
#ifdef _WIN32
    const Outcome outcome = write_output(p.name);
#else
    const Outcome outcome = p.user ? write_output_as(*p.user, p.name) : write_output(p.name);
#endif
    EXPECT_EQ(outcome.error, p.error);
    if (!p.reason.empty()) {
      EXPECT_EQ(outcome.reason, p.reason);
    }
    EXPECT_EQ(c.check(folder), "");
    EXPECT_EQ(output_cases::leftovers(folder), "");
  }
}

#ifndef _WIN32

// The signals that end a process from outside, after which no temporary file may be left.
std::vector<int> ending_signals() {
  std::vector<int> signals = {SIGALRM, SIGHUP,  SIGINT,    SIGPIPE,   SIGPOLL,
                              SIGPROF, SIGPWR,  SIGQUIT,   SIGSTKFLT, SIGTERM,
                              SIGUSR1, SIGUSR2, SIGVTALRM, SIGXCPU,   SIGXFSZ};
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
  return signals;
}

// How the child below ends when it never gets as far as its signal.
enum ChildFailure { output_failed = 100, no_temporary_file = 101, survived_the_signal = 102 };

// Returns what the child's exit code `code` says went wrong.
std::string child_failure(int code) {
  switch (code) {
    case output_failed:
      return "the output could not be opened or written";
    case no_temporary_file:
      return "no temporary file was made";
    case survived_the_signal:
      return "the child lived on after the signal";
    default:
      return "exit code " + std::to_string(code);
  }
}

// Makes the child a process as the programs start: signals at their defaults, the end
// handling prepared, and `threads` threads in all, the others idle, as the window's are.
void start_child(int threads) {
  for (const int sig : ending_signals()) ::signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  prepare_process();
  for (int t = 1; t < threads; ++t) {
    std::thread([] {
      for (;;) ::pause();
    }).detach();
  }
}

// Returns "" when the child `child` died of `sig`, else what happened.
std::string died_of(pid_t child, int sig) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return "no child";
  if (WIFEXITED(status)) return child_failure(WEXITSTATUS(status));
  if (WTERMSIG(status) != sig) return std::string("died of ") + strsignal(WTERMSIG(status));
  return "";
}

TEST(output_file, a_signal_while_replacing_removes_the_temporary_file_and_ends_the_process) {
  const TestFolder dir;
  const fs::path out = dir.path() / "oscam.srvid";
  for (const int threads : {1, 3}) {
    for (const int sig : ending_signals()) {
      SCOPED_TRACE(std::string(strsignal(sig)) + ", threads: " + std::to_string(threads));
      std::ofstream(out, std::ios::binary) << "old\n";
      const pid_t child = ::fork();
      ASSERT_GE(child, 0) << std::strerror(errno);
      if (child == 0) {
        start_child(threads);
        try {
          OutputFile file(out.string());
          file.write("new\n");
          if (output_cases::leftovers(out.parent_path()).empty()) ::_exit(no_temporary_file);
          // Sent to the process, as from outside: any thread may be the one to take it.
          ::kill(::getpid(), sig);
          ::sleep(10);
        } catch (...) {
          ::_exit(output_failed);
        }
        ::_exit(survived_the_signal);
      }
      EXPECT_EQ(died_of(child, sig), "");
      EXPECT_EQ(output_cases::leftovers(dir.path()), "");
      EXPECT_EQ(test::read_file(out), "old\n");
    }
  }
}

// A signal at any moment of a run that makes, writes, commits or drops outputs, with the
// window's number of threads: nothing is left but the old file or the whole new one.
TEST(output_file, a_signal_at_any_moment_leaves_no_temporary_file) {
  const TestFolder dir;
  const fs::path out = dir.path() / "oscam.srvid";
  const fs::path fresh = dir.path() / "fresh.srvid";
  std::mt19937 random(12345);
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::ofstream(out, std::ios::binary) << "old\n";
    fs::remove(fresh);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
      start_child(3);
      for (int i = 0;; ++i) {
        try {
          OutputFile file((i % 2 ? out : fresh).string());
          file.write("new\n");
          if (i % 3 != 2) file.commit();
        } catch (...) {
          ::_exit(output_failed);
        }
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    ::kill(child, SIGTERM);
    EXPECT_EQ(died_of(child, SIGTERM), "");
    EXPECT_EQ(output_cases::leftovers(dir.path()), "");
    const std::string left = test::read_file(out);
    EXPECT_TRUE(left == "old\n" || left == "new\n") << left;
    if (fs::exists(fresh)) {
      EXPECT_EQ(test::read_file(fresh), "new\n");
    }
  }
}

// Once an in-place copy has begun, the old content is going: a signal waits for the copy
// to end, and the file then holds the whole new content.
TEST(output_file, a_signal_during_an_in_place_copy_waits_for_the_copy) {
  const TestFolder dir;
  const fs::path out = dir.path() / "one.srvid";
  const std::string old_content((48u << 20) + 7, 'o');
  const std::string new_content(48u << 20, 'n');
  std::ofstream(out, std::ios::binary) << old_content;
  fs::create_hard_link(out, dir.path() / "two.srvid");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0) << std::strerror(errno);
  if (child == 0) {
    start_child(1);
    try {
      OutputFile file(out.string());
      if (file.mode() != OutputMode::in_place) ::_exit(output_failed);
      file.write(new_content);
      // Sends the signal as soon as the first new byte is in the file.
      std::thread([out] {
        const int fd = ::open(out.c_str(), O_RDONLY);
        char first = 'o';
        while (::pread(fd, &first, 1, 0) == 1 && first == 'o') std::this_thread::yield();
        ::kill(::getpid(), SIGTERM);
      }).detach();
      file.commit();
      ::sleep(10);
    } catch (...) {
      ::_exit(output_failed);
    }
    ::_exit(survived_the_signal);
  }
  EXPECT_EQ(died_of(child, SIGTERM), "");
  EXPECT_TRUE(test::read_file(out) == new_content) << "the file is not the new content";
  EXPECT_EQ(fs::file_size(dir.path() / "two.srvid"), new_content.size());
  EXPECT_EQ(output_cases::leftovers(dir.path()), "");
}

// A second in-place writer of a file waits until the first has copied.
TEST(output_file, in_place_writers_take_turns) {
  const TestFolder dir;
  const fs::path out = dir.path() / "one.srvid";
  std::ofstream(out, std::ios::binary) << "an old and longer content\n";
  fs::create_hard_link(out, dir.path() / "two.srvid");
  const int first = ::open(out.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(first, LOCK_EX), 0);
  std::thread second([&] {
    OutputFile file(out.string());
    file.write("second\n");
    file.commit();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(test::read_file(out), "an old and longer content\n");
  ::close(first);  // the first writer is done
  second.join();
  EXPECT_EQ(test::read_file(out), "second\n");
}

#endif

}  // namespace
}  // namespace varrowby
