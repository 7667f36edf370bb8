// Throughput of the whole job (read the file, decode, parse, find the channels, compose
// every line) and of its parts, on generated pages of about 0.7 MB and 50 MB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench/page_gen.h"
#include "lines/compose.h"
#include "page/channel_page.h"
#include "page/html_tree.h"
#include "page/unicode.h"

namespace varrowby {
namespace {

constexpr std::size_t kSmall = 700 * 1024;
constexpr std::size_t kLarge = 50 * 1024 * 1024;

const std::string& page_of(std::size_t bytes) {
  static std::map<std::size_t, std::string> pages;
  auto it = pages.find(bytes);
  if (it == pages.end()) it = pages.emplace(bytes, make_channel_page(bytes)).first;
  return it->second;
}

// The page files written for a run, removed when it ends.
struct PageFiles : std::map<std::size_t, std::string> {
  ~PageFiles() {
    for (const auto& [bytes, path] : *this) std::remove(path.c_str());
  }
};

const std::string& file_of(std::size_t bytes) {
  static PageFiles files;
  auto it = files.find(bytes);
  if (it == files.end()) {
    // Named with the process id, so that benchmarks run at once never share a file.
    const auto path =
        std::filesystem::temp_directory_path() /
        ("varrowby_bench_" + std::to_string(bytes) + "_" + std::to_string(::getpid()) + ".html");
    std::ofstream(path, std::ios::binary) << page_of(bytes);
    it = files.emplace(bytes, path.string()).first;
  }
  return it->second;
}

void whole_job(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const std::string& path = file_of(bytes);
  const SymbolTexts symbols;
  const Slots slots = default_slots();
  std::size_t lines = 0;
  // Lines are composed into blocks as the converter writes them.
  std::string block;
  block.reserve(kLineBlock + 4096);
  const auto flush = [](std::string& full) {
    benchmark::DoNotOptimize(full.data());
    full.clear();
    return true;
  };
  for (auto _ : state) {
    const auto records = parse_lyngsat(path);
    append_lines(block, records, "0B00", symbols, slots, "\n", flush);
    lines = records.size();
    flush(block);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page_of(bytes).size()));
  state.counters["lines"] = static_cast<double>(lines);
}

void parse_tree(benchmark::State& state) {
  const std::string& page = page_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    PageBytes copy(page.begin(), page.end());
    const Document doc = parse_html(std::move(copy), TreeDetail::channels);
    benchmark::DoNotOptimize(doc.nodes().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

void copy_only(benchmark::State& state) {
  const std::string& page = page_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    PageBytes copy(page.begin(), page.end());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

BENCHMARK(whole_job)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(parse_tree)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(copy_only)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace varrowby

BENCHMARK_MAIN();
