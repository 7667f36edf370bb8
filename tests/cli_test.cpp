// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cli/converter.h"
#include "cli/wildcards.h"
#include "common/version.h"
#include "lines/compose.h"
#include "page/channel_page.h"
#include "tests/output_cases.h"
#include "tests/page_records.h"
#include "tests/test_files.h"
#include "tests/test_support.h"

namespace varrowby {
namespace {

namespace fs = std::filesystem;

const std::string kFixtures = VARROWBY_FIXTURES;
const std::string kSample = kFixtures + "/sample_13e.html";

// The converter ends its lines, and standard error its messages, the platform's way.
using test::eol;
using test::fixture_lines;
using test::read_file;

struct CliRun {
  int code;
  std::string out, err;
};

#ifdef _WIN32
std::wstring widen(const std::string& s) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// Quotes one argument the way the C runtime splits a command line.
std::wstring quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    out.push_back(c);
    backslashes = 0;
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

// Runs the real converter with `args` and returns its exit code and output.
CliRun run_cli(const std::vector<std::string>& args) {
  const fs::path dir = current_test_folder();
  const fs::path out = dir / "stdout", err = dir / "stderr";
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  auto create = [&](const fs::path& p) {
    return ::CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE out_handle = create(out), err_handle = create(err);
  HANDLE in_handle = ::CreateFileW(L"NUL", GENERIC_READ, 0, &inherit, OPEN_EXISTING, 0, nullptr);
  std::wstring command = quoted(widen(VARROWBY_CLI));
  for (const auto& a : args) command += L" " + quoted(widen(a));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_handle;
  startup.hStdOutput = out_handle;
  startup.hStdError = err_handle;
  PROCESS_INFORMATION process{};
  DWORD code = static_cast<DWORD>(-1);
  if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process)) {
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  ::CloseHandle(out_handle);
  ::CloseHandle(err_handle);
  ::CloseHandle(in_handle);
  return {static_cast<int>(code), read_file(out), read_file(err)};
}
#else
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out.append("'\\''");
    } else {
      out.push_back(c);
    }
  }
  out.push_back('\'');
  return out;
}

struct RunOptions {
  bool unprivileged = false;               // as the user nobody when the tests run as root
  std::optional<output_cases::User> user;  // as this user (the tests run as root)
  std::string program = VARROWBY_CLI;
  std::string shell_setup;               // shell commands run before, such as limits
  std::string stdout_to;                 // where standard output goes instead of being captured
  std::string stdin_from = "/dev/null";  // what standard input reads
};

// Runs the real converter with `args` and returns its exit code and output.
CliRun run_cli(const std::vector<std::string>& args, const RunOptions& options = {}) {
  const fs::path dir = current_test_folder();
  const fs::path out = dir / "stdout", err = dir / "stderr";
  std::string command = options.shell_setup;
  if (options.unprivileged && ::geteuid() == 0) {
    command += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  if (options.user) {
    command += "setpriv --reuid=" + std::to_string(options.user->uid) +
               " --regid=" + std::to_string(options.user->gid);
    std::string groups;
    for (const unsigned g : options.user->groups) {
      if (!groups.empty()) groups.push_back(',');
      groups.append(std::to_string(g));
    }
    if (groups.empty()) {
      command.append(" --clear-groups ");
    } else {
      command.append(" --groups=").append(groups).append(" ");
    }
  }
  command += quoted(options.program);
  for (const auto& a : args) command.append(" ").append(quoted(a));
  command.append(" >").append(quoted(options.stdout_to.empty() ? out.string() : options.stdout_to));
  command.append(" 2>")
      .append(quoted(err.string()))
      .append(" <")
      .append(quoted(options.stdin_from));
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
}
#endif

#ifndef _WIN32
// Returns how to run a copy of the converter in `dir`, where the user nobody may reach it,
// as nobody (when the tests run as root).
RunOptions nobodys_copy(const fs::path& dir) {
  RunOptions options;
  options.unprivileged = true;
  options.program = (dir / "varrowby-cli").string();
  fs::copy_file(VARROWBY_CLI, options.program);
  return options;
}
#endif

// Each test's folder holds the converter's captured output and `dir_`, a folder for
// the files of the test alone.
class converter : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_); }
  const TestFolder folder_;
  const fs::path dir_ = folder_.path() / "work";
};

// The layouts and slot choices are defined once; --help and the manual page tell them all.
TEST(converter_arguments, the_help_and_the_manual_page_name_every_layout_and_choice) {
  const std::string help = usage_text();
  const std::string manual =
      read_file(fs::path(kFixtures) / ".." / ".." / "man" / "varrowby-cli.1.scd");
  ASSERT_FALSE(manual.empty());
  for (const NamedLayout& layout : kNamedLayouts) {
    if (layout.name.empty()) continue;
    SCOPED_TRACE(layout.name);
    EXPECT_NE(
        help.find(std::string(layout.name) + (&layout == &kDefaultLayout ? ", the default:" : ":")),
        std::string::npos);
    EXPECT_NE(help.find(layout_text(layout)), std::string::npos);
    EXPECT_NE(manual.find("*" + std::string(layout.name) + "*"), std::string::npos);
    EXPECT_NE(manual.find("*" + layout_text(layout) + "*"), std::string::npos);
    // The name is a layout as good as its slots.
    EXPECT_EQ(parse_arguments({"--layout", std::string(layout.name), "p"}).slots, slots_of(layout));
  }
  // The help lists the choices after "choices:", the manual page each in bold (the
  // symbols as "*symbol1* ... *symbol8*").
  std::istringstream listed(help.substr(help.find("choices: ") + 9));
  std::vector<std::string> words{std::istream_iterator<std::string>(listed), {}};
  EXPECT_NE(manual.find("*symbol1* ... *symbol8*"), std::string::npos);
  for (const std::string_view choice : format_fields) {
    if (choice.empty()) continue;
    SCOPED_TRACE(choice);
    EXPECT_NE(std::find(words.begin(), words.end(), choice), words.end());
    if (choice.starts_with("symbol")) continue;
    std::string bold(1, '*');
    bold += choice;
    bold += '*';
    EXPECT_NE(manual.find(bold), std::string::npos);
  }
  EXPECT_EQ(parse_arguments({"p"}).slots, default_slots());
}

TEST(converter_arguments, usage_errors_name_the_problem) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--layout", "CAID,Name", "p"}, "unknown slot choice 'Name' in --layout"},
      {{"--layout", ",,,,,,,,,,,,,,,,", "p"}, "--layout has more than 16 slots"},
      {{"--symbol", "9=x", "p"}, "--symbol wants N=TEXT with N from 1 to 8, not '9=x'"},
      {{"--symbol", "1", "p"}, "--symbol wants N=TEXT with N from 1 to 8, not '1'"},
      {{"--symbol=0=x", "p"}, "--symbol wants N=TEXT with N from 1 to 8, not '0=x'"},
      {{"--caid"}, "--caid needs a value"},
      {{"--colour", "p"}, "unknown option '--colour'"},
      {{"--caid", "1"}, "no page given"},
      {{"--output=", "p"}, "--output needs a file name"},
      {{"--output", "", "p"}, "--output needs a file name"},
      {{}, "no page given"},
      // A layout of empty slots only, and texts that would break or hide in a line.
      {{"--layout", "", "p"}, "--layout has no slot choice"},
      {{"--layout=,,,", "p"}, "--layout has no slot choice"},
      {{"--caid", "0B00\n0500", "p"}, "--caid has a control character"},
      {{"--caid=0B00\r", "p"}, "--caid has a control character"},
      {{"--caid", "0B\x7F", "p"}, "--caid has a control character"},
      {{"--symbol", "2=a\tb", "p"}, "--symbol 2 has a control character"},
      {{"--symbol", "8=\xC2\x85", "p"}, "--symbol 8 has a control character"},
      // Bytes that are no UTF-8 would reach the lines raw: a lone Latin-1 byte, a cut
      // sequence, an overlong form, a surrogate.
      {{"--caid", "0B00\xB0", "p"}, "--caid is not UTF-8"},
      {{"--caid=\xC3", "p"}, "--caid is not UTF-8"},
      {{"--symbol", "3=\xC0\xAF", "p"}, "--symbol 3 is not UTF-8"},
      {{"--symbol", "1=\xED\xA0\x80", "p"}, "--symbol 1 is not UTF-8"},
      // --update merges into a file of Oscam's, in one of its two forms.
      {{"--update", "f", "--output", "o", "p"}, "--update and --output cannot be given together"},
      {{"--update=", "p"}, "--update needs a file name"},
      {{"--update", "-", "p"}, "--update needs a file name"},
      {{"--prune", "p"}, "--prune needs --update"},
      {{"--dry-run", "p"}, "--dry-run needs --update"},
      {{"--update", "f", "--layout", "SrvID,:,CAID,|,name", "p"},
       "--update takes the srvid layout CAID,:,SrvID,|,provider,|,name,|,type,|,description or "
       "the srvid2 layout SrvID,:,CAID,|,name,|,type,|,description,|,provider, not this one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    expect_throw_msg<UsageError>([&] { parse_arguments(c.args); }, c.message);
  }
}

