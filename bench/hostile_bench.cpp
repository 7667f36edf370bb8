// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Time on hostile pages: each must stay linear in the page (plus the output), whatever
// the nesting, the markup errors or the bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/page_gen.h"
#include "common/large_vector.h"
#include "convert/pipeline.h"
#include "lines/compose.h"

namespace varrowby {
namespace {

std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::string random_bytes(std::size_t size, std::uint32_t seed) {
  std::string out(size, '\0');
  for (char& c : out) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return out;
}

// Takes the page the way every front end does, its lines made and thrown away.
void run(benchmark::State& state, const std::string& page) {
  std::uint64_t lines = 0;
  LineBlocks blocks(LineLayout("0B00", SymbolTexts{}, default_slots(), "\n"),
                    [](std::string& block) {
                      block.clear();
                      return true;
                    });
  for (auto _ : state) {
    lines = convert_page(PageBytes(page.begin(), page.end()), blocks).stats.channels;
    blocks.finish();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  state.counters["records"] = static_cast<double>(lines);
}

void nested_unclosed_cells(benchmark::State& state) {
  run(state, "<table width=720><tr><tr><tr>" + repeat("<td>", 1'000'000));
}

void stray_end_tags(benchmark::State& state) {
  run(state, repeat("<b>", 100'000) + repeat("</i>", 1'000'000));
}

void nested_rows_of_digits(benchmark::State& state) {
  // Every row's first cell holds the digits of all later rows: only the last 10,000 rows
  // stay within the digit limit, and they make 10,000 records of up to 8,304 hex digits.
  run(state, "<table width=720><tr><tr>" + repeat("<tr><td>1<td><td><td>", 100'000));
}

void nested_rows_of_blank_texts(benchmark::State& state) {
  // Every row's first cell holds the (empty) title texts of all later rows and one digit
  // at the end: each SID is read past all of them.
  run(state, "<title>x</title><table width=720><tr><tr>" +
                 repeat("<tr><td><title> </title>", 100'000) + "5");
}

void nested_rows_of_letters(benchmark::State& state) {
  run(state, "<table width=720><tr><tr>" + repeat("<tr><td>1<td><td><td>x", 1'000'000));
}

void huge_attribute(benchmark::State& state) {
  run(state, "<table width=720 title=\"" + std::string(10 << 20, 'a') + "\"><tr><tr>");
}

void huge_sid(benchmark::State& state) {
  run(state, "<table width=720><tr><tr><tr><td>" + std::string(1 << 20, '7') +
                 "</td><td></td><td></td><td>x</td></tr></table>");
}

void random_page(benchmark::State& state) { run(state, random_bytes(10 << 20, 7)); }

void invalid_utf8(benchmark::State& state) {
  // Overlong forms, surrogates, cut sequences and bytes above F4 among channel rows.
  run(state, "<table width=720><tr><tr>" + repeat("<tr><td>1\xC0\xAF"
                                                  "2</td><td>\xED\xA0\x80</td><td>\xF4\x90\x80\x80"
                                                  "</td><td>N\xE2\x82\xF5\xFF"
                                                  "ame\xF0\x9F\x92</td></tr>",
                                                  200'000));
}

void nul_bytes(benchmark::State& state) {
  run(state,
      "<table width=720><tr><tr>" +
          repeat(std::string("<tr><td>1\0</td><t\0d><td></td><td>A\0B</td></tr>", 44), 200'000));
}

void page_of_200_mb(benchmark::State& state) { run(state, make_channel_page(200u << 20)); }

BENCHMARK(nested_unclosed_cells)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(stray_end_tags)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(nested_rows_of_digits)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(nested_rows_of_blank_texts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(nested_rows_of_letters)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(huge_attribute)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(huge_sid)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(random_page)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(invalid_utf8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(nul_bytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(page_of_200_mb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace varrowby
