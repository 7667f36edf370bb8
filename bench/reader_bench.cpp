// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Throughput of the whole job (read the file, decode, parse, find the channels, compose
// every line) and of each of its stages, on generated pages of about 0.7 MB and 50 MB,
// next to a plain memchr scan for '<' over the same bytes (the machine's own limit) and
// the floor of lexing a tag at a time. After the runs, a summary gives each stage's share,
// the whole job against memchr and tokenizing against the floor.
#include <benchmark/benchmark.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/page_gen.h"
#include "convert/pipeline.h"
#include "files/page_file.h"
#include "html/ascii.h"
#include "html/byte_scan.h"
#include "html/html_tree.h"
#include "html/tokenizer.h"
#include "html/unicode.h"
#include "lines/compose.h"
#include "page/channel_page.h"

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

// Files written for a run, removed when it ends.
struct RunFiles : std::map<std::size_t, std::string> {
  ~RunFiles() {
    for (const auto& [key, path] : *this) std::remove(path.c_str());
  }
};

// Returns a path of its own for this process and `what`.
std::string run_path(const std::string& what) {
  // Named with the process id, so that benchmarks run at once never share a file.
  return (std::filesystem::temp_directory_path() /
          ("varrowby_bench_" + what + "_" + std::to_string(::getpid())))
      .string();
}

const std::string& file_of(std::size_t bytes) {
  static RunFiles files;
  auto it = files.find(bytes);
  if (it == files.end()) {
    const std::string path = run_path(std::to_string(bytes) + ".html");
    std::ofstream(path, std::ios::binary) << page_of(bytes);
    it = files.emplace(bytes, path).first;
  }
  return it->second;
}

// Each stage starts from what the stage before it leaves, made once per page size.
const Document& document_of(std::size_t bytes) {
  static std::map<std::size_t, Document> docs;
  auto it = docs.find(bytes);
  if (it == docs.end()) {
    it = docs.emplace(bytes, parse_html(page_of(bytes), TreeDetail::channels)).first;
  }
  return it->second;
}

const std::vector<ChannelRecord>& records_of(std::size_t bytes) {
  static std::map<std::size_t, std::vector<ChannelRecord>> records;
  auto it = records.find(bytes);
  if (it == records.end()) {
    std::vector<ChannelRecord> made;
    PageChannels(document_of(bytes)).for_each([&made](const ChannelRecord& record) {
      made.push_back(record);
      return true;
    });
    it = records.emplace(bytes, std::move(made)).first;
  }
  return it->second;
}

// Lines stream out in blocks as the converter writes them, each full block handed to
// `sink`.
LineBlocks line_blocks(BlockSink sink) {
  static const SymbolTexts symbols;
  return LineBlocks(LineLayout("0B00", symbols, default_slots(), "\n"), std::move(sink));
}

void compose_all(const std::vector<ChannelRecord>& records, BlockSink sink) {
  LineBlocks blocks = line_blocks(std::move(sink));
  for (const ChannelRecord& record : records) blocks.add(record);
  blocks.finish();
}

bool discard(std::string& block) {
  benchmark::DoNotOptimize(block.data());
  block.clear();
  return true;
}

void set_bytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page_of(bytes).size()));
}

std::size_t size_arg(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0));
}

void whole_job(benchmark::State& state) {
  const auto bytes = size_arg(state);
  const std::string& path = file_of(bytes);
  std::uint64_t lines = 0;
  LineBlocks blocks = line_blocks(discard);
  for (auto _ : state) {
    lines = convert_page_file(path, blocks).stats.channels;
    blocks.finish();
  }
  set_bytes(state, bytes);
  state.counters["lines"] = static_cast<double>(lines);
}

void stage_read(benchmark::State& state) {
  const auto bytes = size_arg(state);
  const std::string& path = file_of(bytes);
  for (auto _ : state) {
    const PageBytes page = read_page_file(path);
    benchmark::DoNotOptimize(page.data());
  }
  set_bytes(state, bytes);
}

void stage_utf8(benchmark::State& state) {
  const auto bytes = size_arg(state);
  // The page is valid UTF-8, so checking it leaves it as it is and one copy serves all.
  PageBytes page(page_of(bytes).begin(), page_of(bytes).end());
  for (auto _ : state) benchmark::DoNotOptimize(drop_invalid_utf8(page.data(), page.size()));
  set_bytes(state, bytes);
}

