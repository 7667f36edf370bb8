#include "cli/converter.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "common/version.h"
#include "page/channel_page.h"
#include "page/page_file.h"

namespace varrowby {
namespace {

constexpr const char* kProgram = "varrowby-cli";

#ifdef _WIN32
constexpr const char* kLineEnd = "\r\n";
#else
constexpr const char* kLineEnd = "\n";
#endif

Slots parse_layout(const std::string& layout) {
  Slots slots;
  std::size_t slot = 0;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t comma = layout.find(',', begin);
    const std::string item = layout.substr(begin, comma - begin);
    if (slot == kSlotCount) {
      throw std::invalid_argument("--layout has more than 16 slots");
    }
    if (!is_slot_choice(item)) {
      throw std::invalid_argument("unknown slot choice '" + item + "' in --layout");
    }
    slots[slot++] = item;
    if (comma == std::string::npos) break;
    begin = comma + 1;
  }
  return slots;
}

void parse_symbol(const std::string& value, SymbolTexts& symbols) {
  const std::size_t eq = value.find('=');
  const std::string number = value.substr(0, eq);
  if (eq == std::string::npos || number.size() != 1 || number[0] < '1' || number[0] > '8') {
    throw std::invalid_argument("--symbol wants N=TEXT with N from 1 to 8, not '" + value + "'");
  }
  symbols[static_cast<std::size_t>(number[0] - '1')] = value.substr(eq + 1);
}

[[noreturn]] void throw_errno(int error) {
  throw std::system_error(error ? error : EIO, std::generic_category());
}

// Creates `path`, which must not exist yet, for writing bytes; nullptr with errno set.
std::FILE* create_new_file(const std::filesystem::path& path) {
#ifdef _WIN32
  const int fd =
      _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  return fd < 0 ? nullptr : _fdopen(fd, "wb");
#else
  return std::fopen(path.c_str(), "wbx");
#endif
}

// Returns the description of a system_error without the "what_arg: " prefix.
std::string system_message(const std::system_error& e) { return e.code().message(); }

// Returns the default layout as --layout takes it.
std::string default_layout_text() {
  std::string text;
  for (std::string_view choice : kDefaultLayout) {
    if (!text.empty()) text += ',';
    text += choice;
  }
  return text;
}

// Composes the line of every record and writes the lines to `file` in large blocks.
// Returns false when a write failed.
bool write_lines(std::FILE* file, const std::vector<std::vector<ChannelRecord>>& pages,
                 const ConverterOptions& options) {
  std::string block;
  block.reserve(kLineBlock + 4096);
  const auto flush = [file](std::string& lines) {
    const bool ok = std::fwrite(lines.data(), 1, lines.size(), file) == lines.size();
    lines.clear();
    return ok;
  };
  for (const auto& records : pages) {
    if (!append_lines(block, records, options.caid, options.symbols, options.slots, kLineEnd,
                      flush)) {
      return false;
    }
  }
  return flush(block);
}

}  // namespace

std::string usage_text() {
  return std::string("Usage: ") + kProgram +
         " [--caid TEXT] [--symbol N=TEXT]... [--layout SLOTS] [--output FILE] PAGE...\n"
         "Turns saved LyngSat channel pages into Oscam service-ID lines, one per channel.\n"
         "\n"
         "  --caid TEXT       the text of the CAID slot choice (default 0B00)\n"
         "  --symbol N=TEXT   the text of slot choice symbolN, N from 1 to 8\n"
         "  --layout SLOTS    up to 16 comma-separated slot choices; an empty item is an\n"
         "                    empty slot (default " +
         default_layout_text() +
         ")\n"
         "                    choices: CAID SrvID provider name type description : | @\n"
         "                    symbol1 ... symbol8\n"
         "  --output FILE     write the lines to FILE instead of standard output\n"
         "  --help            show this help and exit\n"
         "  --version         show the version and exit\n"
         "\n"
         "Every page is read before anything is written: when a page fails, nothing is\n"
         "written and the exit code is 1. Usage errors exit with 2.\n";
}

