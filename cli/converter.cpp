// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/converter.h"

#include <algorithm>
#include <array>
#include <chrono>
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
#include <variant>
#include <vector>

#include "cli/options.h"
#include "common/page_error.h"
#include "common/version.h"
#include "convert/notes.h"
#include "convert/pipeline.h"
#include "files/files.h"
#include "files/input_file.h"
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
class OutputIsAPage : public std::runtime_error {
 public:
  OutputIsAPage() : std::runtime_error("is also a page") {}
};

// No page gave a line, and the output is a file that holds some: it is left as it was.
class NothingToWrite : public std::runtime_error {
 public:
  NothingToWrite() : std::runtime_error("no page gave a line; the file is left as it was") {}
};

// The file of --update is named for the other format than the layout's.
class UpdateNamedForOtherFormat : public std::runtime_error {
 public:
  explicit UpdateNamedForOtherFormat(SrvidFormat fits_layout)
      : std::runtime_error("is named for the other format"), fits(fits_layout) {}
  SrvidFormat fits;
};

// The file of --update changed between its reading and the writing of the merge.
class UpdateChanged : public std::runtime_error {
 public:
  UpdateChanged()
      : std::runtime_error("changed while it was being updated; it is left as it was") {}
};

constexpr const OutputLimit& kOutputLimit = kConverterLimit;

// What a user reads of a file for --update that is larger than any srvid file.
constexpr const char* kSrvidTooLarge = "larger than 64 MiB, more than an oscam.srvid can be";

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