void stage_tokenize(benchmark::State& state) {
  const auto bytes = size_arg(state);
  const std::string& page = page_of(bytes);
  std::size_t tokens = 0;
  for (auto _ : state) {
    TagTable tags;
    Tokenizer tokenizer(page.data(), page.size(), tags, false);
    Token token;
    tokens = 0;
    do {
      tokenizer.next_token(token);
      ++tokens;
    } while (token.kind != TokenKind::end);
  }
  set_bytes(state, bytes);
  state.counters["tokens"] = static_cast<double>(tokens);
}

// Decoding, tokenizing and building the tree; the copy that parsing takes over is not
// counted.
void stage_parse(benchmark::State& state) {
  const auto bytes = size_arg(state);
  const std::string& page = page_of(bytes);
  std::optional<Document> doc;
  for (auto _ : state) {
    state.PauseTiming();
    PageBytes copy(page.begin(), page.end());
    state.ResumeTiming();
    doc.emplace(parse_html(std::move(copy), TreeDetail::channels));
    benchmark::DoNotOptimize(doc->nodes().data());
    state.PauseTiming();  // freeing the tree is not counted either
    doc.reset();
    state.ResumeTiming();
  }
  set_bytes(state, bytes);
}

void stage_find(benchmark::State& state) {
  const auto bytes = size_arg(state);
  const Document& doc = document_of(bytes);
  // Each record is made, as the converter has them made, and dropped.
  std::size_t records = 0;
  for (auto _ : state) {
    records = 0;
    PageChannels(doc).for_each([&records](const ChannelRecord& record) {
      benchmark::DoNotOptimize(record.name.data());
      ++records;
      return true;
    });
  }
  state.counters["records"] = static_cast<double>(records);
  set_bytes(state, bytes);
}

void stage_compose(benchmark::State& state) {
  const auto bytes = size_arg(state);
  const auto& records = records_of(bytes);
  for (auto _ : state) compose_all(records, discard);
  set_bytes(state, bytes);
}

void stage_write(benchmark::State& state) {
  const auto bytes = size_arg(state);
  std::string lines;
  compose_all(records_of(bytes), [&lines](std::string& block) {
    lines += block;
    block.clear();
    return true;
  });
  static RunFiles outputs;
  const std::string path = run_path("lines_" + std::to_string(bytes));
  outputs.emplace(bytes + 1, path);
  for (auto _ : state) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(lines.data(), 1, lines.size(), out) != lines.size() ||
        std::fclose(out) != 0) {
      state.SkipWithError("cannot write the lines");
      break;
    }
  }
  set_bytes(state, bytes);
  state.counters["output_bytes"] = static_cast<double>(lines.size());
}

// The machine's limit: find every '<' of the page with memchr.
void memchr_scan(benchmark::State& state) {
  const auto bytes = size_arg(state);
  const std::string& page = page_of(bytes);
  std::size_t found = 0;
  for (auto _ : state) {
    found = 0;
    const char* p = page.data();
    const char* const end = p + page.size();
    while (const void* hit = std::memchr(p, '<', static_cast<std::size_t>(end - p))) {
      ++found;
      p = static_cast<const char*>(hit) + 1;
    }
    benchmark::DoNotOptimize(found);
  }
  set_bytes(state, bytes);
  state.counters["lt"] = static_cast<double>(found);
}

// Calls `at_name` with where the name of every tag of page[0, n) starts: after each '<'
// (and a '/'), then on from the next '>', with no look at attributes, quotes, comments or
// raw text. `find(i, c)` returns the index of the first `c` in p[i, n), or n. Inlined into
// the floors below.
template <class Find, class AtName>
void for_each_tag_name(const char* p, std::size_t n, Find find, AtName at_name) {
  for (std::size_t i = find(0, '<'); i + 1 < n; i = find(i, '<')) {
    const std::size_t name = i + 1 + (p[i + 1] == '/');
    i = find(at_name(name), '>');
  }
}

// Searches p[i, n) for `c` as the tokenizer does.
auto searches(const char* p, std::size_t n) {
  return [p, n](std::size_t i, char c) { return find_char(p, i, n, c); };
}

