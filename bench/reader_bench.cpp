// Throughput of the whole job (read the file, decode, parse, find the channels, compose
// every line) and of its parts, on generated pages of about 0.7 MB and 50 MB.
#include <benchmark/benchmark.h>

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

const std::string& file_of(std::size_t bytes) {
  static std::map<std::size_t, std::string> files;
  auto it = files.find(bytes);
  if (it == files.end()) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("varrowby_bench_" + std::to_string(bytes) + ".html");
    std::ofstream(path, std::ios::binary) << page_of(bytes);
    it = files.emplace(bytes, path.string()).first;
  }
  return it->second;
}

const Slots kDefaultSlots = {"CAID", ":", "SrvID", "|", "provider",   "|",
                             "name", "|", "type",  "|", "description"};

void whole_job(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const std::string& path = file_of(bytes);
  const SymbolTexts symbols;
  std::size_t lines = 0;
  // Lines are composed into a block that is emptied at 1 MiB, as the converter writes them.
  std::string block;
  block.reserve((1 << 20) + 4096);
  for (auto _ : state) {
    const auto records = parse_lyngsat(path);
    for (const auto& r : records) {
      append_line(block, r, "0B00", symbols, kDefaultSlots);
      block += '\n';
      if (block.size() >= (1 << 20)) {
        benchmark::DoNotOptimize(block.data());
        block.clear();
      }
    }
    lines = records.size();
    benchmark::DoNotOptimize(block.data());
    block.clear();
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
