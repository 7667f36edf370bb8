// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/converter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "cli/wildcards.h"
#include "common/version.h"
#include "convert/compose_page.h"
#include "files/files.h"
#include "files/output_file.h"
#include "files/page_error.h"
#include "files/page_file.h"
#include "lines/oscam_limits.h"

namespace varrowby {
namespace {

constexpr const char* kProgram = "varrowby-cli";
// What a page that is not there is called, in the words of the window's error box.
constexpr const char* kPageNotFound = "HTML файл не найден";

Slots parse_layout(const std::string& layout) {
  Slots slots;
  std::size_t slot = 0;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t comma = layout.find(',', begin);
    const std::string item = layout.substr(begin, comma - begin);
    if (slot == kSlotCount) {
      throw std::invalid_argument("--layout has more than " + std::to_string(kSlotCount) +
                                  " slots");
    }
    if (!is_slot_choice(item)) {
      throw std::invalid_argument("unknown slot choice '" + item + "' in --layout");
    }
    slots[slot++] = item;
    if (comma == std::string::npos) break;
    begin = comma + 1;
  }
  // A layout of empty slots would make one empty line per channel.
  if (slots == Slots{}) throw std::invalid_argument("--layout has no slot choice");
  return slots;
}

// Returns true when `text` holds a control character (C0, DEL or C1 in UTF-8), which
// would break a line or hide in it.
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

void parse_symbol(const std::string& value, SymbolTexts& symbols) {
  const std::size_t eq = value.find('=');
  const std::string number = value.substr(0, eq);
  const std::size_t symbol = symbol_number(number);
  if (eq == std::string::npos || symbol == 0) {
    throw std::invalid_argument("--symbol wants N=TEXT with N from 1 to 8, not '" + value + "'");
  }
  if (has_control_character(value)) {
    throw std::invalid_argument("--symbol " + number + " has a control character");
  }
  symbols[symbol - 1] = value.substr(eq + 1);
}

// Returns the default layout as --layout takes it.
std::string default_layout_text() {
  std::string text;
  for (std::string_view choice : kDefaultLayout) {
    if (!text.empty()) text += ',';
    text += choice;
  }
  return text;
}

// Where the converter is when a failure comes, so that the message names what failed.
struct Place {
  std::string page;                        // the page being read, if any
  std::string output = "standard output";  // where the lines go
};

// The output would be written in place over one of the pages.
struct OutputIsAPage {};

// The most lines, and bytes of lines, that one page may make unless --no-output-limit is
// given: far more than any real page makes, far less than a page of tables nested in each
// other's cells can (a page of 456 KB makes 75 GB).
constexpr OutputLimit kOutputLimit{10'000'000, std::uint64_t{1} << 30};

// Returns `bytes` in GiB with one decimal ("2.0 GiB").
std::string gib(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1 << 30));
  return text;
}

// Returns the name of `page` in messages.
std::string page_name(const std::string& page) { return page == "-" ? "standard input" : page; }

void report(std::string_view what, std::string_view message) {
  std::cerr << kProgram << ": " << what << ": " << message << '\n';
}