// Reads the name that starts at p[name] and adds its id to `ids`; returns where it ends.
std::size_t look_up_name(const char* p, std::size_t n, std::size_t name, TagTable& tags,
                         std::uint64_t& ids) {
  std::size_t k = name;
  while (k < n && is_ascii_alnum(p[k])) ++k;
  if (k > name && k - name <= 7 && name + 8 <= n) {
    ids += tags.id_of_short(TagTable::word_at(p + name), k - name, TagTable::Unseen::add);
  }
  return k;
}

#if defined(VARROWBY_SSE2)  // byte_scan.h: the build has SSE2
// Bit masks of '<' and '>' over the page's 64-byte blocks (bit k of block b for byte 64b + k),
// made with SSE2 one block at a time as a search reaches it.
class AngleMasks {
 public:
  AngleMasks(const char* p, std::size_t n) : p_(p), n_(n) {}

  // Returns the index of the first `c` ('<' or '>') in p[i, n), or n.
  std::size_t find(std::size_t i, char c) {
    while (i < n_) {
      const std::size_t block = i / 64;
      if (block != block_) load(block);
      const std::uint64_t bits = (c == '<' ? lt_ : gt_) & (~std::uint64_t{0} << (i % 64));
      if (bits != 0) return std::min(n_, block * 64 + std::countr_zero(bits));
      i = (block + 1) * 64;
    }
    return n_;
  }

 private:
  void load(std::size_t block) {
    const std::size_t at = block * 64;
    const char* from = p_ + at;
    char last[64] = {};  // the page's last block, when it is cut short
    if (at + 64 > n_) {
      std::memcpy(last, from, n_ - at);
      from = last;
    }
    lt_ = gt_ = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * part));
      const auto lt =
          static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('<'))));
      const auto gt =
          static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('>'))));
      lt_ |= std::uint64_t{lt} << (16 * part);
      gt_ |= std::uint64_t{gt} << (16 * part);
    }
    block_ = block;
  }

  const char* p_;
  std::size_t n_;
  std::size_t block_ = SIZE_MAX;
  std::uint64_t lt_ = 0, gt_ = 0;
};

// The floor with the tags found from bit masks instead of searches, as a structural pass
// finds them: what such a pass can win back.
void tag_floor_by_masks(benchmark::State& state) {
  const auto bytes = size_arg(state);
  const std::string& page = page_of(bytes);
  const char* const p = page.data();
  const std::size_t n = page.size();
  for (auto _ : state) {
    TagTable tags;
    std::uint64_t ids = 0;
    AngleMasks masks(p, n);
    for_each_tag_name(
        p, n, [&masks](std::size_t i, char c) { return masks.find(i, c); },
        [&](std::size_t name) { return look_up_name(p, n, name, tags, ids); });
    benchmark::DoNotOptimize(ids);
  }
  set_bytes(state, bytes);
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// Writes the positions of the set bits of `bits` (plus `at`) at `out`; returns the new end.
inline std::uint32_t* flatten_bits(std::uint32_t* out, std::uint64_t bits, std::uint32_t at) {
  for (; bits != 0; bits &= bits - 1) {
    *out++ = at + static_cast<std::uint32_t>(std::countr_zero(bits));
  }
  return out;
}

// Lists where the '<' and '>' of p[from, to) stand, from AVX-512 masks of 64-byte blocks;
// p must hold 64 bytes past `to`.
[[gnu::target("avx512bw")]] void index_angles(const char* p, std::size_t from, std::size_t to,
                                              std::vector<std::uint32_t>& lts,
                                              std::vector<std::uint32_t>& gts) {
  lts.resize(to - from + 64);
  gts.resize(to - from + 64);
  std::uint32_t* lt = lts.data();
  std::uint32_t* gt = gts.data();
  for (std::size_t at = from; at < to; at += 64) {
    const __m512i v = _mm512_loadu_si512(p + at);
    const std::uint64_t keep =
        to - at >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (to - at)) - 1;
    const auto block = static_cast<std::uint32_t>(at);
    lt = flatten_bits(lt, _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('<')) & keep, block);
    gt = flatten_bits(gt, _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('>')) & keep, block);
  }
  lts.resize(static_cast<std::size_t>(lt - lts.data()));
  gts.resize(static_cast<std::size_t>(gt - gts.data()));
}

