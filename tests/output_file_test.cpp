// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/output_file.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#endif

#ifdef _WIN32
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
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
  const std::optional<std::string> message = output_cases::in_child_as(user, [&name] {
    const Outcome outcome = write_output(name);
    return outcome.reason + '\n' + outcome.error;
  });
  if (!message) return {"", "the child failed"};
  const std::size_t newline = message->find('\n');
  return {message->substr(0, newline), message->substr(newline + 1)};
}
#endif

// Writes kOutputLines to the name that `c` prepares in `folder`, and checks the outcome
// and the way it was written where the case names one. Returns why the case cannot run
// here, or "".
std::string expect_case(const fs::path& folder, const output_cases::Case& c) {
  const output_cases::Prepared p = c.prepare(folder);
  if (!p.skip_reason.empty()) return p.skip_reason;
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
  return "";
}

// The same output names as the converter and the window take, on the file layer itself:
// one test a case, skipped with its reason where it cannot run.
class output_names : public ::testing::TestWithParam<std::size_t> {};

TEST_P(output_names, are_written_the_way_their_descriptor_calls_for) {
  const TestFolder dir;
#ifndef _WIN32
  if (output_cases::is_root()) fs::permissions(dir.path(), fs::perms(0755));
#endif
  const std::string cannot_run = expect_case(dir.path(), output_cases::all()[GetParam()]);
  if (!cannot_run.empty()) GTEST_SKIP() << cannot_run;
}

INSTANTIATE_TEST_SUITE_P(output_file, output_names,
                         ::testing::Range<std::size_t>(0, output_cases::all().size()),
                         [](const auto& test) { return output_cases::case_name(test.param); });

