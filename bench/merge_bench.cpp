// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The merge into a user's oscam.srvid: 5,000 new lines into 20,000 old ones and ten times
// both, beside the whole job that makes 5,000 lines from a page (read, parse, compose).
// The merge must grow with the lines and cost less than making them.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/page_gen.h"
#include "convert/pipeline.h"
#include "lines/compose.h"
#include "lines/srvid_merge.h"

namespace varrowby {
namespace {

// An old file of `old_lines` lines over eight CAIDs (a comment now and then, some lines of
// several CAIDs, some Oscam wrote itself) and `new_lines` lines of two of them: most name
// services the file holds, half of those with a new name, the rest are new.
struct MergeInput {
  std::string old_file, new_lines;
};

// Both sizes have the same shape: each CAID's services are numbered from 1 (SIDs are 16-bit,
// so numbering them across the whole file would wrap and make the large file another kind).
MergeInput make_merge_input(std::size_t old_lines, std::size_t new_lines) {
  std::mt19937 random(7);
  const char* const caids[] = {"0B00", "0B01", "1830", "1833", "0500", "0D05", "09C4", "0100"};
  MergeInput input;
  char line[160];
  for (std::size_t i = 0; i < old_lines; ++i) {
    const char* caid = caids[i % 8];
    const std::size_t sid = i / 8 + 1;
    if (i % 50 == 0) input.old_file += "# package notes\n";
    if (i % 97 == 0) {
      std::snprintf(line, sizeof line, "%s,0B01:%04zX|Provider|Channel %zu|TV|\n", caid, sid, i);
    } else if (i % 31 == 0) {
      std::snprintf(line, sizeof line, "%s:%04zX||Learned %zu|TV\n", caid, sid, i);
    } else {
      std::snprintf(line, sizeof line, "%s:%04zX|Provider|Channel %zu|TV|13.0E\n", caid, sid, i);
    }
    input.old_file += line;
  }
  // The services of CAID 0B00 are 1 to old_lines / 8; new ones follow them.
  std::size_t new_services = 0;
  for (std::size_t i = 0; i < new_lines; ++i) {
    const std::size_t old = random() % (old_lines / 8);
    const bool present = random() % 5 != 0;
    const std::size_t sid = present ? old + 1 : old_lines / 8 + ++new_services;
    const bool renamed = random() % 2 == 0;
    std::snprintf(line, sizeof line, "0B00:%zX|Provider|Channel %zu%s|TV|13.0E\n", sid,
                  present ? old * 8 : sid, renamed ? " HD" : "");
    input.new_lines += line;
  }
  return input;
}

void merge(benchmark::State& state) {
  const auto new_lines = static_cast<std::size_t>(state.range(0));
  const auto old_lines = static_cast<std::size_t>(state.range(1));
  const MergeInput input = make_merge_input(old_lines, new_lines);
  MergeReport report;
  for (auto _ : state) {
    MergeResult result = merge_srvid(input.old_file, input.new_lines, SrvidFormat::srvid);
    benchmark::DoNotOptimize(result.bytes.data());
    report = std::move(result.report);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(
      state.iterations() * (input.old_file.size() + input.new_lines.size())));
  state.counters["added"] = static_cast<double>(report.added);
  state.counters["changed"] = static_cast<double>(report.changed);
  state.counters["unchanged"] = static_cast<double>(report.unchanged);
}

// The page that makes the new lines: read from a file, parsed and composed.
void whole_job_of_5000_channels(benchmark::State& state) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "varrowby-merge-bench-page.html";
  std::ofstream(path, std::ios::binary) << make_channel_page_rows(5000);
  static const SymbolTexts symbols;
  std::uint64_t lines = 0;
  LineBlocks blocks(LineLayout("0B00", symbols, default_slots(), "\n"), [](std::string& block) {
    benchmark::DoNotOptimize(block.data());
    block.clear();
    return true;
  });
  for (auto _ : state) {
    lines = convert_page_file(path.string(), blocks).stats.channels;
    blocks.finish();
  }
  state.counters["lines"] = static_cast<double>(lines);
  std::filesystem::remove(path);
}

BENCHMARK(merge)
    ->Args({5000, 20000})
    ->Args({50000, 200000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(whole_job_of_5000_channels)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace varrowby

BENCHMARK_MAIN();