// The floor in two passes over each 64 KB of the page, as simdjson reads JSON: first a list
// of where every '<' and '>' stands (AVX-512), then the tags taken from the list, each
// '<' inside a tag passed over. The second pass never searches, so one tag's work need not
// wait for the last tag's search to end.
void tag_floor_by_index(benchmark::State& state) {
  if (!__builtin_cpu_supports("avx512bw")) {
    state.SkipWithError("this processor has no AVX-512BW");
    return;
  }
  const auto bytes = size_arg(state);
  const std::string padded = page_of(bytes) + std::string(64, ' ');
  const char* const p = padded.data();
  const std::size_t n = page_of(bytes).size();
  constexpr std::size_t kPart = 64 * 1024;
  std::vector<std::uint32_t> lts, gts;
  for (auto _ : state) {
    TagTable tags;
    std::uint64_t ids = 0;
    std::size_t tag_end = 0;  // after the '>' of the last tag
    for (std::size_t from = 0; from < n; from += kPart) {
      index_angles(p, from, std::min(n, from + kPart), lts, gts);
      std::size_t g = 0;
      for (const std::uint32_t lt : lts) {
        if (lt < tag_end || lt + 1 >= n) continue;
        const std::size_t name = lt + 1 + (p[lt + 1] == '/');
        const std::size_t k = look_up_name(p, n, name, tags, ids);
        while (g < gts.size() && gts[g] < k) ++g;
        tag_end = (g < gts.size() ? gts[g] : find_char(p, k, n, '>')) + 1;
      }
    }
    benchmark::DoNotOptimize(ids);
  }
  set_bytes(state, bytes);
}
#endif

// A floor for a reader that finds each tag by searching for its '<' and '>', as this one
// does: every tag found and its name looked up, and no tree. What it skips, such a reader
// must still do, so it cannot tokenize faster than this on the same page.
void tag_at_a_time_floor(benchmark::State& state) {
  const auto bytes = size_arg(state);
  const std::string& page = page_of(bytes);
  for (auto _ : state) {
    TagTable tags;
    std::uint64_t ids = 0;
    for_each_tag_name(
        page.data(), page.size(), searches(page.data(), page.size()),
        [&](std::size_t name) { return look_up_name(page.data(), page.size(), name, tags, ids); });
    benchmark::DoNotOptimize(ids);
  }
  set_bytes(state, bytes);
}

// The same floor with where every tag starts given for free, as a structural pass that cost
// nothing would give it: what is left is reading and looking up the names.
void tag_names_given_index(benchmark::State& state) {
  const auto bytes = size_arg(state);
  const std::string& page = page_of(bytes);
  std::vector<std::uint32_t> names;
  for_each_tag_name(page.data(), page.size(), searches(page.data(), page.size()),
                    [&names](std::size_t name) {
                      names.push_back(static_cast<std::uint32_t>(name));
                      return name;
                    });
  for (auto _ : state) {
    TagTable tags;
    std::uint64_t ids = 0;
    for (const std::uint32_t name : names) look_up_name(page.data(), page.size(), name, tags, ids);
    benchmark::DoNotOptimize(ids);
  }
  set_bytes(state, bytes);
}

#define VARROWBY_PAGE_BENCHMARK(name) \
  BENCHMARK(name)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseRealTime()

VARROWBY_PAGE_BENCHMARK(whole_job);
VARROWBY_PAGE_BENCHMARK(stage_read);
VARROWBY_PAGE_BENCHMARK(stage_utf8);
VARROWBY_PAGE_BENCHMARK(stage_tokenize);
VARROWBY_PAGE_BENCHMARK(stage_parse);
VARROWBY_PAGE_BENCHMARK(stage_find);
VARROWBY_PAGE_BENCHMARK(stage_compose);
VARROWBY_PAGE_BENCHMARK(stage_write);
VARROWBY_PAGE_BENCHMARK(memchr_scan);
VARROWBY_PAGE_BENCHMARK(tag_at_a_time_floor);
VARROWBY_PAGE_BENCHMARK(tag_names_given_index);
#if defined(__x86_64__) && defined(__GNUC__)
VARROWBY_PAGE_BENCHMARK(tag_floor_by_index);
#endif
#if defined(VARROWBY_SSE2)
VARROWBY_PAGE_BENCHMARK(tag_floor_by_masks);
#endif