// The decision alone: each fact that rules out a replace, and which fact speaks first.
TEST(output_file, the_decision_follows_the_facts_of_the_opened_file) {
  struct Case {
    const char* name;
    OutputFacts facts;
    OutputMode mode;
    OutputReason reason;
  };
  const Case cases[] = {
      {"a lone regular file", {}, OutputMode::replace, OutputReason::replaceable},
      {"a device or a FIFO",
       {.regular = false, .links = 2, .name_leads_to_it = false},
       OutputMode::direct,
       OutputReason::not_a_regular_file},
      {"a hard link",
       {.links = 2, .mount_point = true, .directory_keeps_names = true},
       OutputMode::in_place,
       OutputReason::hard_link},
      {"a mount point",
       {.mount_point = true, .name_leads_to_it = false},
       OutputMode::in_place,
       OutputReason::mount_point},
      {"a name that leads elsewhere by now",
       {.name_leads_to_it = false, .directory_keeps_names = true},
       OutputMode::in_place,
       OutputReason::name_leads_elsewhere},
      {"an append-only directory",
       {.directory_keeps_names = true},
       OutputMode::in_place,
       OutputReason::directory_takes_no_file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decide_output(c.facts), (OutputPlan{c.mode, c.reason}));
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
  prepare_process("output_file_test: out of memory\n");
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

// The folder of the output, once opened, is the one written: a folder swapped for a link
// to another while the lines are made steers nothing there.
TEST(output_file, a_folder_swapped_after_the_open_steers_no_write) {
  const TestFolder dir;
  fs::create_directories(dir.path() / "d");
  fs::create_directories(dir.path() / "elsewhere");
  output_cases::put(dir.path() / "d" / "out.srvid", "old\n");
  output_cases::put(dir.path() / "elsewhere" / "out.srvid", "theirs\n");
  OutputFile file((dir.path() / "d" / "out.srvid").string());
  ASSERT_EQ(file.mode(), OutputMode::replace);
  fs::rename(dir.path() / "d", dir.path() / "d.old");
  fs::create_directory_symlink("elsewhere", dir.path() / "d");
  file.write("new\n");
  file.commit();
  EXPECT_EQ(test::read_file(dir.path() / "elsewhere" / "out.srvid"), "theirs\n");
  EXPECT_EQ(test::read_file(dir.path() / "d.old" / "out.srvid"), "new\n");
  EXPECT_EQ(output_cases::leftovers(dir.path()), "");
}

// Asked for a regular file, the open never waits for a FIFO's reader and refuses anything
// else, before a byte is written.
TEST(output_file, an_output_for_regular_files_refuses_the_others_without_waiting) {
  const TestFolder dir;
  const fs::path fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("fifo", dir.path() / "fifo.lnk");
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const std::string pipe_name = "/dev/fd/" + std::to_string(pipe_fds[1]);
  for (const std::string& name :
       {fifo.string(), (dir.path() / "fifo.lnk").string(), std::string("/dev/null"), pipe_name}) {
    SCOPED_TRACE(name);
    try {
      OutputFile file(name, OutputTarget::regular_file);
      ADD_FAILURE() << "opened as " << to_string(file.reason());
    } catch (const OutputError& e) {
      EXPECT_EQ(e.kind(), OutputError::Kind::not_a_regular_file);
    }
  }
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  // A regular file, new or old, is written as ever.
  for (const fs::path& name : {dir.path() / "new.txt", fifo.parent_path() / "new.txt"}) {
    OutputFile file(name.string(), OutputTarget::regular_file);
    file.write("lines\n");
    file.commit();
    EXPECT_EQ(test::read_file(name), "lines\n");
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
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

#ifdef _WIN32

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Returns the identity of the file that `path` names (volume and file index), or "missing".
std::string identity_of(const fs::path& path) {
  const HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return "missing";
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(handle, &info);
  ::CloseHandle(handle);
  if (!known) return "unknown";
  return std::to_string(info.dwVolumeSerialNumber) + ":" +
         std::to_string(std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow);
}

bool has_attribute(const fs::path& path, DWORD attribute) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & attribute) != 0;
}

// Returns true under Wine, whose ntdll says so.
bool is_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

// Another writer's handle of a file, open while the output is written.
class Held {
 public:
  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { close(); }

  // Opens `path` to read and write, shared as `share` says.
  bool open(const fs::path& path, DWORD share) {
    handle_ = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle_ != INVALID_HANDLE_VALUE;
  }
  void close() {
    if (handle_ != INVALID_HANDLE_VALUE) {
      ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
    }
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// How Windows files may stand beyond what every system shares (output_cases::all()).
std::vector<output_cases::Case> windows_cases() {
  using output_cases::expect;
  using output_cases::kOutputLines;
  using output_cases::put;
  using output_cases::skip;
  using output_cases::write_to;
  std::vector<output_cases::Case> cases;
  const auto lines = [](const fs::path& path) {
    return expect(path.filename().string(), test::read_file(path), kOutputLines);
  };
  // Both names show the new lines: the file is written, not replaced.
  cases.push_back({"a file with a second name",
                   [](const fs::path& dir) {
                     put(dir / "one.srvid", "an old and longer content\n");
                     if (!::CreateHardLinkW((dir / "two.srvid").c_str(),
                                            (dir / "one.srvid").c_str(), nullptr)) {
                       return skip("the file system takes no second name");
                     }
                     return write_to(dir / "one.srvid").because("hard_link");
                   },
                   [=](const fs::path& dir) {
                     return lines(dir / "one.srvid") + lines(dir / "two.srvid") +
                            (identity_of(dir / "one.srvid") == identity_of(dir / "two.srvid")
                                 ? ""
                                 : "the names lead to two files");
                   }});
  // The read-only attribute refuses writing, as a read-only mode does.
  cases.push_back({"a read-only file",
                   [](const fs::path& dir) {
                     put(dir / "read-only.srvid", "old\n");
                     ::SetFileAttributesW((dir / "read-only.srvid").c_str(),
                                          FILE_ATTRIBUTE_READONLY);
                     return write_to(dir / "read-only.srvid", "Permission denied");
                   },
                   [](const fs::path& dir) {
                     const fs::path file = dir / "read-only.srvid";
                     const bool read_only = has_attribute(file, FILE_ATTRIBUTE_READONLY);
                     ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);  // to remove it
                     return expect("the file", test::read_file(file), "old\n") +
                            (read_only ? "" : "no more read-only");
                   }});
  // The null device takes the bytes as they come.
  cases.push_back({"the null device",
                   [](const fs::path&) { return write_to("NUL").because("not_a_regular_file"); },
                   [](const fs::path&) { return std::string(); }});
  // Another writer's open handle decides by what it shares: nothing to write, the writing
  // alone (the file cannot take a new file's place, so it is written in place), or all.
  struct Sharing {
    const char* title;
    DWORD share;
    const char* error;
    const char* reason;
  };
  for (const Sharing& s :
       {Sharing{"a file another writer holds, sharing reading", FILE_SHARE_READ,
                "Permission denied", ""},
        Sharing{"a file another writer holds, sharing reading and writing",
                FILE_SHARE_READ | FILE_SHARE_WRITE, "", "identity_not_carried"},
        Sharing{"a file another writer holds, sharing everything", kShareAll, "", "replaceable"}}) {
    auto held = std::make_shared<Held>();
    cases.push_back({s.title,
                     [=](const fs::path& dir) {
                       put(dir / "held.srvid", "an old and longer content\n");
                       if (!held->open(dir / "held.srvid", s.share)) return skip("no handle");
                       return write_to(dir / "held.srvid", s.error).because(s.reason);
                     },
                     [=](const fs::path& dir) {
                       held->close();
                       return expect("the file", test::read_file(dir / "held.srvid"),
                                     *s.error ? "an old and longer content\n" : kOutputLines);
                     }});
  }
  // A replaced file keeps the attributes a user gave it: ReplaceFileW carries them.
  for (const DWORD attribute : {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM}) {
    cases.push_back(
        {attribute == FILE_ATTRIBUTE_HIDDEN ? "a hidden file" : "a system file",
         [=](const fs::path& dir) {
           if (is_wine()) return skip("Wine's ReplaceFileW carries no attributes");
           put(dir / "marked.srvid", "old\n");
           ::SetFileAttributesW((dir / "marked.srvid").c_str(), attribute);
           if (!has_attribute(dir / "marked.srvid", attribute)) {
             return skip("the file system keeps no such attribute");
           }
           return write_to(dir / "marked.srvid").because("replaceable");
         },
         [=](const fs::path& dir) {
           return lines(dir / "marked.srvid") +
                  (has_attribute(dir / "marked.srvid", attribute) ? "" : "the attribute is gone");
         }});
  }
  return cases;
}

TEST(output_file, windows_files_are_written_the_way_their_state_calls_for) {
  const TestFolder dir;
  const std::vector<output_cases::Case> cases = windows_cases();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].title);
    const fs::path folder = dir.path() / std::to_string(i);
    fs::create_directories(folder);
    const std::string cannot_run = expect_case(folder, cases[i]);
    if (!cannot_run.empty())
      std::cout << "[ SKIPPED  ] " << cases[i].title << ": " << cannot_run << '\n';
  }
}

