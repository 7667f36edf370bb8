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

#include "cli/options.h"
#include "common/page_error.h"
#include "common/version.h"
#include "convert/pipeline.h"
#include "files/files.h"
#include "files/output_file.h"
#include "files/page_file.h"
#include "lines/line_end.h"
#include "lines/oscam_limits.h"
#include "lines/srvid_merge.h"

namespace varrowby {
namespace {

constexpr const char* kProgram = "varrowby-cli";

// Where the converter is when a failure comes, so that the message names what failed.
struct Place {
  std::string page;                        // the page being read, if any
  std::string output = "standard output";  // where the lines go
  std::string update;                      // the file of --update, while it is read
};

// The output would be written in place over one of the pages.
struct OutputIsAPage {};

// The file of --update is named for the other format than the layout's.
struct UpdateNamedForOtherFormat {
  SrvidFormat fits;
};

// The file of --update changed between its reading and the writing of the merge.
struct UpdateChanged {};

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
  } catch (const UsageError& e) {
    std::cerr << kProgram << ": " << e.what() << " (see --help)\n";
    return 2;
  } catch (const PageError& e) {
    // The system's own words, and these where it has none.
    if (!place.update.empty() && e.kind() == PageError::Kind::too_large) {
      report(place.update, "larger than 64 MiB, more than an oscam.srvid can be");
    } else {
      report(place.update.empty() ? page_name(place.page) : place.update,
             e.kind() == PageError::Kind::not_a_regular_file ? "not a regular file" : e.what());
    }
  } catch (const UpdateNamedForOtherFormat& e) {
    report(place.output,
           e.fits == SrvidFormat::srvid2
               ? "is named for srvid2 lines: give --layout " + layout_text(kSrvid2Layout)
               : "is named for srvid lines: give --layout " + layout_text(kDefaultLayout) +
                     " (the default)");
  } catch (const UpdateChanged&) {
    report(place.output, "changed while it was being updated; it is left as it was");
  } catch (const SrvidFileError& e) {
    report(place.output, e.kind() == SrvidFileError::Kind::not_text
                             ? "not a text file (it holds a NUL byte)"
                             : "larger than 64 MiB, more than an oscam.srvid can be");
  } catch (const SrvidLineError& e) {
    report(place.output, "line " + std::to_string(e.line()) +
                             " of the pages' lines is no entry of the file: " + e.text());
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
    PageHooks hooks;
    hooks.check = [&page_lines](std::uint64_t count) {
      page_lines = count;
      return true;
    };
    hooks.watch = [&](const ChannelRecord& record) {
      if (oscam_layout) limits.add(record, ++line);
    };
    if (options.output_limit) hooks.limit = &kOutputLimit;
    if (page == "-") {
      convert_page(std::exchange(standard_input, PageBytes()), lines, hooks);
    } else {
      convert_page_file(page, lines, hooks);
    }
    if (options.quiet) continue;
    if (page_lines == 0) report(page_name(page), "no channel rows found");
    if (oscam_layout) warn_of_oscam_limits(page, limits);
  }
  lines.finish();
  out.commit();
}

// Returns the lines of the pages of `options`, ending in "\n", with the warnings that
// convert gives.
std::string make_lines(const ConverterOptions& options, PageBytes standard_input, Place& place) {
  std::string out;
  LineBlocks lines(LineLayout(options.caid, options.symbols, options.slots, "\n"),
                   [&out](std::string& block) {
                     out += block;
                     block.clear();
                     return true;
                   });
  std::uint64_t line = 0;
  for (const std::string& page : options.pages) {
    place.page = page;
    OscamLimitCount limits(options.caid);
    std::uint64_t page_lines = 0;
    PageHooks hooks;
    hooks.check = [&page_lines](std::uint64_t count) {
      page_lines = count;
      return true;
    };
    hooks.watch = [&](const ChannelRecord& record) { limits.add(record, ++line); };
    if (options.output_limit) hooks.limit = &kOutputLimit;
    if (page == "-") {
      convert_page(std::exchange(standard_input, PageBytes()), lines, hooks);
    } else {
      convert_page_file(page, lines, hooks);
    }
    if (options.quiet) continue;
    if (page_lines == 0) report(page_name(page), "no channel rows found");
    warn_of_oscam_limits(page, limits);
  }
  lines.finish();
  place.page.clear();
  return out;
}

// Returns the lines of --dry-run: each change as "- old" and "+ new", then the summary.
std::string preview(const MergeReport& report) {
  std::string text;
  for (const LineChange& change : report.changes) {
    if (!change.old_text.empty()) text += "- " + change.old_text + '\n';
    if (!change.new_text.empty()) text += "+ " + change.new_text + '\n';
  }
  return text + merge_summary(report) + '\n';
}

// Merges the lines of the pages into the file of --update, written as --output writes, or
// with --dry-run shows what that would change.
int run_update(const ConverterOptions& options, PageBytes standard_input, Place& place) {
  const std::string& path = *options.update;
  const SrvidFormat format = *srvid_format_of(options.slots);
  place.output = path;
  const std::string name = path_to_utf8(path_from_utf8(path).filename());
  if (name == (format == SrvidFormat::srvid ? "oscam.srvid2" : "oscam.srvid")) {
    throw UpdateNamedForOtherFormat{format == SrvidFormat::srvid ? SrvidFormat::srvid2
                                                                 : SrvidFormat::srvid};
  }
  place.update = path;
  const StampedBytes old = read_stamped_file(path, kMaxSrvidFileBytes);
  place.update.clear();
  std::optional<OutputFile> out;
  if (!options.dry_run) {
    out.emplace(path);
    refuse_output_that_is_a_page(options, *out);
  }
  const std::string lines = make_lines(options, std::move(standard_input), place);
  const std::string_view old_bytes(old.bytes.data(), old.bytes.size());
  const MergeResult merged = merge_srvid(old_bytes, lines, format, {options.prune});
  const MergeReport& result = merged.report;
  if (options.dry_run) {
    OutputFile standard_output = OutputFile::standard_output();
    standard_output.write(with_line_ends(preview(result)));
    standard_output.commit();
    return 0;
  }
  if (merged.bytes != old_bytes) {
    out->write(merged.bytes);
    if (file_stamp(path) != old.stamp) throw UpdateChanged{};
    out->commit();
  }
  if (options.quiet) return 0;
  if (result.bom_removed) {
    report(path, "the byte-order mark at its start, which Oscam misreads, is removed");
  }
  for (const std::uint64_t line : result.long_lines) {
    report(path, "line " + std::to_string(line) + " is over 16384 bytes, which Oscam cuts; kept");
  }
  report(path, merge_summary(result));
  return 0;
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
  if (options.update) return run_update(options, std::move(standard_input), place);

  const bool to_standard_output = !options.output || *options.output == "-";
  if (!to_standard_output) place.output = *options.output;
  OutputFile out = to_standard_output ? OutputFile::standard_output() : OutputFile(*options.output);
  refuse_output_that_is_a_page(options, out);
  convert(options, std::move(standard_input), out, place);
  return 0;
}

}  // namespace

int run_converter(const std::vector<std::string>& args) {
  Place place;
  try {
    return run(args, place);
  } catch (...) {
    return report_failure(place);
  }
}

}  // namespace varrowby