// Prints the runs as usual and keeps each benchmark's CPU time per iteration (the median
// when repetitions are asked for) for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      const std::string name = run.run_name.function_name + "/" + run.run_name.args;
      if (run.run_type == Run::RT_Aggregate || !cpu_ms_.count(name)) {
        cpu_ms_[name] = run.GetAdjustedCPUTime() * factor(run.time_unit);
      }
    }
  }

  // Prints, for each page size, each stage's CPU milliseconds and MB/s, the tree build
  // (parsing less decoding and tokenizing) and the whole job against memchr.
  void summary() const {
    static const char* const kStages[][2] = {
        {"whole_job", "whole job (read, decode, parse, find, compose)"},
        {"stage_read", "read the file"},
        {"stage_utf8", "UTF-8 check"},
        {"stage_tokenize", "tokenize"},
        {"tree", "tree build (parse - UTF-8 - tokenize)"},
        {"stage_parse", "parse (UTF-8 + tokenize + tree build)"},
        {"stage_find", "find channels"},
        {"stage_compose", "compose the lines"},
        {"stage_write", "write the lines to a file"},
        {"memchr_scan", "memchr for '<'"},
        {"tag_at_a_time_floor", "floor: find each tag, look up its name"},
        {"tag_names_given_index", "the floor with every tag's place given"},
        {"tag_floor_by_masks", "the floor with tags found from bit masks"},
        {"tag_floor_by_index", "the floor with tags taken from a list (AVX-512)"},
    };
    for (const std::size_t bytes : {kSmall, kLarge}) {
      const std::string arg = '/' + std::to_string(bytes);
      std::map<std::string, double> ms;
      for (const auto& stage : kStages) {
        const auto it = cpu_ms_.find(std::string(stage[0]).append(arg));
        if (it != cpu_ms_.end()) ms[stage[0]] = it->second;
      }
      if (ms.count("stage_parse") && ms.count("stage_utf8") && ms.count("stage_tokenize")) {
        ms["tree"] = ms["stage_parse"] - ms["stage_utf8"] - ms["stage_tokenize"];
      }
      if (ms.empty()) continue;
      const double megabytes = static_cast<double>(page_of(bytes).size()) / 1e6;
      std::printf("\nSummary, %.2f MB page, CPU time per run:\n", megabytes);
      for (const auto& stage : kStages) {
        const auto it = ms.find(stage[0]);
        if (it == ms.end()) continue;
        std::printf("  %-48s %9.2f ms %9.0f MB/s\n", stage[1], it->second,
                    megabytes / (it->second / 1e3));
      }
      if (ms.count("whole_job") && ms.count("memchr_scan")) {
        std::printf("  whole job at %.1f %% of memchr's speed\n",
                    100.0 * ms["memchr_scan"] / ms["whole_job"]);
      }
      if (ms.count("stage_tokenize") && ms.count("tag_at_a_time_floor")) {
        std::printf("  tokenizing takes %.2f times the floor\n",
                    ms["stage_tokenize"] / ms["tag_at_a_time_floor"]);
      }
    }
  }

 private:
  static double factor(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond:
        return 1e-6;
      case benchmark::kMicrosecond:
        return 1e-3;
      case benchmark::kMillisecond:
        return 1;
      case benchmark::kSecond:
        return 1e3;
    }
    return 1;
  }

  std::map<std::string, double> cpu_ms_;
};

}  // namespace
}  // namespace varrowby

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // One state of the allocator for every benchmark, whichever ran before: glibc otherwise
  // raises its mmap threshold after the first large block is freed and gives memory back
  // when the heap's top is free, so that a figure depends on what ran before it (the whole
  // job on the 0.7 MB page took 0.83 ms alone and 1.2 ms in the full run). Blocks of up to
  // 32 MiB come from the heap, which is never trimmed.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  varrowby::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::cout.flush();
  reporter.summary();
  benchmark::Shutdown();
  return 0;
}