// Reports the failure being handled on standard error and returns its exit code.
// The code is 2 for a usage error and 1 for anything else. Call it from a catch block.
int report_failure(const Place& place) noexcept {
  try {
    throw;
  } catch (const UsageError& e) {
    std::cerr << kProgram << ": " << e.what() << " (see --help)\n";
    return 2;
  } catch (const PageError& e) {
    // The system's own words, and these where it has none.
    if (!place.update.empty() && e.kind() == PageError::Kind::too_large) {
      report(place.update, kSrvidTooLarge);
    } else {
      report(place.update.empty() ? page_name(place.page) : place.update,
             e.kind() == PageError::Kind::not_a_regular_file ? "not a regular file" : e.what());
    }
  } catch (const UpdateNamedForOtherFormat& e) {
    report(place.output,
           e.fits == SrvidFormat::srvid2
               ? "is named for srvid2 lines: give --layout " + layout_text(kNamedLayouts[1])
               : "is named for srvid lines: give --layout " + layout_text(kDefaultLayout) +
                     " (the default)");
  } catch (const UpdateChanged& e) {
    report(place.output, e.what());
  } catch (const SrvidFileError& e) {
    report(place.output, e.kind() == SrvidFileError::Kind::not_text
                             ? "not a text file (it holds a NUL byte)"
                             : kSrvidTooLarge);
  } catch (const SrvidLineError& e) {
    report(place.output, "line " + std::to_string(e.line()) +
                             " of the pages' lines is no entry of the file: " + e.text());
  } catch (const OutputIsAPage& e) {
    report(place.output, e.what());
  } catch (const NothingToWrite& e) {
    report(place.output, e.what());
  } catch (const OutputLimitPassed& e) {
    std::string message = std::to_string(e.lines);
    message += " lines, ";
    message += gib(e.bytes);
    message += ": over the output limit of ";
    message += e.lines > kOutputLimit.lines ? std::to_string(kOutputLimit.lines) + " lines"
                                            : std::to_string(kOutputLimit.bytes >> 30) + " GiB";
    message += " a page (--no-output-limit lifts it)";
    report(page_name(place.page), message);
  } catch (const OutputError& e) {
    switch (e.kind()) {
      case OutputError::Kind::output:
        report(place.output, e.what());
        break;
      case OutputError::Kind::not_a_regular_file:
        report(place.output, "not a regular file");
        break;
      case OutputError::Kind::temp_directory:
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
    "a CAID that is not a comma-separated list of hex values, which Oscam reads as FFFF",
    "a name over 31 bytes, which Oscam shows cut",
};

// Returns what a user reads of `note`.
std::string note_words(const Note& note) {
  switch (note.kind) {
    case NoteKind::another_design:
      return std::to_string(note.lines) + " of " + std::to_string(note.of) +
             " table rows hold a service number in their first cell: this is not a LyngSat "
             "package page";
    case NoteKind::oscam_limit:
      return std::to_string(note.lines) + (note.lines == 1 ? " line has " : " lines have ") +
             std::string(kOscamLimitWords[static_cast<std::size_t>(note.limit)]) +
             " (first: line " + std::to_string(note.first_line) + ")";
    case NoteKind::many_lines:
      return std::to_string(note.lines) +
             " lines: Oscam warns of high CPU load and slow ECM answers over " +
             std::to_string(kOscamManyLines);
  }
  return {};
}

// A page checked when the run started and closed again, as more pages than the open files
// allowed were given: it is opened again by name when its turn comes.
struct ClosedPage {
  bool layered = false;  // see InputFile::layered
};

// A page of the run: opened when the run starts and read when its turn comes, or read
// already (standard input, and pages read before the output is written).
using Page = std::variant<InputFile, PageBytes, ClosedPage>;

// Returns the bytes of `page`, named `name`, reading it when it is not read yet.
PageBytes bytes_of(Page&& page, const std::string& name) {
  if (InputFile* file = std::get_if<InputFile>(&page)) return read_page(std::move(*file));
  if (std::holds_alternative<ClosedPage>(page)) return read_page_file(name);
  return std::move(std::get<PageBytes>(page));
}

// Returns true when `page` lies on overlayfs (see InputFile::layered).
bool is_layered(const Page& page) {
  if (const InputFile* file = std::get_if<InputFile>(&page)) return file->layered();
  const ClosedPage* closed = std::get_if<ClosedPage>(&page);
  return closed != nullptr && closed->layered;
}

// Throws OutputIsAPage when `out` writes over a file that is one of the pages.
// Call it before anything is written.
void refuse_output_that_is_a_page(const ConverterOptions& options, const std::vector<Page>& pages,
                                  bool standard_input, const OutputFile& out) {
  const std::optional<FileId> written = out.written_over();
  if (!written) return;
  if (standard_input && file_id("/dev/stdin") == written) throw OutputIsAPage();
  for (std::size_t index = 0; index < pages.size(); ++index) {
    const InputFile* file = std::get_if<InputFile>(&pages[index]);
    if (file != nullptr && file->id() == written) throw OutputIsAPage();
    if (std::holds_alternative<ClosedPage>(pages[index]) &&
        file_id(options.pages[index]) == written) {
      throw OutputIsAPage();
    }
  }
}

// Takes the lock of `out`, saying so when another program holds it for over a second.
void lock_saying_so(OutputFile& out, const std::string& name) {
  if (!out.lock(std::chrono::seconds(1))) {
    std::cerr << kProgram << ": waiting for another program to release " << name << '\n';
    out.wait_for_lock();
  }
}

// Converts `pages`, those of `options`, into `lines`, one at a time, reporting each page's
// notes. Returns the notes of the whole run.
NoteTaker convert_pages(const ConverterOptions& options, std::vector<Page> pages, LineBlocks& lines,
                        Place& place) {
  NoteTaker notes(options.caid, options.slots);
  for (std::size_t index = 0; index < options.pages.size(); ++index) {
    const std::string& page = options.pages[index];
    place.page = page;
    PageOptions page_options = notes.next_page();
    if (options.output_limit) page_options.limit = &kOutputLimit;
    const ConvertedPage made =
        convert_page(bytes_of(std::move(pages[index]), page), lines, page_options);
    const std::vector<Note> page_notes = notes.end_page(made);
    if (options.quiet) continue;
    if (made.stats.channels == 0) report(page_name(page), "no channel rows found");
    for (const Note& note : page_notes) report(page_name(page), note_words(note));
  }
  lines.finish();
  place.page.clear();
  return notes;
}

// Converts `pages`, those of `options`, into `out` and commits it.
// The lines stream out in blocks as they are made.
void convert(const ConverterOptions& options, std::vector<Page> pages, OutputFile& out,
             Place& place) {
  LineBlocks lines(LineLayout(options.caid, options.symbols, options.slots, kLineEnd),
                   [&out](std::string& block) {
                     out.write(block);
                     block.clear();
                     return true;
                   });
  const NoteTaker notes = convert_pages(options, std::move(pages), lines, place);
  // A run that made no line leaves a file that held lines as it was.
  if (notes.lines() == 0 && out.old_size() > 0) throw NothingToWrite{};
  lock_saying_so(out, place.output);
  out.commit();
  if (options.quiet) return;
  for (const Note& note : notes.end_run()) report(place.output, note_words(note));
}

// Returns the lines of the pages of `options`, each ending in "\n"; reports each page's notes.
std::string make_lines(const ConverterOptions& options, std::vector<Page> pages, Place& place) {
  std::string out;
  LineBlocks lines(LineLayout(options.caid, options.symbols, options.slots, "\n"),
                   [&out](std::string& block) {
                     out += block;
                     block.clear();
                     return true;
                   });
  convert_pages(options, std::move(pages), lines, place);
  return out;
}

// Returns the lines of --dry-run: each change as "- old" and "+ new", then the summary.
std::string preview(const MergeReport& report) {
  return report.changes + merge_summary(report) + '\n';
}

// Merges the pages' lines into the file of --update, or with --dry-run shows the changes.
// The file is written as --output writes. Returns the exit code.
int run_update(const ConverterOptions& options, std::vector<Page> pages, bool standard_input,
               Place& place) {
  const std::string& path = *options.update;
  const SrvidFormat format = *srvid_format(options.slots);
  place.output = path;
  const std::optional<SrvidFormat> named =
      srvid_format_named(path_to_utf8(path_from_utf8(path).filename()));
  if (named && *named != format) throw UpdateNamedForOtherFormat(*named);
  place.update = path;
  const StampedBytes old = read_stamped_file(path, kMaxSrvidFileBytes);
  place.update.clear();
  std::optional<OutputFile> out;
  if (!options.dry_run) {
    out.emplace(path);
    refuse_output_that_is_a_page(options, pages, standard_input, *out);
  }
  const std::string lines = make_lines(options, std::move(pages), place);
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
    lock_saying_so(*out, path);
    if (!out->commit_if_unchanged(path, old.stamp)) throw UpdateChanged();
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

  // Open every page and read standard input first: a failing page must leave nothing written.
  // Pages stay open until their turn while half the open files allow.
  const std::size_t held_at_most = allow_most_open_files() / 2;
  bool failed = false;
  std::vector<Page> pages;
  pages.reserve(options.pages.size());
  for (const std::string& page : options.pages) {
    pages.emplace_back(PageBytes());
    if (page == "-") continue;
    place.page = page;
    try {
      InputFile file = open_page_file(page);
      if (pages.size() <= held_at_most) {
        pages.back() = std::move(file);
      } else {
        pages.back() = ClosedPage{file.layered()};
      }
    } catch (const PageError&) {
      report_failure(place);
      failed = true;
    }
  }
  if (failed) return 1;
  // A second "-" reads what is left of standard input: nothing.
  const auto first_dash = std::find(options.pages.begin(), options.pages.end(), "-");
  const bool standard_input = first_dash != options.pages.end();
  if (standard_input) {
    place.page.assign(1, '-');  // not = "-", which GCC 12 takes for an overlapping copy
    pages[static_cast<std::size_t>(first_dash - options.pages.begin())] =
        read_standard_input_page();
  }
  if (options.update) return run_update(options, std::move(pages), standard_input, place);

  const bool to_standard_output = !options.output || *options.output == "-";
  if (!to_standard_output) place.output = *options.output;
  OutputFile out = to_standard_output ? OutputFile::standard_output() : OutputFile(*options.output);
  refuse_output_that_is_a_page(options, pages, standard_input, out);
  // Read layered pages now: their identity cannot tell them from the output.
  if (out.written_over()) {
    for (std::size_t index = 0; index < pages.size(); ++index) {
      if (!is_layered(pages[index])) continue;
      place.page = options.pages[index];
      pages[index] = bytes_of(std::move(pages[index]), options.pages[index]);
    }
  }
  convert(options, std::move(pages), out, place);
  return 0;
}

}  // namespace

int report_start_failure() noexcept {
  const Place place;
  return report_failure(place);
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
