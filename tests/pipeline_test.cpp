// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "convert/pipeline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/page_error.h"
#include "page/channel_page.h"
#include "tests/test_files.h"

namespace varrowby {
namespace {

const std::string kFixtures = VARROWBY_FIXTURES;

// A layout with every field, so that each record shows in full in its line.
LineLayout full_layout() {
  Slots slots;
  const char* const choices[] = {"CAID",     "SrvID", "@",           "name",   "|",
                                 "provider", "type",  "description", "symbol2"};
  for (std::size_t i = 0; i < std::size(choices); ++i) slots[i] = choices[i];
  const SymbolTexts symbols = {"", "s2"};
  return LineLayout("C", symbols, slots, "\n");
}

// Collects every block handed on.
struct Collected {
  std::string text;
  int blocks = 0;
  BlockSink sink() {
    return [this](std::string& block) {
      text += block;
      block.clear();
      ++blocks;
      return true;
    };
  }
};

TEST(pipeline, pages_give_the_lines_of_their_records_in_order) {
  Collected out;
  LineBlocks lines(full_layout(), out.sink());
  std::string expected;
  for (const char* page : {"/sample_13e.html", "/nested_channel_tables.html"}) {
    SCOPED_TRACE(page);
    const ConvertedPage made = convert_page_file(kFixtures + page, lines);
    EXPECT_TRUE(made.complete);
    const std::vector<ChannelRecord> records = parse_lyngsat(kFixtures + page);
    EXPECT_EQ(made.stats.channels, records.size());
    for (const ChannelRecord& record : records) full_layout().append_line(record, expected);
  }
  EXPECT_EQ(out.blocks, 0);  // the lines of both pages wait in one block
  EXPECT_TRUE(lines.finish());
  EXPECT_EQ(out.text, expected);
  EXPECT_NE(out.text.find("C2@Outer Three|"), std::string::npos);
}

// Oscam's limits are counted over the lines as they are made, numbered after the lines of
// the pages before.
TEST(pipeline, lines_are_counted_against_oscams_limits_as_they_are_made) {
  Collected out;
  LineBlocks lines(full_layout(), out.sink());
  OscamLimitCount limits("0B00");
  PageOptions options;
  options.oscam_limits = &limits;
  options.lines_before = 10;
  const std::string page =
      "<title>13.0E</title><table width=720><tr><tr>"
      "<tr><td>1</td><td></td><td></td><td>Short</td></tr>"
      "<tr><td>70000</td><td></td><td></td><td>" +
      std::string(40, 'N') + "</td></tr></table>";
  const ConvertedPage made = convert_page(PageBytes(page.begin(), page.end()), lines, options);
  EXPECT_EQ(made.stats.channels, 2u);
  EXPECT_EQ(limits.passed(OscamLimit::large_sid).lines, 1u);
  EXPECT_EQ(limits.passed(OscamLimit::large_sid).first_line, 12u);
  EXPECT_EQ(limits.passed(OscamLimit::long_name).first_line, 12u);
  EXPECT_EQ(limits.passed(OscamLimit::long_texts).lines, 0u);
}

TEST(pipeline, a_page_that_cannot_be_read_fails_before_any_line) {
  Collected out;
  LineBlocks lines(full_layout(), out.sink());
  try {
    convert_page_file(kFixtures + "/missing.html", lines);
    ADD_FAILURE() << "no PageError";
  } catch (const PageError& e) {
    EXPECT_EQ(e.kind(), PageError::Kind::not_found);
  }
  EXPECT_TRUE(lines.finish());
  EXPECT_EQ(out.text, "");
}

// The limit counts the bytes without making the lines; a quick bound that passes the
// limit must not refuse a page whose lines do not.
TEST(pipeline, the_output_limit_refuses_exactly_the_pages_whose_lines_pass_it) {
  // Plain tables; tables nested in each other's rows; SIDs of more digits than a word
  // holds, whose hex is only bounded in the quick count.
  const std::string long_sids =
      "<table width=720><tr><tr>"
      "<tr><td>123456789012345678901234567890</td><td></td><td></td><td>Long</td></tr>"
      "<tr><td>99999999999999999999</td><td></td><td></td><td>Nines</td></tr>"
      "<tr><td>7</td><td></td><td></td><td>Short</td></tr></table>";
  const std::pair<const char*, std::string> pages[] = {
      {"sample_13e", test::read_file(kFixtures + "/sample_13e.html")},
      {"nested_channel_tables", test::read_file(kFixtures + "/nested_channel_tables.html")},
      {"long SIDs", long_sids}};
  for (const auto& [name, page] : pages) {
    SCOPED_TRACE(name);
    const auto bytes_of = [&page = page] { return PageBytes(page.begin(), page.end()); };
    Collected all;
    LineBlocks unlimited(full_layout(), all.sink());
    const std::uint64_t lines = convert_page(bytes_of(), unlimited).stats.channels;
    ASSERT_TRUE(unlimited.finish());
    ASSERT_GT(lines, 0u);
    const std::uint64_t bytes = all.text.size();
    struct Case {
      OutputLimit limit;
      bool refused;
    };
    const Case cases[] = {
        {{lines, bytes}, false}, {{lines - 1, bytes}, true}, {{lines, bytes - 1}, true}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.limit.lines) + " lines, " + std::to_string(c.limit.bytes));
      Collected out;
      LineBlocks limited(full_layout(), out.sink());
      PageOptions options;
      options.limit = &c.limit;
      try {
        convert_page(bytes_of(), limited, options);
        EXPECT_FALSE(c.refused);
        EXPECT_TRUE(limited.finish());
        EXPECT_EQ(out.text, all.text);
      } catch (const OutputLimitPassed& passed) {
        EXPECT_TRUE(c.refused);
        EXPECT_EQ(passed.lines, lines);
        EXPECT_EQ(passed.bytes, bytes);
        EXPECT_TRUE(limited.finish());
        EXPECT_EQ(out.text, "");
      }
    }
  }
}

}  // namespace
}  // namespace varrowby