// A writer that takes the file without sharing its removal after the output chose to
// replace it stops the replace: the failure says why and leaves the old file alone.
TEST(output_file, a_writer_that_stops_the_replace_leaves_the_old_file_and_nothing_else) {
  const TestFolder dir;
  const fs::path out = dir.path() / "oscam.srvid";
  output_cases::put(out, "old\n");
  Held held;
  {
    OutputFile file(out.string());
    ASSERT_EQ(file.mode(), OutputMode::replace);
    file.write(output_cases::kOutputLines);
    ASSERT_TRUE(held.open(out, FILE_SHARE_READ | FILE_SHARE_WRITE));
    expect_throw_msg<OutputError>([&] { file.commit(); }, "Permission denied");
  }
  held.close();
  EXPECT_EQ(test::read_file(out), "old\n");
  EXPECT_EQ(output_cases::leftovers(dir.path()), "");
}

// core_tests.exe started with this marker sends Ctrl+C to a converter that writes an
// output, and does nothing else: GenerateConsoleCtrlEvent reaches every process of a
// console, so the sender runs on a console of its own (CREATE_NO_WINDOW gives it one).
// After the marker: "FOLDER" COMMAND.
constexpr std::wstring_view kSendCtrlC = L" --varrowby-send-ctrl-c \"";

// How the sender ends when the converter does not get as far as its Ctrl+C.
enum SenderFailure : DWORD { no_converter = 200, converter_ended_first = 201, not_sent = 202 };

BOOL WINAPI outlive_ctrl_c(DWORD event) { return event == CTRL_C_EVENT; }