// The one place where a failure becomes the message on standard error and the exit code:
// 2 for a usage error, 1 for anything else. Called while the failure is handled; by then
// unwinding has removed any temporary file (out of memory included).
int report_failure(const Place& place) noexcept {
  try {
    throw;
  } catch (const std::invalid_argument& e) {
    std::cerr << kProgram << ": " << e.what() << " (see --help)\n";
    return 2;
  } catch (const PageError& e) {
    report(page_name(place.page),
           e.kind() == PageError::Kind::not_found ? kPageNotFound : e.what());
  } catch (const OutputIsAPage&) {
    report(place.output, "is also a page");
  } catch (const OutputLimitPassed& e) {
    std::string message = std::to_string(e.lines);
    message += " lines, ";
    message += gib(e.bytes);
    message += ": over the output limit of ";
    message +=
        e.lines > kOutputLimit.lines ? std::to_string(kOutputLimit.lines) + " lines" : "1 GiB";
    message += " a page (--no-output-limit lifts it)";
    report(page_name(place.page), message);
  } catch (const OutputError& e) {
    switch (e.kind()) {
      case OutputError::Kind::output:
        report(place.output, e.what());
        break;
      case OutputError::Kind::temporary_folder:
        report(place.output, "temporary folder " + e.place() + ": " + e.what());
        break;
      case OutputError::Kind::partly_written:
        report(place.output, std::string(e.what()) +
                                 "; it is partly written, and the complete output is in " +
                                 e.place());
        break;
    }
  } catch (const std::system_error& e) {
    report(place.output, e.what());
  } catch (const std::bad_alloc&) {
    std::fputs("varrowby-cli: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::cerr << kProgram << ": " << e.what() << '\n';
  }
  return 1;
}

// What a user reads of each limit of Oscam's that lines pass.
constexpr std::array<std::string_view, kOscamLimitCount> kOscamLimitWords = {
    "provider, name, type and description together over 124 bytes, which Oscam cuts",
    "a SID above FFFF, which Oscam reads as another channel",
    "a CAID above FFFF, which Oscam reads as another CAID",
    "128 CAIDs or more, which makes Oscam load nothing from the whole file",
};

// Says on standard error which of Oscam's limits the lines of `page` pass.
void warn_of_oscam_limits(const std::string& page, const OscamLimitCount& limits) {
  for (std::size_t i = 0; i < kOscamLimitCount; ++i) {
    const auto& passed = limits.passed(static_cast<OscamLimit>(i));
    if (passed.lines == 0) continue;
    report(page_name(page), std::to_string(passed.lines) +
                                (passed.lines == 1 ? " line has " : " lines have ") +
                                std::string(kOscamLimitWords[i]) + " (first: line " +
                                std::to_string(passed.first_line) + ")");
  }
}

// Refuses, before anything is written, an output whose file takes the bytes before the
// last page is read (written as they come, or copied over it in place), when that file is
// one of the pages: it would be overwritten while it is still to be read.
void refuse_output_that_is_a_page(const ConverterOptions& options, const OutputFile& out) {
  const std::optional<FileId> written = out.written_over();
  if (!written) return;
  for (const std::string& page : options.pages) {
    if (file_id(page == "-" ? "/dev/stdin" : page) == written) throw OutputIsAPage{};
  }
}

// Converts the pages of `options` (all checked already, standard input read into
// `standard_input`) into `out`.
// One page at a time, its lines streaming out in blocks as they are made: memory holds
// the page and its tree, never its lines.
void convert(const ConverterOptions& options, PageBytes standard_input, OutputFile& out,
             Place& place) {
  LineBlocks lines(LineLayout(options.caid, options.symbols, options.slots, kLineEnd),
                   [&out](std::string& block) {
                     out.write(block);
                     block.clear();
                     return true;
                   });
  const bool oscam_layout = is_oscam_layout(options.slots);
  std::uint64_t line = 0;
  for (const std::string& page : options.pages) {
    place.page = page;
    OscamLimitCount limits(options.caid);
    std::uint64_t page_lines = 0;
    // Standard input was read first; a second "-" reads what is left of it: nothing.
    compose_page_bytes(
        page == "-" ? std::exchange(standard_input, PageBytes()) : read_page_file(page), lines,
        [&page_lines](std::uint64_t count) {
          page_lines = count;
          return true;
        },
        [&](const ChannelRecord& record) {
          if (oscam_layout) limits.add(record, ++line);
        },
        options.output_limit ? &kOutputLimit : nullptr);
    if (options.quiet) continue;
    if (page_lines == 0) report(page_name(page), "no channel rows found");
    if (oscam_layout) warn_of_oscam_limits(page, limits);
  }
  lines.finish();
  out.commit();
}

// Runs the converter; a failure is thrown, with `place` saying where it came.
int run(const std::vector<std::string>& args, Place& place) {
  const ConverterOptions options = parse_arguments(args);
  if (options.help || options.version) {
    OutputFile::standard_output().write(with_line_ends(
        options.help ? usage_text()
                     : std::string(kProgram) + ' ' + kVersion + '\n' + kLicenceNotice));
    return 0;
  }

  // Check every page before the first line goes out: a missing or unreadable page must
  // leave nothing written. Standard input is read whole now, for the same reason.
  bool failed = false;
  for (const std::string& page : options.pages) {
    if (page == "-") continue;
    place.page = page;
    try {
      check_page_file(page);
    } catch (const PageError&) {
      report_failure(place);
      failed = true;
    }
  }
  if (failed) return 1;
  PageBytes standard_input;
  if (std::find(options.pages.begin(), options.pages.end(), "-") != options.pages.end()) {
    place.page.assign(1, '-');  // not = "-", which GCC 12 takes for an overlapping copy
    standard_input = read_standard_input_page();
  }

  const bool to_standard_output = !options.output || *options.output == "-";
  if (!to_standard_output) place.output = *options.output;
  OutputFile out = to_standard_output ? OutputFile::standard_output() : OutputFile(*options.output);
  refuse_output_that_is_a_page(options, out);
  convert(options, std::move(standard_input), out, place);
  return 0;
}

}  // namespace

