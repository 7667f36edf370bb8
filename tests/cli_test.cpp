#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/converter.h"
#include "common/version.h"
#include "tests/test_support.h"

namespace varrowby {
namespace {

namespace fs = std::filesystem;

const std::string kFixtures = VARROWBY_FIXTURES;
const std::string kSample = kFixtures + "/sample_13e.html";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The converter ends its lines, and standard error its messages, the platform's way.
#ifdef _WIN32
const std::string kEol = "\r\n";
#else
const std::string kEol = "\n";
#endif

// Returns `text` with every "\n" written as the platform's line end.
std::string eol(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += kEol;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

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
  bool unprivileged = false;  // as the user nobody when the tests run as root
  std::string program = VARROWBY_CLI;
  std::string shell_setup;  // shell commands run before, such as limits
  std::string stdout_to;    // where standard output goes instead of being captured
};

// Runs the real converter with `args` and returns its exit code and output.
CliRun run_cli(const std::vector<std::string>& args, const RunOptions& options = {}) {
  const fs::path dir = current_test_folder();
  const fs::path out = dir / "stdout", err = dir / "stderr";
  std::string command = options.shell_setup;
  if (options.unprivileged && ::geteuid() == 0) {
    command += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  command += quoted(options.program);
  for (const auto& a : args) command.append(" ").append(quoted(a));
  command.append(" >").append(quoted(options.stdout_to.empty() ? out.string() : options.stdout_to));
  command.append(" 2>").append(quoted(err.string())).append(" </dev/null");
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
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
      {{}, "no page given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    expect_throw_msg<std::invalid_argument>([&] { parse_arguments(c.args); }, c.message);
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
  EXPECT_EQ(parse_arguments({"--layout", "", "p"}).slots, Slots{});
}

TEST_F(converter, prints_one_line_per_channel_of_every_page_in_order) {
  const CliRun run = run_cli({kSample, kFixtures + "/single_byte_page.html"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, eol("0B00:FF||Alpha One|13.0°E|13.0°E\n"
                         "0B00:400||BetaHD|13.0°E|13.0°E\n"
                         "0B00:0||Gammas Kids  Co +1|13.0°E|13.0°E\n"
                         "0B00:A||Caf TV|4.0W|4.0W\n"));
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
  EXPECT_EQ(read_file(out), eol("0B00:A||Caf TV|4.0W|4.0W\n"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

#ifndef _WIN32
TEST_F(converter, a_replaced_output_keeps_its_permissions) {
  const fs::path out = dir_ / "private.srvid";
  std::ofstream(out, std::ios::binary) << "old\n";
  fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(run_cli({"--output", out.string(), kFixtures + "/single_byte_page.html"}).code, 0);
  EXPECT_EQ(fs::status(out).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(read_file(out), "0B00:A||Caf TV|4.0W|4.0W\n");
}
#endif

TEST_F(converter, a_failing_page_writes_nothing_at_all) {
  const fs::path out = dir_ / "oscam.srvid";
  std::ofstream(out, std::ios::binary) << "keep me\n";
  const std::string missing = (dir_ / "missing.html").string();
  const CliRun run = run_cli({"--output", out.string(), kSample, missing, kFixtures});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, eol("varrowby-cli: " + missing + ": HTML файл не найден\n" +
                         "varrowby-cli: " + kFixtures + ": HTML файл не найден\n"));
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
  EXPECT_EQ(read_file(out), eol("0B00:A||Caf TV|4.0W|4.0W\n"));
}

#ifndef _WIN32
TEST_F(converter, an_output_into_a_read_only_folder_fails_and_leaves_nothing) {
  const fs::path folder = dir_ / "read-only";
  fs::create_directories(folder);
  fs::permissions(dir_, fs::perms::all);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  const std::string out = (folder / "oscam.srvid").string();
  // Root writes anywhere: run the converter as the user nobody then, with a copy of it and
  // of the page where nobody can reach them, wherever the build lies.
  const fs::path program = dir_ / "varrowby-cli";
  const fs::path page = dir_ / "page.html";
  fs::copy_file(VARROWBY_CLI, program);
  fs::copy_file(kSample, page);
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(page, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  RunOptions as_nobody;
  as_nobody.unprivileged = true;
  as_nobody.program = program.string();
  const CliRun run = run_cli({"--output", out, page.string()}, as_nobody);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "varrowby-cli: " + out + ": Permission denied\n");
  EXPECT_TRUE(fs::is_empty(folder));
  fs::permissions(folder, fs::perms::owner_all);
}
#endif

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
  EXPECT_EQ(version.out, eol(std::string("varrowby-cli ") + kVersion + "\n"));
}

}  // namespace
}  // namespace varrowby