// Runs COMMAND of `request`, sends Ctrl+C once a temporary file is in FOLDER, and exits
// with the command's exit code.
[[noreturn]] void send_ctrl_c(std::wstring_view request) {
  const std::size_t quote = request.find(L'"');
  const fs::path folder(request.substr(0, quote));
  std::wstring command(request.substr(quote + 2));
  ::SetConsoleCtrlHandler(outlive_ctrl_c, TRUE);  // not passed on to the converter
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION converter{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &converter)) {
    ::ExitProcess(no_converter);
  }
  while (output_cases::leftovers(folder).empty()) {
    if (::WaitForSingleObject(converter.hProcess, 1) == WAIT_OBJECT_0) {
      ::ExitProcess(converter_ended_first);
    }
  }
  if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
    ::TerminateProcess(converter.hProcess, 1);
    ::ExitProcess(not_sent);
  }
  ::WaitForSingleObject(converter.hProcess, INFINITE);
  DWORD code = 1;
  ::GetExitCodeProcess(converter.hProcess, &code);
  ::ExitProcess(code);
}

// Before GoogleTest starts: the sender does only its sending.
[[maybe_unused]] const bool kIsSender = [] {
  const std::wstring_view line = ::GetCommandLineW();
  const std::size_t at = line.find(kSendCtrlC);
  if (at != std::wstring_view::npos) send_ctrl_c(line.substr(at + kSendCtrlC.size()));
  return false;
}();

std::wstring in_quotes(const fs::path& path) { return L"\"" + path.wstring() + L"\""; }

// Returns "" when the sender's exit code `code` is the converter's 130, else what it says.
std::string ended_by_ctrl_c(DWORD code) {
  switch (code) {
    case 128 + 2:
      return "";
    case no_converter:
      return "the converter did not start";
    case converter_ended_first:
      return "the converter ended before it made a temporary file";
    case not_sent:
      return "Ctrl+C could not be sent";
    default:
      return "the converter exited with " + std::to_string(code);
  }
}

TEST(output_file, ctrl_c_while_writing_removes_the_temporary_file_and_exits_130) {
  const TestFolder dir;
  // Some 300 MB of lines: the converter is still writing them when Ctrl+C comes.
  const fs::path page = dir.path() / "nested.html";
  std::ofstream(page, std::ios::binary) << test::nested_tables_page(800);
  std::wstring self(MAX_PATH, L'\0');
  self.resize(::GetModuleFileNameW(nullptr, self.data(), MAX_PATH));
  struct Run {
    const char* title;
    std::function<void(const fs::path& out)> prepare;
    std::function<std::string(const fs::path& out)> check;
  };
  const std::vector<Run> runs = {
      {"over an existing file", [](const fs::path& out) { output_cases::put(out, "old\n"); },
       [](const fs::path& out) {
         return output_cases::expect("the file", test::read_file(out), "old\n");
       }},
      {"to a new file", [](const fs::path&) {},
       [](const fs::path& out) { return std::string(fs::exists(out) ? "the file was left" : ""); }},
      {"over a file with a second name",
       [](const fs::path& out) {
         output_cases::put(out, "old\n");
         ::CreateHardLinkW((out.parent_path() / "two.srvid").c_str(), out.c_str(), nullptr);
       },
       [](const fs::path& out) {
         return output_cases::expect("the file", test::read_file(out), "old\n") +
                output_cases::expect("its second name",
                                     test::read_file(out.parent_path() / "two.srvid"), "old\n");
       }},
  };
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(runs[i].title);
    const fs::path folder = dir.path() / std::to_string(i);
    fs::create_directories(folder);
    const fs::path out = folder / "oscam.srvid";
    runs[i].prepare(out);
    std::wstring command = in_quotes(self) + std::wstring(kSendCtrlC) + folder.wstring() + L"\" " +
                           in_quotes(path_from_utf8(VARROWBY_CLI)) + L" --quiet --output " +
                           in_quotes(out) + L" " + in_quotes(page);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION sender{};
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                 nullptr, nullptr, &startup, &sender))
        << ::GetLastError();
    // Far longer than the converter takes to write every line; only a sender that hangs
    // waits this long.
    const bool ended = ::WaitForSingleObject(sender.hProcess, 120'000) == WAIT_OBJECT_0;
    if (!ended) ::TerminateProcess(sender.hProcess, 1);
    DWORD code = 1;
    ::GetExitCodeProcess(sender.hProcess, &code);
    ::CloseHandle(sender.hThread);
    ::CloseHandle(sender.hProcess);
    ASSERT_TRUE(ended) << "the sender hangs";
    EXPECT_EQ(ended_by_ctrl_c(code), "");
    EXPECT_EQ(runs[i].check(out), "");
    EXPECT_EQ(output_cases::leftovers(folder), "");
  }
}

#endif

}  // namespace
}  // namespace varrowby