TEST(converter_arguments, layouts_symbols_and_pages_are_read) {
  const auto options =
      parse_arguments({"--layout=name,,@", "--symbol", "8=a=b", "--caid=", "--", "-page", "p2"});
  EXPECT_EQ(options.slots[0], "name");
  EXPECT_EQ(options.slots[1], "");
  EXPECT_EQ(options.slots[2], "@");
  EXPECT_EQ(options.slots[3], "");
  EXPECT_EQ(options.symbols[7], "a=b");
  EXPECT_EQ(options.caid, "");
  EXPECT_EQ(options.pages, (std::vector<std::string>{"-page", "p2"}));
  const auto defaults = parse_arguments({"p"});
  EXPECT_EQ(defaults.caid, "0B00");
  EXPECT_EQ(defaults.slots[10], "description");
  // Text beyond ASCII is no control character: "°" is C2 B0.
  EXPECT_EQ(parse_arguments({"--caid", "0B00°", "p"}).caid, "0B00°");
}

// On Windows the converter expands the wildcards of page operands itself, as cmd's programs
// do; `expand_wildcards` is the same on every system, so it is checked everywhere.
TEST_F(converter, wildcards_name_the_matching_files_of_a_folder) {
  // Names are UTF-8: a path made from a plain char string would take Windows' ANSI code page.
  for (const char8_t* name :
       {u8"b.html", u8"A.HTML", u8"c.htm", u8"notes.txt", u8"ü.html", u8"ab.html.bak"})
    std::ofstream(dir_ / fs::path(name)) << "x";
  fs::create_directory(dir_ / "folder.html");
  const std::string in = dir_.string() + "/";
  struct Case {
    std::string operand;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {in + "*.html", {in + "A.HTML", in + "b.html", in + "ü.html"}},
      {in + "?.htm", {in + "c.htm"}},
      {in + "?.html", {in + "A.HTML", in + "b.html", in + "ü.html"}},  // ? is one character
      {in + "*.HT*",
       {in + "A.HTML", in + "ab.html.bak", in + "b.html", in + "c.htm", in + "ü.html"}},
      {in + "a*b*", {in + "ab.html.bak"}},
      {in + "*.pdf", {in + "*.pdf"}},    // nothing matches: kept, to be reported
      {in + "b.html", {in + "b.html"}},  // no wildcard: as typed
      {in + "missing.html", {in + "missing.html"}},
      {in + "none/*.html", {in + "none/*.html"}},  // a folder that does not exist
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operand);
    EXPECT_EQ(expand_wildcards(c.operand), c.files);
  }
}

TEST(converter_arguments, only_windows_expands_page_wildcards_and_never_option_values) {
  const auto options = parse_arguments({"--symbol", "1=*", "--caid=?", "no-such-*.html"});
  EXPECT_EQ(options.symbols[0], "*");
  EXPECT_EQ(options.caid, "?");
  EXPECT_EQ(options.pages, std::vector<std::string>{"no-such-*.html"});
  const std::string fixtures = std::string(kFixtures) + "/";
  const auto pages = parse_arguments({fixtures + "sample_1?e.html"}).pages;
  EXPECT_EQ(pages, std::vector<std::string>{
                       fixtures + (kExpandWildcards ? "sample_13e.html" : "sample_1?e.html")});
}

TEST_F(converter, every_fixture_page_makes_the_lines_beside_it) {
  for (const auto& entry : fs::directory_iterator(kFixtures)) {
    if (entry.path().extension() != ".html") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const CliRun run = run_cli({entry.path().string()});
    const std::string lines = fixture_lines(entry.path().stem().string());
    EXPECT_EQ(run.code, 0);
    // A page without lines says so, and the user learns why the output is empty. (What a
    // page of another design says is a_page_of_another_design_is_named_and_its_lines_stay's.)
    if (!entry.path().stem().string().starts_with("satellite_")) {
      EXPECT_EQ(run.err, lines.empty() ? eol("varrowby-cli: " + entry.path().string() +
                                             ": no channel rows found\n")
                                       : "");
    }
    EXPECT_EQ(run.out, eol(lines));
  }
}