ConverterOptions parse_arguments(const std::vector<std::string>& args) {
  ConverterOptions options;
  options.slots = default_slots();
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      options.pages.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      continue;
    }
    if (arg == "--version") {
      options.version = true;
      continue;
    }
    // Options with a value: "--name VALUE" or "--name=VALUE".
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    if (name != "--caid" && name != "--symbol" && name != "--layout" && name != "--output") {
      throw std::invalid_argument("unknown option '" + arg + "'");
    }
    std::string value;
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      throw std::invalid_argument(name + " needs a value");
    }
    if (name == "--caid") {
      options.caid = value;
    } else if (name == "--symbol") {
      parse_symbol(value, options.symbols);
    } else if (name == "--layout") {
      options.slots = parse_layout(value);
    } else {
      options.output = value;
    }
  }
  if (options.pages.empty() && !options.help && !options.version) {
    throw std::invalid_argument("no page given");
  }
  return options;
}

void write_file_atomically(const std::string& path_text,
                           const std::function<bool(std::FILE*)>& write) {
  if (path_text.empty() || path_text.find('\0') != std::string::npos) {
    throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory));
  }
  const std::filesystem::path target = path_from_utf8(path_text);
  static std::atomic<unsigned> counter{0};
  const auto stamp =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::filesystem::path temp;
  std::FILE* file = nullptr;
  for (int attempt = 0; !file; ++attempt) {
    temp = target;
    temp += ".tmp-" + std::to_string(stamp) + "-" + std::to_string(counter++);
    errno = 0;
    file = create_new_file(temp);
    if (!file && (errno != EEXIST || attempt == 100)) throw_errno(errno);
  }
  auto discard = [&] {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
  };
  errno = 0;
  bool ok = true;
#ifndef _WIN32
  // A file that is replaced keeps its permissions, as if it had been written in place.
  struct stat old_file {};
  if (::stat(target.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode)) {
    ok = ::fchmod(fileno(file), old_file.st_mode & 07777) == 0;
  }
#endif
  ok = ok && write(file) && std::fflush(file) == 0;
#ifndef _WIN32
  ok = ok && ::fsync(fileno(file)) == 0;
#endif
  const int write_error = errno;
  if (std::fclose(file) != 0 && ok) {
    const int close_error = errno;
    discard();
    throw_errno(close_error);
  }
  if (!ok) {
    discard();
    throw_errno(write_error);
  }
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  if (ec) {
    discard();
    throw std::system_error(ec);
  }
}

int run_converter(const std::vector<std::string>& args) {
  ConverterOptions options;
  try {
    options = parse_arguments(args);
  } catch (const std::invalid_argument& e) {
    std::cerr << kProgram << ": " << e.what() << " (see --help)\n";
    return 2;
  }
  if (options.help) {
    std::cout << usage_text();
    return std::cout.flush() ? 0 : 1;
  }
  if (options.version) {
    std::cout << kProgram << ' ' << kVersion << '\n';
    return std::cout.flush() ? 0 : 1;
  }

  // Read every page first: a failure must leave nothing written.
  std::vector<std::vector<ChannelRecord>> pages;
  pages.reserve(options.pages.size());
  bool failed = false;
  for (const std::string& page : options.pages) {
    try {
      pages.push_back(parse_lyngsat(page));
    } catch (const std::exception& e) {
      std::cerr << kProgram << ": " << page << ": " << e.what() << '\n';
      failed = true;
    }
  }
  if (failed) return 1;

  if (options.output) {
    try {
      write_file_atomically(*options.output,
                            [&](std::FILE* file) { return write_lines(file, pages, options); });
    } catch (const std::system_error& e) {
      std::cerr << kProgram << ": " << *options.output << ": " << system_message(e) << '\n';
      return 1;
    }
    return 0;
  }
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);  // the line ends are already the platform's
#endif
  errno = 0;
  if (!write_lines(stdout, pages, options) || std::fflush(stdout) != 0) {
    const std::error_code code(errno ? errno : EIO, std::generic_category());
    std::cerr << kProgram << ": standard output: " << code.message() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace varrowby