std::string usage_text() {
  return std::string("Usage: ") + kProgram +
         " [--caid TEXT] [--symbol N=TEXT]... [--layout SLOTS] [--output FILE] [--quiet]"
         "\n       [--no-output-limit] PAGE...\n"
         "Turns saved LyngSat channel pages into Oscam service-ID lines, one per channel.\n"
         "A PAGE of - is standard input.\n"
         "\n"
         "  --caid TEXT       the text of the CAID slot choice (default 0B00)\n"
         "  --symbol N=TEXT   the text of slot choice symbolN, N from 1 to 8\n"
         "  --layout SLOTS    up to " +
         std::to_string(kSlotCount) +
         " comma-separated slot choices; an empty item is an\n"
         "                    empty slot (default " +
         default_layout_text() +
         ")\n"
         "                    choices: CAID SrvID provider name type description : | @\n"
         "                    symbol1 ... symbol8\n"
         "  --output FILE     write the lines to FILE instead of standard output (- is\n"
         "                    standard output)\n"
         "  -q, --quiet       say nothing of pages without channel rows or of lines that\n"
         "                    Oscam would misread\n"
         "  --no-output-limit make lines of pages whose lines pass 10000000 or 1 GiB,\n"
         "                    which are refused without it\n"
         "  -h, --help        show this help and exit\n"
         "  --version         show the version and exit\n"
         "\n"
         "Every page is checked before anything is written: when a page fails, the\n"
         "exit code is 1 and FILE is left as it was. Usage errors exit with 2.\n";
}

ConverterOptions parse_arguments(const std::vector<std::string>& args) {
  ConverterOptions options;
  options.slots = default_slots();
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      if (kExpandWildcards) {
        for (std::string& page : expand_wildcards(arg)) options.pages.push_back(std::move(page));
      } else {
        options.pages.push_back(arg);
      }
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
    if (arg == "--quiet" || arg == "-q") {
      options.quiet = true;
      continue;
    }
    if (arg == "--no-output-limit") {
      options.output_limit = false;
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
      if (has_control_character(value)) {
        throw std::invalid_argument("--caid has a control character");
      }
      options.caid = value;
    } else if (name == "--symbol") {
      parse_symbol(value, options.symbols);
    } else if (name == "--layout") {
      options.slots = parse_layout(value);
    } else if (value.empty()) {
      throw std::invalid_argument("--output needs a file name");
    } else {
      options.output = value;
    }
  }
  if (options.pages.empty() && !options.help && !options.version) {
    throw std::invalid_argument("no page given");
  }
  return options;
}

int run_converter(const std::vector<std::string>& args) {
  Place place;
  try {
    return run(args, place);
  } catch (...) {
    return report_failure(place);
  }
}

}  // namespace varrowby