TEST_F(converter, prints_one_line_per_channel_of_every_page_in_order) {
  const CliRun run = run_cli({kSample, kFixtures + "/single_byte_page.html"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, eol(fixture_lines("sample_13e") + fixture_lines("single_byte_page")));
}

TEST_F(converter, layout_caid_and_symbols_shape_the_lines) {
  const CliRun run =
      run_cli({"--caid", "0500", "--symbol", "1=#", "--layout", "symbol1,SrvID,:,CAID,@,,name",
               kFixtures + "/single_byte_page.html"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, eol("#A:0500@Caf TV\n"));
}

TEST_F(converter, writes_the_output_file_replacing_an_old_one) {
  const fs::path out = dir_ / "oscam.srvid";
  std::ofstream(out, std::ios::binary) << "old content that is longer than the new\n";
  const CliRun run = run_cli({"--output", out.string(), kFixtures + "/single_byte_page.html"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(read_file(out), eol(fixture_lines("single_byte_page")));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

#ifndef _WIN32
TEST_F(converter, a_replaced_output_keeps_its_permissions) {
  const fs::path out = dir_ / "private.srvid";
  std::ofstream(out, std::ios::binary) << "old\n";
  fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(run_cli({"--output", out.string(), kFixtures + "/single_byte_page.html"}).code, 0);
  EXPECT_EQ(fs::status(out).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(read_file(out), fixture_lines("single_byte_page"));
}
#endif

TEST_F(converter, a_failing_page_writes_nothing_at_all) {
  const fs::path out = dir_ / "oscam.srvid";
  std::ofstream(out, std::ios::binary) << "keep me\n";
  const std::string missing = (dir_ / "missing.html").string();
  const CliRun run = run_cli({"--output", out.string(), kSample, missing, kFixtures});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, eol("varrowby-cli: " + missing + ": No such file or directory\n" +
                         "varrowby-cli: " + kFixtures + ": not a regular file\n"));
  EXPECT_EQ(read_file(out), "keep me\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  const CliRun to_stdout = run_cli({kSample, missing});
  EXPECT_EQ(to_stdout.code, 1);
  EXPECT_EQ(to_stdout.out, "");
}

TEST_F(converter, an_output_that_cannot_be_written_fails_with_the_system_text) {
  const std::string out = (dir_ / "no such folder" / "x.txt").string();
  const CliRun run = run_cli({"--output", out, kSample});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, eol("varrowby-cli: " + out + ": No such file or directory\n"));
}

TEST_F(converter, reads_and_writes_paths_with_any_characters) {
  const fs::path folder = dir_ / fs::path(u8"Каналы café 衛星 list");
  fs::create_directories(folder);
  fs::copy_file(kFixtures + "/single_byte_page.html", folder / fs::path(u8"Амос 4W.html"));
  const fs::path out = folder / fs::path(u8"oscam ключи.srvid");
  const auto text = [](const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
  };
  const CliRun run = run_cli({"--output", text(out), text(folder / fs::path(u8"Амос 4W.html"))});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(out), eol(fixture_lines("single_byte_page")));
}

#ifndef _WIN32
TEST_F(converter, an_unprivileged_user_gets_the_rules_of_the_folder_and_the_file) {
  const fs::path folder = dir_ / "read-only";
  fs::create_directories(folder);
  fs::permissions(dir_, fs::perms::all);
  // Root writes anywhere: run the converter as the user nobody then, with a copy of it and
  // of the page where nobody can reach them, wherever the build lies.
  const fs::path program = dir_ / "varrowby-cli";
  const fs::path page = dir_ / "page.html";
  fs::copy_file(VARROWBY_CLI, program);
  fs::copy_file(kFixtures + "/single_byte_page.html", page);
  fs::permissions(program, fs::perms(0755));
  fs::permissions(page, fs::perms(0444));
  const std::string lines = fixture_lines("single_byte_page");
  // A file nobody may write beside one they may, in a folder that takes no new file.
  const fs::path in_place = folder / "writable.srvid", refused = folder / "read-only.srvid";
  std::ofstream(in_place, std::ios::binary) << "an old and longer content\n";
  std::ofstream(refused, std::ios::binary) << "old\n";
  fs::permissions(in_place, fs::perms(0666));
  fs::permissions(refused, fs::perms(0444));
  fs::permissions(folder, fs::perms(0555));
  struct Case {
    fs::path out;
    int code;
    std::string err, content;
  };
  const Case cases[] = {
      {folder / "new.srvid", 1, "Permission denied", ""},
      {in_place, 0, "", lines},
      {refused, 1, "Permission denied", "old\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out.string());
    RunOptions as_nobody;
    as_nobody.unprivileged = true;
    as_nobody.program = program.string();
    const CliRun run = run_cli({"--output", c.out.string(), page.string()}, as_nobody);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.err,
              c.err.empty() ? "" : "varrowby-cli: " + c.out.string() + ": " + c.err + "\n");
    EXPECT_EQ(read_file(c.out), c.content);
  }
  EXPECT_EQ(output_cases::leftovers(dir_), "");
  fs::permissions(folder, fs::perms::owner_all);
}

// Starts the converter with `args`, SIGXFSZ's default action and `file_limit` on the size
// of the files it writes. Returns its process id.
pid_t start_cli(const std::vector<std::string>& args, rlim_t file_limit) {
  std::vector<std::string> argv_text = {VARROWBY_CLI};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit no_core{0, 0}, files{file_limit, file_limit};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::setrlimit(RLIMIT_FSIZE, &files);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// Writes a page of plain channel rows of about `bytes`.
fs::path write_rows_page(const fs::path& path, std::size_t bytes) {
  std::string page = "<table width=720><tr><tr>";
  const std::string row = "<tr><td>123</td><td></td><td></td><td>Name</td></tr>";
  page.reserve(bytes + row.size());
  while (page.size() < bytes) page += row;
  std::ofstream(path, std::ios::binary) << page;
  return path;
}

// The signals themselves are tested on OutputFile (output_file_test.cpp); this is the one
// the kernel sends the whole program, when its output reaches the file-size limit.
TEST_F(converter, reaching_the_file_size_limit_removes_the_temporary_file) {
  const fs::path page = write_rows_page(dir_ / "rows.html", 5u << 20);
  const fs::path out = dir_ / "oscam.srvid";
  std::ofstream(out, std::ios::binary) << "old\n";
  const pid_t pid = start_cli({"--output", out.string(), page.string()}, 1 << 19);
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, SIGXFSZ);
  EXPECT_EQ(output_cases::leftovers(dir_), "");
  EXPECT_EQ(read_file(out), "old\n");
}

TEST_F(converter, running_out_of_memory_says_so_and_leaves_the_output) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#endif
  // 40 MB of channel rows cannot be read within 64 MB of address space.
  const fs::path page_path = write_rows_page(dir_ / "large.html", 40u << 20);
  const fs::path out = dir_ / "oscam.srvid";
  std::ofstream(out, std::ios::binary) << "old\n";
  RunOptions limited;
  limited.shell_setup = "ulimit -v 65536; ";
  const CliRun run = run_cli({"--output", out.string(), page_path.string()}, limited);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "varrowby-cli: out of memory\n");
  EXPECT_EQ(read_file(out), "old\n");
  EXPECT_EQ(output_cases::leftovers(dir_), "");
}

// Too little room for the thread that takes the signals: the converter says it is out of
// memory, as for any other allocation, and writes nothing; it never aborts.
TEST_F(converter, no_room_for_its_threads_is_told_as_out_of_memory) {
  const fs::path program = dir_ / "varrowby-cli";
  const fs::path page = dir_ / "page.html";
  fs::copy_file(VARROWBY_CLI, program);
  fs::copy_file(kFixtures + "/single_byte_page.html", page);
  fs::permissions(folder_.path(), fs::perms(0755));
  fs::permissions(dir_, fs::perms(0777));
  fs::permissions(page, fs::perms(0444));
  struct Case {
    std::string limit;
    bool unprivileged;  // root is never held to a limit of processes
    bool must_fail;
  };
  std::vector<Case> cases;
  // AddressSanitizer cannot run under an address-space limit, and its leak check needs a
  // thread of its own at exit, which a limit of processes refuses.
#if !defined(__SANITIZE_ADDRESS__)
  cases.push_back({"ulimit -u 1", true, true});
  for (const int mib : {6, 8, 10, 12})
    cases.push_back({"ulimit -v " + std::to_string(mib << 10), false, false});
#else
  GTEST_SKIP() << "AddressSanitizer needs room and a thread that these limits refuse";
#endif
  const fs::path out = dir_ / "out.srvid";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    std::ofstream(out, std::ios::binary) << "old\n";
    fs::permissions(out, fs::perms(0666));
    RunOptions limited;
    limited.program = program.string();
    // A user of its own, whom no other test runs as: a limit of processes counts all of
    // the user's processes, and the other tests' would make the start itself fail.
    if (c.unprivileged && output_cases::is_root())
      limited.user = output_cases::User{65532, 65532, {}};
    // bash: dash knows no ulimit -u.
    limited.shell_setup = "exec bash -c '" + c.limit + "; exec \"$0\" \"$@\"' ";
    const CliRun run = run_cli({"--output", out.string(), page.string()}, limited);
    if (run.code == 0 && !c.must_fail) {
      EXPECT_EQ(read_file(out), fixture_lines("single_byte_page"));
      continue;
    }
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "varrowby-cli: out of memory\n");
    EXPECT_EQ(read_file(out), "old\n");
    EXPECT_EQ(output_cases::leftovers(dir_), "");
  }
}

// Writes test::nested_tables_page(levels) to `path`.
fs::path write_nested_page(const fs::path& path, int levels) {
  std::ofstream(path, std::ios::binary) << test::nested_tables_page(levels);
  return path;
}

TEST_F(converter, lines_stream_out_in_memory_that_cannot_hold_them) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#endif
  // 14 KB of page, 40 MB of lines, 32 MB of address space.
  const fs::path page = write_nested_page(dir_ / "nested.html", 400);
  const fs::path out = dir_ / "oscam.srvid";
  RunOptions limited;
  limited.shell_setup = "ulimit -v 32768; ";
  const CliRun run = run_cli({"--quiet", "--output", out.string(), page.string()}, limited);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "");
  std::uintmax_t expected = 0;
  for (const ChannelRecord& record : test::read_channels(read_file(page))) {
    expected += compose_line(record, "0B00", {}, default_slots()).size() + 1;
  }
  EXPECT_GT(expected, 40'000'000u);
  EXPECT_EQ(fs::file_size(out), expected);
}

TEST_F(converter, pages_that_are_no_regular_files_are_not_found_at_once) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo.html").c_str(), 0600), 0);
  // A page over the size limit is refused from its size, before anything is read.
  const fs::path huge = dir_ / "huge.html";
  std::ofstream(huge, std::ios::binary) << "x";
  fs::resize_file(huge, std::uintmax_t{100} << 30);
  struct Case {
    std::string page, message;
  };
  const Case cases[] = {
      {(dir_ / "fifo.html").string(), "not a regular file"},
      {"/dev/null", "not a regular file"},
      {dir_.string(), "not a regular file"},
      {huge.string(), "File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const CliRun run = run_cli({c.page});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "varrowby-cli: " + c.page + ": " + c.message + "\n");
  }
}

// A page of channel rows with the given SID texts (decimal) and names.
std::string rows_page(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::string page = "<title>13.0E</title><table width=720><tr><tr>";
  for (const auto& [sid, name] : rows) {
    page += "<tr><td>" + sid + "</td><td></td><td></td><td>" + name + "</td></tr>";
  }
  return page;
}

TEST_F(converter, warns_of_lines_that_oscam_would_misread_once_per_page) {
  // Page one: line 2 has a SID above FFFF; lines 1 and 3 have 120 bytes of name, which
  // with "13.0E" twice make 130 bytes of text fields. Page two: line 4 is fine, line 5
  // has a long name.
  const std::string long_name(120, 'N');
  const fs::path one = dir_ / "one.html", two = dir_ / "two.html";
  std::ofstream(one, std::ios::binary)
      << rows_page({{"1", long_name}, {"65536", "Big"}, {"3", long_name}});
  std::ofstream(two, std::ios::binary) << rows_page({{"4", "Fine"}, {"5", long_name}});
  const std::string texts =
      "provider, name, type and description together over 124 bytes, "
      "which Oscam cuts";
  const std::string sid = "a SID above FFFF, which Oscam reads as another channel";
  const std::string caids =
      "128 CAIDs or more, which makes Oscam load nothing from the "
      "whole file";
  const std::string big_caid = "a CAID above FFFF, which Oscam reads as another CAID";
  const auto on = [](const fs::path& page, const std::string& what) {
    return "varrowby-cli: " + page.string() + ": " + what + "\n";
  };
  std::string many_caids = "0B00";
  for (int i = 1; i < 128; ++i) many_caids += ",0B00";
  struct Case {
    std::string title;
    std::vector<std::string> options;
    std::string err;
  };
  const std::string name = "a name over 31 bytes, which Oscam shows cut";
  const std::string bad_caid =
      "a CAID that is not a comma-separated list of hex values, which Oscam reads as FFFF";
  // What every Oscam layout says of these pages with the CAID 0B00.
  // What an Oscam layout says of these pages, with `caid_notes` of the CAID told for page
  // one (3 lines, the first line 1) and for page two (2 lines, the first line 4).
  const auto told = [&](const std::vector<std::string>& caid_notes) {
    std::string one_told = on(one, "2 lines have " + texts + " (first: line 1)") +
                           on(one, "1 line has " + sid + " (first: line 2)");
    std::string two_told = on(two, "1 line has " + texts + " (first: line 5)");
    for (const std::string& note : caid_notes) {
      one_told += on(one, "3 lines have " + note + " (first: line 1)");
      two_told += on(two, "2 lines have " + note + " (first: line 4)");
    }
    return one_told + on(one, "2 lines have " + name + " (first: line 1)") + two_told +
           on(two, "1 line has " + name + " (first: line 5)");
  };
  const std::string usual = told({});
  std::vector<Case> cases = {
      {"the srvid form", {}, usual},
      {"the srvid form by its name", {"--layout", "oscam.srvid"}, usual},
      {"the srvid2 form by its name", {"--layout", "oscam.srvid2"}, usual},
      {"the srvid2 form with empty slots between",
       {"--layout", "SrvID,:,,CAID,|,name,|,type,|,description,|,provider"},
       usual},
      {"another layout", {"--layout", "SrvID,:,name"}, ""},
      {"127 CAIDs", {"--caid", many_caids.substr(5)}, usual},
      {"CAIDs with provider IDs", {"--caid", "0B00@000001@0A,0500@023800"}, usual},
      {"128 CAIDs and one above FFFF",
       {"--caid", many_caids.substr(5) + ",10000"},
       told({big_caid, caids})},
      {"quiet", {"--quiet"}, ""},
  };
  for (const std::string caid : {"0B0G", "0B00:0500", "", "0B00,", "0B00@"}) {
    cases.push_back({"the CAID '" + caid + "'", {"--caid", caid}, told({bad_caid})});
  }
  const CliRun plain = run_cli({"--layout", "SrvID,:,name", one.string(), two.string()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    std::vector<std::string> args = c.options;
    args.push_back(one.string());
    args.push_back(two.string());
    const CliRun run = run_cli(args);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, c.err);
    // The lines stay as the layout makes them: five lines, the SID in full.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 5);
  }
  EXPECT_EQ(plain.out,
            "1:" + long_name + "\n10000:Big\n3:" + long_name + "\n4:Fine\n5:" + long_name + "\n");
}

TEST_F(converter, a_page_of_another_design_is_named_and_its_lines_stay) {
  const auto page = [](const char* name) { return kFixtures + "/" + name + ".html"; };
  const std::string satellite = page("satellite_13e"), package = page("package_19e"),
                    no_tables = page("no_channel_tables");
  const CliRun run = run_cli({satellite, package, no_tables});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "varrowby-cli: " + satellite +
                         ": 2 of 24 table rows hold a service number in their first cell: "
                         "this is not a LyngSat package page\n"
                         "varrowby-cli: " +
                         no_tables + ": no channel rows found\n");
  // The lines are what the rows give, the note aside.
  EXPECT_EQ(run.out, fixture_lines("satellite_13e") + fixture_lines("package_19e"));
  EXPECT_EQ(run_cli({"--quiet", satellite}).err, "");
}

TEST_F(converter, more_lines_than_oscam_loads_without_a_warning_are_named_once) {
  // Oscam warns of its load past 2000 lines, counted over every page of the run.
  std::vector<std::pair<std::string, std::string>> rows;
  for (int i = 1; i <= 1000; ++i) rows.push_back({std::to_string(i), "Channel"});
  const fs::path page = dir_ / "page.html", out = dir_ / "out.srvid";
  std::ofstream(page, std::ios::binary) << rows_page(rows);
  const std::string warning =
      ": 3000 lines: Oscam warns of high CPU load and slow ECM answers over 2000\n";
  EXPECT_EQ(run_cli({page.string(), page.string()}).err, "");
  EXPECT_EQ(run_cli({page.string(), page.string(), page.string()}).err,
            "varrowby-cli: standard output" + warning);
  const CliRun to_file =
      run_cli({"--output", out.string(), page.string(), page.string(), page.string()});
  EXPECT_EQ(to_file.code, 0);
  EXPECT_EQ(to_file.err, "varrowby-cli: " + out.string() + warning);
  // Only Oscam's layouts are held to Oscam's limits.
  EXPECT_EQ(run_cli({"--layout", "SrvID,:,name", page.string(), page.string(), page.string()}).err,
            "");
}

TEST_F(converter, a_run_without_lines_leaves_a_file_that_holds_some) {
  const std::string no_lines = kFixtures + "/no_channel_tables.html";
  const fs::path out = dir_ / "oscam.srvid";
  struct Case {
    std::string title;
    std::optional<std::string> before;  // the file's content, or no file
    std::vector<std::string> pages;
    int code;
    std::string after, err;
  };
  const std::string left = ": no page gave a line; the file is left as it was\n";
  const std::string none = "varrowby-cli: " + no_lines + ": no channel rows found\n";
  const std::string kept = "0B00:FF||Kept|13.0E|13.0E\n0B00:1||Kept|13.0E|13.0E\n";
  const Case cases[] = {
      {"a file with lines",
       kept,
       {no_lines},
       1,
       kept,
       none + "varrowby-cli: " + out.string() + left},
      {"a file with lines, quiet",
       kept,
       {"-q", no_lines},
       1,
       kept,
       "varrowby-cli: " + out.string() + left},
      {"a page with lines among them",
       kept,
       {no_lines, kSample},
       0,
       fixture_lines("sample_13e"),
       none},
      {"an empty file", "", {no_lines}, 0, "", none},
      {"no file", std::nullopt, {no_lines}, 0, "", none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    fs::remove(out);
    if (c.before) std::ofstream(out, std::ios::binary) << *c.before;
    std::vector<std::string> args = {"--output", out.string()};
    args.insert(args.end(), c.pages.begin(), c.pages.end());
    const CliRun run = run_cli(args);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(read_file(out), c.after);
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  }
}

TEST_F(converter, a_dash_reads_standard_input_and_writes_standard_output) {
  RunOptions from_page;
  from_page.stdin_from = kFixtures + "/single_byte_page.html";
  const CliRun run = run_cli({"--output", "-", "-", kSample}, from_page);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, fixture_lines("single_byte_page") + fixture_lines("sample_13e"));
  // A page of no channels says so, under the name of standard input, unless told not to.
  RunOptions from_nothing;
  const CliRun empty = run_cli({"-"}, from_nothing);
  EXPECT_EQ(empty.code, 0);
  EXPECT_EQ(empty.err, "varrowby-cli: standard input: no channel rows found\n");
  EXPECT_EQ(run_cli({"-q", "-"}, from_nothing).err, "");
}

TEST_F(converter, an_output_written_in_place_is_refused_when_it_is_also_a_page) {
  // Written in place because it has a second name: it is read as the second page.
  const fs::path first = dir_ / "first.html", page = dir_ / "page.html";
  fs::copy_file(kSample, first);
  std::ofstream(page, std::ios::binary) << rows_page({{"1", "Kept"}});
  fs::create_hard_link(page, dir_ / "other name.html");
  const CliRun run = run_cli({"--output", page.string(), first.string(), page.string()});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "varrowby-cli: " + page.string() + ": is also a page\n");
  EXPECT_EQ(read_file(page), rows_page({{"1", "Kept"}}));
  EXPECT_EQ(output_cases::leftovers(dir_), "");
  // Standard input is a page too.
  RunOptions from_page;
  from_page.stdin_from = page.string();
  EXPECT_EQ(run_cli({"--output", page.string(), "-"}, from_page).err,
            "varrowby-cli: " + page.string() + ": is also a page\n");
  EXPECT_EQ(read_file(page), rows_page({{"1", "Kept"}}));
  // A descriptor that is a page takes the lines as they come: refused alike.
  const std::string onto_page = quoted(VARROWBY_CLI) + " --output /dev/stdout " +
                                quoted(first.string()) + " " + quoted(page.string()) + " 1<>" +
                                quoted(page.string()) + " 2>/dev/null";
  EXPECT_NE(std::system(onto_page.c_str()), 0);
  EXPECT_EQ(read_file(page), rows_page({{"1", "Kept"}}));
  // A page mounted on the output's name is the same file: refused, however it is reached.
  const fs::path mounted = dir_ / "mounted.srvid";
  std::ofstream(mounted, std::ios::binary) << "old\n";
  if (::mount(page.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) == 0) {
    const CliRun through_mount =
        run_cli({"--output", mounted.string(), first.string(), page.string()});
    ::umount2(mounted.c_str(), MNT_DETACH);
    EXPECT_EQ(through_mount.err, "varrowby-cli: " + mounted.string() + ": is also a page\n");
    EXPECT_EQ(read_file(page), rows_page({{"1", "Kept"}}));
  } else {
    std::cout << "[ SKIPPED  ] a page mounted on the output: " << std::strerror(errno) << '\n';
  }
  // Replaced, a page may be its own output: it is read before it is replaced.
  const fs::path single = dir_ / "single.html";
  std::ofstream(single, std::ios::binary) << rows_page({{"1", "Kept"}});
  const CliRun replaced = run_cli({"--output", single.string(), single.string()});
  EXPECT_EQ(replaced.code, 0);
  EXPECT_EQ(read_file(single), "0B00:1||Kept|13.0E|13.0E\n");
}

TEST_F(converter, a_page_name_that_leads_nowhere_is_told_in_the_systems_words) {
  fs::create_symlink("loop.html", dir_ / "loop.html");
  const fs::path page = dir_ / "page.html";
  fs::copy_file(kSample, page);
  struct Case {
    std::string page, message;
  };
  const Case cases[] = {
      {(dir_ / "loop.html").string(), "Too many levels of symbolic links"},
      {(dir_ / std::string(300, 'n')).string(), "File name too long"},
      {(page / "x").string(), "Not a directory"},
      {(dir_ / "missing.html").string(), "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const CliRun run = run_cli({c.page});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "varrowby-cli: " + c.page + ": " + c.message + "\n");
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(converter, failures_are_told_in_the_systems_own_words) {
  // A folder the writer cannot enter hides whether the page is there.
  const fs::path closed = dir_ / "closed";
  fs::create_directories(closed);
  fs::copy_file(kSample, closed / "page.html");
  fs::permissions(closed, fs::perms::owner_all);
  fs::permissions(folder_.path(), fs::perms(0755));
  fs::permissions(dir_, fs::perms(0755));
  const RunOptions as_nobody = nobodys_copy(dir_);
  const std::string page = (closed / "page.html").string();
  if (::geteuid() != 0) fs::permissions(closed, fs::perms::none);
  const CliRun run = run_cli({page}, as_nobody);
  fs::permissions(closed, fs::perms::owner_all);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "varrowby-cli: " + page + ": Permission denied\n");
}

TEST_F(converter, special_outputs_are_written_as_they_are) {
  const std::string page = kFixtures + "/single_byte_page.html";
  // Standard output named as a file, once a regular file and once a pipe.
  const CliRun to_file = run_cli({"--output", "/dev/stdout", page});
  EXPECT_EQ(to_file.code, 0);
  EXPECT_EQ(to_file.out, fixture_lines("single_byte_page"));
  const fs::path piped = dir_ / "piped";
  const std::string command = quoted(VARROWBY_CLI) + " --output /dev/stdout " + quoted(page) +
                              " | cat > " + quoted(piped.string());
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(read_file(piped), fixture_lines("single_byte_page"));
  // A failed write of the help says why.
  const std::string full =
      quoted(VARROWBY_CLI) + " --help > /dev/full 2> " + quoted((dir_ / "err").string());
  const int status = std::system(full.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
  EXPECT_EQ(read_file(dir_ / "err"), "varrowby-cli: standard output: No space left on device\n");
}
#endif

// The output names of the shared cases, one test a case, skipped with its reason where it
// cannot run.
class converter_output : public converter, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(converter_output, names_are_treated_as_the_shell_would_but_safely) {
  // Cases written by another user run a copy of the converter and the page that the user
  // can reach, wherever the build lies.
  std::string program = VARROWBY_CLI, page = kFixtures + "/single_byte_page.html";
  const fs::path dir = dir_ / "case";
#ifndef _WIN32
  if (output_cases::is_root()) {
    fs::permissions(folder_.path(), fs::perms(0755));
    fs::permissions(dir_, fs::perms(0755));
    fs::copy_file(program, dir_ / "varrowby-cli");
    fs::copy_file(page, dir_ / "page.html");
    fs::permissions(dir_ / "varrowby-cli", fs::perms(0755));
    fs::permissions(dir_ / "page.html", fs::perms(0444));
    program = (dir_ / "varrowby-cli").string();
    page = (dir_ / "page.html").string();
  }
#endif
  const output_cases::Case c = output_cases::all()[GetParam()];
  fs::create_directories(dir);
  const output_cases::Prepared p = c.prepare(dir);
  if (!p.skip_reason.empty()) GTEST_SKIP() << p.skip_reason;
#ifdef _WIN32
  const CliRun run = run_cli({"--output", p.name, page});
#else
  RunOptions options;
  options.program = program;
  options.user = p.user;
  const CliRun run = run_cli({"--output", p.name, page}, options);
#endif
  EXPECT_EQ(run.code, p.error.empty() ? 0 : 1);
  EXPECT_EQ(run.err, p.error.empty() ? "" : eol("varrowby-cli: " + p.name + ": " + p.error + "\n"));
  EXPECT_EQ(c.check(dir), "");
  EXPECT_EQ(output_cases::leftovers(dir), "");
}

INSTANTIATE_TEST_SUITE_P(converter, converter_output,
                         ::testing::Range<std::size_t>(0, output_cases::all().size()),
                         [](const auto& test) { return output_cases::case_name(test.param); });

#ifndef _WIN32
TEST_F(converter, a_write_that_fails_half_way_keeps_the_old_output_and_says_why) {
  std::string page = "<title>13.0E</title><table width=720><tr><tr>";
  for (int i = 1; i <= 2000; ++i) {
    page.append("<tr><td>")
        .append(std::to_string(i))
        .append("</td><td></td><td></td><td>Name</td></tr>");
  }
  std::ofstream(dir_ / "page.html", std::ios::binary) << page;
  const fs::path out = dir_ / "oscam.srvid";
  std::ofstream(out, std::ios::binary) << "keep me\n";
  // Files may grow to 4 KiB, far less than the lines; the write then fails with EFBIG.
  RunOptions limited;
  limited.shell_setup = "trap '' XFSZ; ulimit -f 8; ";
  const CliRun run = run_cli({"--output", out.string(), (dir_ / "page.html").string()}, limited);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "varrowby-cli: " + out.string() + ": File too large\n");
  EXPECT_EQ(read_file(out), "keep me\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(converter, a_failed_write_to_standard_output_says_why) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  RunOptions full_disk;
  full_disk.stdout_to = "/dev/full";
  const CliRun run = run_cli({kSample}, full_disk);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "varrowby-cli: standard output: No space left on device\n");
}
// Runs `command` in the shell with the converter as $CLI; returns its exit code.
int shell(const std::string& command) {
  const int status = std::system(("CLI=" + quoted(VARROWBY_CLI) + "; " + command).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Through an overlay mount a page has an identity of its own, not its lower file's: an
// output written as the lines come over that lower file cannot be told from the page, so
// the page is read before the first line goes out.
TEST_F(converter, a_page_seen_through_an_overlay_is_read_before_the_first_line) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting an overlay needs root";
  for (const char* folder : {"lower", "upper", "work", "merged"})
    fs::create_directory(dir_ / folder);
  std::ofstream(dir_ / "lower" / "page.html", std::ios::binary) << rows_page({{"1", "Kept"}});
  const std::string options = "lowerdir=" + (dir_ / "lower").string() +
                              ",upperdir=" + (dir_ / "upper").string() +
                              ",workdir=" + (dir_ / "work").string();
  if (::mount("overlay", (dir_ / "merged").c_str(), "overlay", 0, options.c_str()) != 0) {
    GTEST_SKIP() << "no overlay mount here: " << std::strerror(errno);
  }
  // More than a block of lines comes before the page is read.
  const fs::path first = write_rows_page(dir_ / "first.html", 4u << 20);
  const std::string first_lines = run_cli({first.string()}).out;
  const fs::path lower = dir_ / "lower" / "page.html";
  const std::string err = (dir_ / "err").string();
  // Quiet: the run's many lines would be told of, which is another test's matter.
  const int code = shell("$CLI --quiet --output /dev/stdout " + quoted(first.string()) + " " +
                         quoted((dir_ / "merged" / "page.html").string()) + " 1<>" +
                         quoted(lower.string()) + " 2>" + quoted(err));
  const std::string written = read_file(lower);
  ::umount2((dir_ / "merged").c_str(), MNT_DETACH);
  ASSERT_GT(first_lines.size(), std::size_t{1} << 20);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(read_file(err), "");
  EXPECT_TRUE(written == first_lines + "0B00:1||Kept|13.0E|13.0E\n")
      << "the page was read after lines were written over it";
}

TEST_F(converter, closed_standard_streams_are_taken_by_no_file_and_still_fail) {
  const std::string page = kFixtures + "/single_byte_page.html";
  const std::string empty = (dir_ / "empty.html").string();
  std::ofstream(empty) << "<p>no tables</p>";
  const std::string out = (dir_ / "out.srvid").string(), err = (dir_ / "err").string();
  // The warning has nowhere to go; it must not land in the output.
  EXPECT_EQ(shell("$CLI --output " + quoted(out) + " " + quoted(empty) + " 2>&-"), 0);
  EXPECT_EQ(read_file(out), "");
  // Using a closed stream fails as before.
  EXPECT_EQ(shell("$CLI " + quoted(page) + " >&- 2>" + quoted(err)), 1);
  EXPECT_EQ(read_file(err), "varrowby-cli: standard output: Bad file descriptor\n");
  fs::remove(out);
  EXPECT_EQ(shell("$CLI --output " + quoted(out) + " - <&- 2>" + quoted(err)), 1);
  EXPECT_EQ(read_file(err), "varrowby-cli: standard input: Bad file descriptor\n");
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(output_cases::leftovers(dir_), "");
}

TEST_F(converter, a_closed_standard_input_named_as_the_output_fails_as_closed) {
  const std::string page = kFixtures + "/single_byte_page.html";
  const fs::path err = dir_ / "err";
  for (const std::string name : {"/dev/stdin", "/dev/fd/0", "/proc/self/fd/0"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(shell("cd " + quoted(dir_.string()) + " && $CLI --output " + name + " " +
                    quoted(page) + " <&- 2>" + quoted(err.string())),
              1);
    EXPECT_EQ(read_file(err), "varrowby-cli: " + name + ": Bad file descriptor\n");
    fs::remove(err);
    EXPECT_TRUE(fs::is_empty(dir_));
  }
}

TEST_F(converter, standard_output_named_any_way_is_written_where_it_stands) {
  const std::string page = kFixtures + "/single_byte_page.html";
  const std::string lines = fixture_lines("single_byte_page");
  for (const std::string name : {"/dev/stdout", "//dev/stdout", "/dev/./stdout", "/proc/self/fd/1",
                                 "/dev/fd/1", "/proc/thread-self/fd/1"}) {
    SCOPED_TRACE(name);
    const fs::path log = dir_ / "log";
    EXPECT_EQ(shell("{ echo head; $CLI --output " + name + " " + quoted(page) + "; echo end; } > " +
                    quoted(log.string())),
              0);
    EXPECT_EQ(read_file(log), "head\n" + lines + "end\n");
  }
  // So is a link to such a name, through any number of links.
  fs::create_symlink("/dev/stdout", dir_ / "stdout.lnk");
  fs::create_symlink("stdout.lnk", dir_ / "out.lnk");
  for (const std::string name : {"stdout.lnk", "out.lnk"}) {
    SCOPED_TRACE(name);
    const fs::path log = dir_ / "log";
    EXPECT_EQ(shell("cd " + quoted(dir_.string()) + " && { echo start; $CLI --output " + name +
                    " " + quoted(page) + "; echo end; } > log"),
              0);
    EXPECT_EQ(read_file(log), "start\n" + lines + "end\n");
  }
  fs::remove(dir_ / "stdout.lnk");
  fs::remove(dir_ / "out.lnk");
  fs::remove(dir_ / "log");
  // A file removed while it is standard output is written, not made again by name.
  const std::string gone = (dir_ / "gone").string();
  EXPECT_EQ(shell("exec 3>" + quoted(gone) + "; rm " + quoted(gone) +
                  "; $CLI --output /proc/self/fd/3 " + quoted(page)),
            0);
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(converter, standard_input_is_read_before_any_line_is_written) {
  // The first page's lines fill more than one block; standard input, a folder, fails.
  const fs::path page = write_rows_page(dir_ / "rows.html", 4u << 20);
  RunOptions from_folder;
  from_folder.stdin_from = dir_.string();
  const CliRun run = run_cli({page.string(), "-"}, from_folder);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "varrowby-cli: standard input: Is a directory\n");
  EXPECT_EQ(run.out, "");
}

TEST_F(converter, standard_input_is_read_no_further_than_the_page_limit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#endif
  // 1.5 GiB of address space hold one page of the limit, not twice that.
  RunOptions endless;
  endless.shell_setup = "ulimit -v 1572864; head -c 1200M /dev/zero | ";
  endless.stdin_from = "/dev/stdin";
  const CliRun run = run_cli({"-"}, endless);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "varrowby-cli: standard input: File too large\n");
}

TEST_F(converter, the_temporary_folder_is_named_when_it_cannot_keep_the_lines) {
  // Only the file may be written, so the lines wait in the temporary folder.
  const fs::path locked = dir_ / "locked";
  fs::create_directories(locked);
  std::ofstream(locked / "out.srvid") << "old\n";
  fs::permissions(locked / "out.srvid", fs::perms(0666));
  fs::permissions(locked, fs::perms(0555));
  fs::permissions(folder_.path(), fs::perms(0755));
  fs::permissions(dir_, fs::perms(0755));
  const fs::path program = dir_ / "varrowby-cli";
  fs::copy_file(VARROWBY_CLI, program);
  const std::string page = (dir_ / "page.html").string();
  fs::copy_file(kFixtures + "/single_byte_page.html", page);
  std::ofstream(dir_ / "a file") << "";
  struct Case {
    std::string folder, error;
  };
  const Case cases[] = {{(dir_ / "missing").string(), "No such file or directory"},
                        {(dir_ / "a file").string(), "Not a directory"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    RunOptions as_nobody;
    as_nobody.unprivileged = true;
    as_nobody.program = program.string();
    as_nobody.shell_setup = "TMPDIR=" + quoted(c.folder) + " ";
    const std::string out = (locked / "out.srvid").string();
    const CliRun run = run_cli({"--output", out, page}, as_nobody);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err,
              "varrowby-cli: " + out + ": temporary folder " + c.folder + ": " + c.error + "\n");
    EXPECT_EQ(read_file(out), "old\n");
  }
  fs::permissions(locked, fs::perms(0755));
}

TEST_F(converter, an_in_place_write_that_fails_keeps_the_whole_output_and_says_where) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  const fs::path small = dir_ / "small";
  fs::create_directories(small);
  if (::mount("varrowby-test", small.c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "no tmpfs here: " << std::strerror(errno);
  }
  // 100 KB of old content with a second name; 600 KB of lines beside it; the copy then
  // needs 500 KB more than the 300 KB left.
  const fs::path out = small / "one.srvid";
  std::ofstream(out, std::ios::binary) << std::string(100u << 10, 'o');
  fs::create_hard_link(out, small / "two.srvid");
  const fs::path page = write_rows_page(dir_ / "rows.html", 1900u << 10);
  const CliRun whole = run_cli({page.string()});
  const CliRun run = run_cli({"--output", out.string(), page.string()});
  std::string kept;
  for (const auto& entry : fs::directory_iterator(small)) {
    if (entry.path().filename().string().starts_with(".one.srvid.varrowby-")) kept = entry.path();
  }
  const std::string whole_copy = kept.empty() ? "" : read_file(kept);
  ::umount2(small.c_str(), MNT_DETACH);
  ASSERT_GT(whole.out.size(), 500u << 10);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "varrowby-cli: " + out.string() +
                         ": No space left on device; it is partly written, and the complete "
                         "output is in " +
                         kept + "\n");
  EXPECT_TRUE(whole_copy == whole.out) << "the kept copy is not the whole output";
}

// A converter started with its standard error on a pipe, which the test reads.
struct Talking {
  pid_t pid = -1;
  int err = -1;  // the read end of the converter's standard error

  // Returns the next line the converter says, "" when it said no more, or what it said
  // of the line when it says nothing for half a minute (it hangs).
  std::string line() const {
    std::string said;
    pollfd ready{err, POLLIN, 0};
    char c = 0;
    while (::poll(&ready, 1, 30000) == 1 && ::read(err, &c, 1) == 1 && c != '\n') {
      said.push_back(c);
    }
    return said;
  }
  // Returns the converter's exit code, or 128 + the signal that ended it.
  int wait() const {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

// Starts the converter with `args`, reading standard input from `input` when it is given.
Talking start_talking_cli(const std::vector<std::string>& args, int input = -1) {
  std::vector<std::string> argv_text = {VARROWBY_CLI};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  int err[2];
  if (::pipe(err) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const int sig : {SIGINT, SIGTERM, SIGPIPE}) ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(err[1], 2);
    ::close(err[0]);
    ::close(err[1]);
    if (input >= 0) ::dup2(input, 0);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(err[1]);
  return {pid, err[0]};
}

TEST_F(converter, a_wait_for_another_programs_lock_is_said_and_can_be_interrupted) {
  const std::string page = kFixtures + "/single_byte_page.html";
  // A file with a second name is written in place, under its lock.
  const fs::path out = dir_ / "out.srvid";
  const std::string old = "an old and longer content\n";
  std::ofstream(out, std::ios::binary) << old;
  fs::create_hard_link(out, dir_ / "two.srvid");
  for (const bool released : {true, false}) {
    SCOPED_TRACE(released ? "released" : "interrupted");
    std::ofstream(out, std::ios::binary) << old;
    // Not handed to the converter, whose copy would hold the lock on.
    const int reader = ::open(out.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(reader, LOCK_SH), 0);
    const Talking cli = start_talking_cli({"--output", out.string(), page});
    ASSERT_GT(cli.pid, 0);
    EXPECT_EQ(cli.line(), "varrowby-cli: waiting for another program to release " + out.string());
    if (released) {
      ::close(reader);
      EXPECT_EQ(cli.wait(), 0);
      EXPECT_EQ(read_file(out), fixture_lines("single_byte_page"));
    } else {
      ::kill(cli.pid, SIGINT);
      EXPECT_EQ(cli.wait(), 128 + SIGINT);
      ::close(reader);
      EXPECT_EQ(read_file(out), old);
    }
    EXPECT_EQ(cli.line(), "");
    ::close(cli.err);
    EXPECT_EQ(output_cases::leftovers(dir_), "");
  }
}

// Returns true once the process `pid` holds `file` open; false when it never does.
bool holds_open(pid_t pid, const fs::path& file) {
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (int tries = 0; tries < 6000; ++tries) {
    std::error_code error;
    for (const auto& fd : fs::directory_iterator(fds, error)) {
      if (fs::read_symlink(fd.path(), error) == file) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Every page is opened once, before the first line is made: a page replaced afterwards is
// read as it was when the run opened it.
TEST_F(converter, a_page_is_read_as_the_run_opened_it) {
  const fs::path page = dir_ / "page.html";
  fs::copy_file(kSample, page);
  int input[2];
  ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);  // the converter holds no writing end
  const fs::path out = dir_ / "out.srvid";
  const Talking cli = start_talking_cli({"--output", out.string(), page.string(), "-"}, input[0]);
  ::close(input[0]);
  ASSERT_GT(cli.pid, 0);
  // Standard input is read once every page is open.
  EXPECT_TRUE(holds_open(cli.pid, page));
  const fs::path other = dir_ / "other.html";
  fs::copy_file(kFixtures + "/single_byte_page.html", other);
  fs::rename(other, page);
  const std::string second = read_file(kFixtures + "/single_byte_page.html");
  EXPECT_EQ(::write(input[1], second.data(), second.size()), static_cast<ssize_t>(second.size()));
  ::close(input[1]);
  EXPECT_EQ(cli.wait(), 0);
  EXPECT_EQ(cli.line(), "");
  ::close(cli.err);
  EXPECT_EQ(read_file(out), fixture_lines("sample_13e") + fixture_lines("single_byte_page"));
}

// More pages than the process may hold open are converted, into an output file too: the
// soft limit is raised, and pages past half the hard one are opened again at their turn.
TEST_F(converter, more_pages_than_the_limit_of_open_files_are_converted) {
  const std::vector<std::string> pages(100, kFixtures + "/single_byte_page.html");
  std::string expected;
  for (std::size_t page = 0; page < pages.size(); ++page)
    expected += fixture_lines("single_byte_page");
  const fs::path out = dir_ / "out.srvid";
  for (const char* limit : {"ulimit -Sn 32; ", "ulimit -n 40; "}) {
    for (const bool to_file : {false, true}) {
      SCOPED_TRACE(std::string(limit) + (to_file ? "--output" : "standard output"));
      RunOptions limited;
      limited.shell_setup = limit;
      std::vector<std::string> args = pages;
      if (to_file) args.insert(args.begin(), {"--output", out.string()});
      const CliRun run = run_cli(args, limited);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.code, 0);
      EXPECT_EQ(to_file ? read_file(out) : run.out, expected);
    }
  }
}

TEST_F(converter, a_page_whose_lines_pass_the_output_limit_is_refused_before_its_first_line) {
  // Each row sits in the name cell of the one before, and a row counts once for every
  // table around it: 415 levels make 258,130 lines of 1.1 GiB in a layout of 16 names.
  std::string bomb = "<table width=720><tr><tr>";
  for (int level = 0; level < 415; ++level) {
    bomb += "<tr><td>1</td><td></td><td></td><td>x<table width=720><tr><tr>";
  }
  const fs::path page = dir_ / "bomb.html";
  std::ofstream(page, std::ios::binary) << bomb;
  std::string names = "name";
  for (int slot = 1; slot < 16; ++slot) names += ",name";
  const fs::path out = dir_ / "out.srvid";
  std::ofstream(out, std::ios::binary) << "old\n";
  for (const std::string& output : {out.string(), std::string("-")}) {
    SCOPED_TRACE(output);
    const CliRun run = run_cli({"--output", output, "--layout", names, kSample, page.string()});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "varrowby-cli: " + page.string() +
                           ": 258130 lines, 1.1 GiB: over the output limit of 1 GiB a page "
                           "(--no-output-limit lifts it)\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(read_file(out), "old\n");
  }
  // A stream takes the lines as they come: the earlier page's blocks are out before the
  // refusal, whole lines in order, all but fewer than a block's bytes at their end.
  const fs::path rows = write_rows_page(dir_ / "rows.html", 1u << 20);
  const std::string rows_lines = run_cli({"--layout", names, rows.string()}).out;
  const fs::path streamed = dir_ / "streamed";
  const fs::path code = dir_ / "code";
  const std::string piped = "{ " + quoted(VARROWBY_CLI) + " --layout " + names + " " +
                            quoted(rows.string()) + " " + quoted(page.string()) +
                            " 2>/dev/null; echo $? > " + quoted(code.string()) + "; } | cat > " +
                            quoted(streamed.string());
  EXPECT_EQ(std::system(piped.c_str()), 0);
  EXPECT_EQ(read_file(code), "1\n");
  const std::string got = read_file(streamed);
  ASSERT_GT(rows_lines.size(), kLineBlock);
  EXPECT_GE(got.size(), kLineBlock);
  EXPECT_LT(rows_lines.size() - got.size(), kLineBlock);
  EXPECT_TRUE(rows_lines.starts_with(got)) << "not the first lines of the earlier page";
  EXPECT_EQ(got.back(), '\n');
  // Lifted, the lines are made: all of them.
  const std::string lifted = quoted(VARROWBY_CLI) + " --no-output-limit -q --layout " + names +
                             " " + quoted(page.string()) + " | wc -c > " +
                             quoted((dir_ / "count").string());
  EXPECT_EQ(std::system(lifted.c_str()), 0);
  EXPECT_GT(std::stoull(read_file(dir_ / "count")), std::uint64_t{1} << 30);
}
#endif

// The lines of kSample: 0B00:FF Alpha One, 0B00:400 BetaHD, 0B00:0 Gammas Kids.
constexpr const char* kSrvid2Layout = "SrvID,:,CAID,|,name,|,type,|,description,|,provider";

TEST_F(converter, update_merges_the_pages_into_the_file) {
  const std::string old_file =
      "# mine\r\n0B00:00FF||Old name|13.0\xC2\xB0"
      "E|13.0\xC2\xB0"
      "E\r\n0B00:0777||Gone|TV|\r\n"
      "1830:0001|p|Other|TV|\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string file_name, old_file, expected_file, out, err;
  };
  const Case cases[] = {
      {"changed, added and kept, with the file's CR LF",
       {},
       "oscam.srvid",
       old_file,
       "# mine\r\n0B00:FF||Alpha One|13.0\xC2\xB0"
       "E|13.0\xC2\xB0"
       "E\r\n0B00:0777||Gone|TV|\r\n"
       "0B00:400||BetaHD|13.0\xC2\xB0"
       "E|13.0\xC2\xB0"
       "E\r\n"
       "0B00:0||Gammas Kids  Co +1|13.0\xC2\xB0"
       "E|13.0\xC2\xB0"
       "E\r\n1830:0001|p|Other|TV|\r\n",
       "",
       "varrowby-cli: {file}: 2 added, 1 changed, 0 unchanged, 1 not on the pages (kept)\n"},
      {"pruned and quiet",
       {"--prune", "-q"},
       "oscam.srvid",
       "0B00:0777||Gone|TV|\n1830:0001|p|Other|TV|\n",
       "0B00:FF||Alpha One|13.0\xC2\xB0"
       "E|13.0\xC2\xB0"
       "E\n"
       "0B00:400||BetaHD|13.0\xC2\xB0"
       "E|13.0\xC2\xB0"
       "E\n"
       "0B00:0||Gammas Kids  Co +1|13.0\xC2\xB0"
       "E|13.0\xC2\xB0"
       "E\n1830:0001|p|Other|TV|\n",
       "",
       ""},
      {"a dry run shows the changes and writes nothing",
       {"--dry-run", "--prune"},
       "oscam.srvid",
       "0B00:0777||Gone|TV|\n0B00:FF||Alpha One|13.0\xC2\xB0"
       "E|13.0\xC2\xB0"
       "E\n",
       "0B00:0777||Gone|TV|\n0B00:FF||Alpha One|13.0\xC2\xB0"
       "E|13.0\xC2\xB0"
       "E\n",
       "- 0B00:0777||Gone|TV|\n+ 0B00:400||BetaHD|13.0\xC2\xB0"
       "E|13.0\xC2\xB0"
       "E\n"
       "+ 0B00:0||Gammas Kids  Co +1|13.0\xC2\xB0"
       "E|13.0\xC2\xB0"
       "E\n"
       "2 added, 0 changed, 1 unchanged, 1 not on the pages (removed)\n",
       ""},
      {"srvid2 lines with the srvid2 layout, a byte-order mark removed",
       {"--layout", kSrvid2Layout},
       "oscam.srvid2",
       "\xEF\xBB\xBF"
       "00FF:0B00|Old|TV||",
       "FF:0B00|Alpha One|13.0\xC2\xB0"
       "E|13.0\xC2\xB0"
       "E|\n"
       "400:0B00|BetaHD|13.0\xC2\xB0"
       "E|13.0\xC2\xB0"
       "E|\n"
       "0:0B00|Gammas Kids  Co +1|13.0\xC2\xB0"
       "E|13.0\xC2\xB0"
       "E|\n",
       "",
       "varrowby-cli: {file}: the byte-order mark at its start, which Oscam misreads, is removed\n"
       "varrowby-cli: {file}: 2 added, 1 changed, 0 unchanged, 0 not on the pages (kept)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_ / c.file_name;
    std::ofstream(file, std::ios::binary) << c.old_file;
    std::vector<std::string> args = {"--update", file.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(kSample);
    const CliRun run = run_cli(args);
    std::string err = c.err;
    for (std::size_t at; (at = err.find("{file}")) != std::string::npos;) {
      err.replace(at, 6, file.string());
    }
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, eol(c.out));
    EXPECT_EQ(run.err, eol(err));
    EXPECT_EQ(read_file(file), c.expected_file);
    EXPECT_EQ(output_cases::leftovers(dir_), "");
  }
}

TEST_F(converter, update_refuses_a_file_it_cannot_merge_and_leaves_it) {
  const fs::path folder = dir_ / "folder";
  fs::create_directories(folder);
  const fs::path large = dir_ / "large.srvid";
  std::ofstream(large, std::ios::binary) << "# large\n";
  fs::resize_file(large, (std::uint64_t{64} << 20) + 1);
  struct Case {
    std::string file, content;  // content "" : the test made it
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {"missing.srvid", "", {}, "No such file or directory"},
      {"folder", "", {}, "not a regular file"},
      {"large.srvid", "", {}, "larger than 64 MiB, more than an oscam.srvid can be"},
      {"holds-a-nul.srvid",
       std::string("0B00:0001|p|A|TV|\n\0\n", 20),
       {},
       "not a text file (it holds a NUL byte)"},
      {"oscam.srvid2",
       "0001:0B00|A|TV||\n",
       {},
       "is named for srvid2 lines: give --layout " + std::string(kSrvid2Layout)},
      {"oscam.srvid",
       "0B00:0001|p|A|TV|\n",
       {"--layout", kSrvid2Layout},
       "is named for srvid lines: give --layout "
       "CAID,:,SrvID,|,provider,|,name,|,type,|,description (the default)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path file = dir_ / c.file;
    if (!c.content.empty()) std::ofstream(file, std::ios::binary) << c.content;
    const std::string before = read_file(file);
    std::vector<std::string> args = {"--update", file.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(kSample);
    const CliRun run = run_cli(args);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, eol("varrowby-cli: " + file.string() + ": " + c.message + "\n"));
    EXPECT_EQ(read_file(file), before);
  }
  EXPECT_FALSE(fs::exists(dir_ / "missing.srvid"));
  EXPECT_EQ(fs::file_size(large), (std::uint64_t{64} << 20) + 1);
  EXPECT_EQ(output_cases::leftovers(dir_), "");
}

#ifndef _WIN32
TEST_F(converter, update_keeps_the_rules_of_output_for_its_file) {
  // A file with a second name is written in place, so it is refused when it is also a page.
  const fs::path file = dir_ / "oscam.srvid";
  const std::string old_file = "0B00:00FF||Old|TV|\n";
  std::ofstream(file, std::ios::binary) << old_file;
  fs::create_hard_link(file, dir_ / "second name");
  const CliRun page = run_cli({"--update", file.string(), kSample, file.string()});
  EXPECT_EQ(page.code, 1);
  EXPECT_EQ(page.err, "varrowby-cli: " + file.string() + ": is also a page\n");
  EXPECT_EQ(read_file(file), old_file);
  // Written in place, both names see the merge; the file keeps its mode.
  fs::permissions(file, fs::perms(0640));
  EXPECT_EQ(run_cli({"--update", file.string(), "-q", kSample}).code, 0);
  EXPECT_EQ(read_file(dir_ / "second name"), read_file(file));
  EXPECT_EQ(read_file(file).rfind("0B00:FF||Alpha One|", 0), 0u);
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
  // A file the user may not read is left as it was.
  const fs::path closed = dir_ / "closed.srvid";
  std::ofstream(closed, std::ios::binary) << old_file;
  fs::permissions(closed, fs::perms::none);
  fs::permissions(folder_.path(), fs::perms(0755));
  fs::permissions(dir_, fs::perms(0777));
  const RunOptions as_nobody = nobodys_copy(dir_);
  const CliRun unreadable = run_cli({"--update", closed.string(), kSample}, as_nobody);
  EXPECT_EQ(unreadable.code, 1);
  EXPECT_EQ(unreadable.err, "varrowby-cli: " + closed.string() + ": Permission denied\n");
  fs::permissions(closed, fs::perms::owner_read);
  EXPECT_EQ(read_file(closed), old_file);
}

// What another program writes to the file while the converter waits for its lock is kept:
// the merge of what the converter read is not written over it.
TEST_F(converter, update_refuses_a_file_changed_while_it_was_being_updated) {
  // A file with a second name is written in place, under its lock.
  const fs::path file = dir_ / "oscam.srvid";
  std::ofstream(file, std::ios::binary) << "0B00:00FF||Old|TV|\n";
  fs::create_hard_link(file, dir_ / "second name");
  const int other = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(other, LOCK_SH), 0);
  const Talking cli = start_talking_cli({"--update", file.string(), kSample});
  ASSERT_GT(cli.pid, 0);
  EXPECT_EQ(cli.line(), "varrowby-cli: waiting for another program to release " + file.string());
  std::ofstream(file, std::ios::binary | std::ios::app) << "0500:0001||Mine|TV|\n";
  ::close(other);
  EXPECT_EQ(cli.wait(), 1);
  EXPECT_EQ(cli.line(), "varrowby-cli: " + file.string() +
                            ": changed while it was being updated; it is left as it was");
  ::close(cli.err);
  EXPECT_EQ(read_file(file), "0B00:00FF||Old|TV|\n0500:0001||Mine|TV|\n");
  EXPECT_EQ(output_cases::leftovers(dir_), "");
}
#endif

TEST_F(converter, usage_errors_exit_with_two_and_help_and_version_with_zero) {
  const CliRun bad = run_cli({"--layout", "CAID,bogus", kSample});
  EXPECT_EQ(bad.code, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, eol("varrowby-cli: unknown slot choice 'bogus' in --layout (see --help)\n"));
  EXPECT_EQ(run_cli({}).code, 2);

  const CliRun help = run_cli({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("Usage: varrowby-cli ", 0), 0u);
  const CliRun version = run_cli({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out,
            eol(std::string("varrowby-cli ") + kVersion +
                "\nCopyright (C) 2026 The Varrowby developers\n"
                "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
                "This is free software: you are free to change and redistribute it.\n"
                "There is NO WARRANTY, to the extent permitted by law.\n"));
}

}  // namespace
}  // namespace varrowby
