// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "page/channel_page.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/page_error.h"
#include "convert/pipeline.h"
#include "page/clean_name.h"
#include "page/decimal_to_hex.h"
#include "page/orbital_position.h"
#include "page/text_index.h"
#include "tests/page_records.h"
#include "tests/test_files.h"
#include "tests/test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace varrowby {
namespace {

namespace fs = std::filesystem;

const std::string kFixtures = VARROWBY_FIXTURES;
using test::read_channels;

ChannelRecord rec(std::string sid, std::string name, std::string pos) {
  return {std::move(sid), std::move(name), "", pos, pos};
}

// A page with one channel table holding two header rows and then `rows`.
std::string page_with_rows(const std::string& rows, const std::string& title = "Sat 13.0°E") {
  return "<html><head><title>" + title + "</title></head><body><table width=720>" +
         "<tr><td>h1</td></tr><tr><td>h2</td></tr>" + rows + "</table></body></html>";
}

std::string row(const std::string& sid, const std::string& name) {
  return "<tr><td>" + sid + "</td><td></td><td></td><td>" + name + "</td></tr>";
}

// Returns the SrvIDs of the records, in order.
std::vector<std::string> sids(const std::vector<ChannelRecord>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.SrvID);
  return out;
}

TEST(channel_page, sample_page_gives_its_channels_in_page_order) {
  const auto records = parse_lyngsat(kFixtures + "/sample_13e.html");
  const std::vector<ChannelRecord> expected = {
      rec("FF", "Alpha One", "13.0°E"),
      rec("400", "BetaHD", "13.0°E"),
      rec("0", "Gammas Kids  Co +1", "13.0°E"),
  };
  EXPECT_EQ(records, expected);
}

TEST(channel_page, a_single_byte_page_loses_its_degree_sign_and_accents) {
  EXPECT_EQ(parse_lyngsat(kFixtures + "/single_byte_page.html"),
            std::vector<ChannelRecord>{rec("A", "Caf TV", "4.0W")});
}

TEST(channel_page, a_page_without_channel_tables_gives_no_records) {
  EXPECT_TRUE(parse_lyngsat(kFixtures + "/no_channel_tables.html").empty());
}

TEST(channel_page, a_nested_channel_table_is_read_again_with_its_own_header_rows) {
  const auto records = parse_lyngsat(kFixtures + "/nested_channel_tables.html");
  EXPECT_EQ(sids(records), (std::vector<std::string>{"2", "3", "4", "5", "5"}));
  EXPECT_EQ(records.back(), rec("5", "Inner Three", "0.8°W"));
}

TEST(channel_page, only_tables_of_width_720_without_a_border_value_are_read) {
  struct Case {
    const char* attributes;
    bool read;
  };
  const Case cases[] = {
      {"width=720", true},
      {"width=\"720\" border", true},
      {"width=720 border=''", true},
      {"WIDTH=720 BORDER=\"\"", true},
      {"width=720 border=1", false},
      {"width=720 border=0", false},
      {"width=720px", false},
      {"width=' 720'", false},
      {"border=1 width=720 border", true},  // the last duplicate counts
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    const std::string html = std::string("<table ") + c.attributes +
                             "><tr><td>h</td></tr><tr><td>h</td></tr>" + row("1", "A") + "</table>";
    EXPECT_EQ(read_channels(html).size(), c.read ? 1u : 0u);
  }
}

// Returns `n` rows of a satellite page's kind: the frequency first, no service number.
std::string frequency_rows(int n) {
  std::string rows;
  for (int i = 0; i < n; ++i) rows += row("10719 V", "Channel");
  return rows;
}

TEST(channel_page, a_page_of_another_design_is_told_by_its_share_of_channel_rows) {
  const auto file = [](const char* name) { return test::read_file(kFixtures + "/" + name); };
  struct Case {
    const char* title;
    std::string page;
    PageStats stats;
    bool another_design;
  };
  const std::string nested_rows = row("1", "A") + row("x", "B") + row("y", "C");
  const Case cases[] = {
      {"a package page", file("package_19e.html"), {1, 30, 28}, false},
      {"a satellite page", file("satellite_13e.html"), {1, 24, 2}, true},
      {"no channel tables", file("no_channel_tables.html"), {0, 0, 0}, false},
      {"20 rows, one a channel",
       page_with_rows(row("1", "A") + frequency_rows(19)),
       {1, 20, 1},
       true},
      {"20 rows, two channels",
       page_with_rows(row("1", "A") + row("2", "B") + frequency_rows(18)),
       {1, 20, 2},
       false},
      {"19 rows, none a channel", page_with_rows(frequency_rows(19)), {1, 19, 0}, false},
      {"header rows only", page_with_rows(""), {1, 0, 0}, false},
      // Rows count for every channel table around them, as their channels do; an
      // unclosed row holds the rows after it, and their cells.
      {"a nested table",
       page_with_rows("<tr><td><table width=720><tr><tr>" + nested_rows + "</table></td></tr>"),
       {2, 6 + 3, 3 + 1},
       false},
      {"two tables",
       page_with_rows(frequency_rows(12)) + page_with_rows(row("1", "A") + frequency_rows(11)),
       {2, 24, 1},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const Document tree = parse_html(c.page, TreeDetail::channels);
    const PageStats stats = PageChannels(tree).stats();
    EXPECT_EQ(stats.tables, c.stats.tables);
    EXPECT_EQ(stats.table_rows, c.stats.table_rows);
    EXPECT_EQ(stats.channels, c.stats.channels);
    EXPECT_EQ(is_of_another_design(stats), c.another_design);
  }
}

TEST(channel_page, rows_are_read_by_their_first_and_fourth_cells) {
  struct Case {
    const char* name;
    std::string row;
    std::vector<std::string> sids;
  };
  const Case cases[] = {
      {"three cells are skipped", "<tr><td>1</td><td></td><td>A</td></tr>", {}},
      {"th cells do not count",
       "<tr><th>x</th><th>y</th><td>7</td><td></td><td></td><td>A</td></tr>",
       {"7"}},
      {"cells after the fourth are not read",
       "<tr><td>8</td><td>a</td><td>b</td><td>A</td><td>x</td></tr>",
       {"8"}},
      {"spaces inside the SID vanish", row("12 3", "A"), {"7B"}},
      {"no-break space inside the SID skips", row("12&nbsp;3", "A"), {}},
      {"no-break spaces around the SID are trimmed", row("&nbsp;255&nbsp;", "A"), {"FF"}},
      {"leading zeros vanish", row("007", "A"), {"7"}},
      {"zero", row("0", "A"), {"0"}},
      {"dash", row("-", "A"), {}},
      {"letter", row("12a", "A"), {}},
      {"empty", row("", "A"), {}},
      {"only spaces", row(" &#32; ", "A"), {}},
      {"Arabic-Indic digits", row("\xD9\xA2\xD9\xA5\xD9\xA5", "A"), {"FF"}},
      {"fullwidth digits", row("\xEF\xBC\x91\xEF\xBC\x90", "A"), {"A"}},
      {"superscript digit", row("1\xC2\xB2", "A"), {}},
      {"circled digit", row("\xE2\x91\xA0", "A"), {}},
      {"SID split over elements", row("<b>1</b> <i>6</i>", "A"), {"10"}},
      {"comment inside the SID", row("1<!-- x -->6", "A"), {"10"}},
      {"script inside the SID", row("1<script>x</script>6", "A"), {"10"}},
      {"same service twice", row("5", "A") + row("5", "B"), {"5", "5"}},
      {"unclosed cells hold the later cells", "<tr><td>1<td><td><td>2</tr>", {"C"}},
      {"unclosed name cell", "<tr><td>1</td><td></td><td></td><td>Name", {"1"}},
      {"largest SID of 19 digits", row("9999999999999999999", "A"), {"8AC7230489E7FFFF"}},
      {"SID of 20 digits", row("18446744073709551616", "A"), {"10000000000000000"}},
      {"19 digits after many zeros",
       row("00000" + std::string(19, '9'), "A"),
       {"8AC7230489E7FFFF"}},
      {"20 digits over elements", row("1844674407<b>3709551615</b>", "A"), {"FFFFFFFFFFFFFFFF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sids(read_channels(page_with_rows(c.row))), c.sids);
  }
}

// Small cells (up to 15 texts, up to 256 bytes) are read from their own texts, large ones
// from indexes over the whole page: both must give the same record, also when a cell turns
// out large only at its second text, and after a record read the other way.
TEST(channel_page, cells_of_any_size_read_alike) {
  // Joins `pieces` with comments between them: each piece becomes a text of its own.
  auto split = [](const std::vector<std::string>& pieces) {
    std::string out;
    for (const std::string& piece : pieces) out += (out.empty() ? "" : "<!---->") + piece;
    return out;
  };
  auto each_char = [&split](const std::string& text) {
    std::vector<std::string> pieces;
    for (char c : text) pieces.emplace_back(1, c);
    return split(pieces);
  };
  const std::string digits29 =
      "123456789123456789123456789"
      "12";
  struct Case {
    const char* name;
    std::string sid_cell, name_cell;
    std::string sid, channel;
  };
  const Case cases[] = {
      {"one text each", "255", "Alpha", "FF", "Alpha"},
      {"SID in 3 texts", each_char("255"), "A", "FF", "A"},
      {"SID in 29 texts", each_char(digits29), "A", "27E41B32E0F1624C71B52440", "A"},
      {"SID of 29 digits in one text", digits29, "A", "27E41B32E0F1624C71B52440", "A"},
      {"SID in 29 texts, one of them a letter", each_char(digits29 + "x"), "A", "", ""},
      {"spaces inside a short SID", "1" + std::string(200, ' ') + "2", "A", "C", "A"},
      {"spaces inside a long SID", "1" + std::string(300, ' ') + "2", "A", "C", "A"},
      {"long SID text with a letter", "1" + std::string(300, ' ') + "x", "A", "", ""},
      {"name in 20 texts", "1", each_char("Alpha-One+Two:Three"), "1", "Alpha-One+Two:Three"},
      {"name of 256 bytes", "1", std::string(128, 'a') + std::string(128, '.'), "1",
       std::string(128, 'a')},
      {"name of 300 bytes", "1", std::string(150, 'b') + std::string(150, '!'), "1",
       std::string(150, 'b')},
      {"name of 300 bytes, all kept", "1", std::string(300, 'c'), "1", std::string(300, 'c')},
      {"name in 20 texts that keep nothing", "1", split(std::vector<std::string>(20, "!")), "1",
       ""},
      {"SID in 15 texts", each_char("123456789012345"), "A", "7048860DDF79", "A"},
      {"SID in 16 texts", each_char("1234567890123456"), "A", "462D53C8ABAC0", "A"},
      {"name in 15 texts", "1", each_char("Alpha-One+Three"), "1", "Alpha-One+Three"},
      {"name in 16 texts", "1", each_char("Alpha-One+Three?"), "1", "Alpha-One+Three?"},
      {"SID over 256 bytes at its second text",
       split({"1" + std::string(198, ' ') + "2", "3" + std::string(98, ' ') + "4"}), "A", "4D2",
       "A"},
      {"SID of 24 digits over 256 bytes at its second text",
       split({"1234567890" + std::string(190, ' ') + "1234567890",
              "12" + std::string(60, ' ') + "34"}),
       "A", "1A249B1F10A06C96AFF2", "A"},
      {"name over 256 bytes at its second text", "1",
       split({std::string(200, 'a'), std::string(100, 'b')}), "1",
       std::string(200, 'a') + std::string(100, 'b')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto records =
        read_channels(page_with_rows(row("9", "Before") + row(c.sid_cell, c.name_cell)));
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0], rec("9", "Before", "13.0°E"));
    if (c.sid.empty()) {
      EXPECT_EQ(records.size(), 1u);
      continue;
    }
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].SrvID, c.sid);
    EXPECT_EQ(records[1].name, c.channel);
  }
}

TEST(channel_page, the_first_two_rows_are_skipped_whatever_they_hold) {
  const std::string html = "<table width=720>" + row("1", "A") + row("2", "B") + row("3", "C") +
                           "</table><table width=720>" + row("4", "D") + row("5", "E") + "</table>";
  EXPECT_EQ(sids(read_channels(html)), std::vector<std::string>{"3"});
}

TEST(channel_page, names_keep_only_ascii_letters_digits_spaces_and_four_signs) {
  struct Case {
    const char* name;
    const char* cell;
    const char* expected;
  };
  const Case cases[] = {
      {"link and small print join", "<a href=x>Alpha</a><br><small>HD</small>", "AlphaHD"},
      {"punctuation vanishes", "Ch. 'One' & (Two) [3]_/\\", "Ch One  Two 3"},
      {"signs stay", "A-B+C:D?E", "A-B+C:D?E"},
      {"Cyrillic leaves the spaces between words", "Первый канал Россия", "  "},
      {"no-break space joins words", "Alpha&nbsp;One", "AlphaOne"},
      {"pieces are trimmed before joining", "<b> Alpha </b> <i> One </i>", "AlphaOne"},
      {"case and inner spaces are kept", "  mTv  Two ", "mTv  Two"},
      {"hidden text does not count", "A<template>B</template><ruby>C<rt>D</rt></ruby>", "AC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto records = read_channels(page_with_rows(row("1", c.cell)));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, c.expected);
  }
}

TEST(channel_page, a_name_cell_holds_every_row_nested_in_it) {
  // The first row's name cell is never closed: the rows after it are inside it, whether
  // they are read themselves (usable) or not (no SID, or fewer than four cells).
  const std::string rows = "<tr><td>1</td><td></td><td></td><td>A" + row("x", "B") +
                           "<tr><td>2</td><td>C</td></tr>" + row("3", "D") + "E";
  const auto records = read_channels(page_with_rows(rows));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].name, "AxB2C3DE");
  EXPECT_EQ(records[1].name, "D");
}

TEST(channel_page, clean_name_removes_everything_else_and_changes_nothing_more) {
  using namespace std::string_literals;
  EXPECT_EQ(clean_name(" a\tB\xC2\xA0-\0+:?é9 "s), " aB-+:?9 ");
  EXPECT_EQ(clean_name(""), "");
}

TEST(channel_page, the_title_gives_the_orbital_position) {
  struct Case {
    const char* name;
    const char* head;
    const char* position;
  };
  const Case cases[] = {
      {"plain title", "<title>Astra 19.2°E</title>", "19.2°E"},
      {"title inside a chain of single children", "<title><b><i>Thor 0.8°W</i></b></title>",
       "0.8°W"},
      {"two pieces give nothing", "<title>Astra <b>19.2°E</b></title>", ""},
      {"comment beside the text gives nothing", "<title>19.2°E<!-- x --></title>", ""},
      {"empty title", "<title></title>", ""},
      {"no title", "", ""},
      {"only the first title counts", "<title>none</title><title>1.0E</title>", ""},
      {"references are decoded", "<title>Hot Bird 13.0&deg;E</title>", "13.0°E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string html = std::string("<head>") + c.head + "</head>" +
                             "<table width=720><tr><tr>" + row("1", "A") + "</table>";
    const auto records = read_channels(html);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, c.position);
    EXPECT_EQ(records[0].description, c.position);
  }
}

TEST(channel_page, orbital_position_pattern) {
  struct Case {
    const char* title;
    const char* position;
  };
  const Case cases[] = {
      {"Astra 19.2°E", "19.2°E"},
      {"Thor 0.8°W Intelsat", "0.8°W"},
      {"Hotbird 13.0E", "13.0E"},
      {"Eutelsat 5°E", ""},
      {"Sat 13.0°e", ""},
      {"Sat 13.0w", ""},
      {"Sat 13.°E", ""},
      {"1.2.3.4E", "3.4E"},
      {"12.5°°E 7.0W", "7.0W"},
      {"first 1.0E then 2.0W", "1.0E"},
      {"\xD9\xA1\xD9\xA3.\xD9\xA0°E", "\xD9\xA1\xD9\xA3.\xD9\xA0°E"},  // Arabic-Indic digits
      {"1\xC2\xB2.0E", ""},  // a superscript two is no decimal digit
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(find_orbital_position(c.title), c.position);
  }
}

TEST(channel_page, service_ids_convert_exactly_at_any_length) {
  auto digits_of = [](const std::string& text) {
    std::vector<std::uint8_t> d;
    for (char c : text) d.push_back(static_cast<std::uint8_t>(c - '0'));
    return d;
  };
  struct Case {
    std::string decimal;
    std::string hex;
  };
  const Case cases[] = {
      {"", "0"},
      {"0", "0"},
      {"000", "0"},
      {"10", "A"},
      {"255", "FF"},
      {"65535", "FFFF"},
      {"65536", "10000"},
      {"4294967295", "FFFFFFFF"},
      {"4294967296", "100000000"},
      {"18446744073709551615", "FFFFFFFFFFFFFFFF"},
      {"18446744073709551616", "10000000000000000"},
      {"340282366920938463463374607431768211455", std::string(32, 'F')},
      {"1000000000000000000000000000000", "C9F2C9CD04674EDEA40000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.decimal);
    EXPECT_EQ(decimal_to_hex(digits_of(c.decimal)), c.hex);
  }
  // 16^2500 - 1 has 3011 decimal digits; build them with schoolbook arithmetic.
  std::vector<std::uint8_t> big{1};  // little-endian decimal
  for (int i = 0; i < 10000; ++i) {
    int carry = 0;
    for (auto& d : big) {
      const int v = d * 2 + carry;
      d = static_cast<std::uint8_t>(v % 10);
      carry = v / 10;
    }
    if (carry) big.push_back(static_cast<std::uint8_t>(carry));
  }
  big[0] = static_cast<std::uint8_t>(big[0] - 1);  // 2^10000 - 1 ends in 5, no borrow
  std::vector<std::uint8_t> msb_first(big.rbegin(), big.rend());
  EXPECT_EQ(decimal_to_hex(msb_first), std::string(2500, 'F'));
}

TEST(channel_page, sid_texts_up_to_the_limit_convert_and_longer_ones_skip_the_row) {
  const std::string at_limit = "1" + std::string(kMaxSidDigits - 1, '0');
  const std::string over = "1" + std::string(kMaxSidDigits, '0');
  const auto records = read_channels(
      page_with_rows(row(at_limit, "A") + row(over, "B") + row(std::string(1 << 20, '7'), "C")));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].name, "A");
  // 10^9999 = 8 * 5^9999 * 16^2499: 8304 hex digits, the last 2499 of them zeros.
  const std::string& hex = records[0].SrvID;
  EXPECT_EQ(hex.size(), 8304u);
  EXPECT_EQ(hex.substr(0, 16), "F8D4A9DA224650A8");
  EXPECT_EQ(hex.find_last_not_of('0'), 8304u - 2499u - 1u);
}

TEST(channel_page, hostile_pages_are_read_without_failing) {
  std::string nested_rows = "<table width=720><tr><tr>";
  for (int i = 0; i < 200'000; ++i) nested_rows += "<tr><td>1<td><td><td>x";
  std::string random_bytes(1 << 20, '\0');
  std::uint32_t state = 12345;
  for (char& c : random_bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  std::string huge_attribute = "<table width=720 title=\"" + std::string(10 << 20, 'a') + "\">";
  EXPECT_TRUE(read_channels(nested_rows).empty());  // every SID cell holds the x of later rows
  EXPECT_NO_THROW(read_channels(random_bytes));
  EXPECT_TRUE(read_channels(huge_attribute).empty());
  EXPECT_TRUE(read_channels("").empty());

  // Nested rows whose cells all hold digits: each row's SID runs to the end of the page,
  // so only the last rows stay within the digit limit.
  std::string digit_rows = "<table width=720><tr><tr>";
  for (int i = 0; i < 100'000; ++i) digit_rows += "<tr><td>1<td><td><td>";
  EXPECT_EQ(read_channels(digit_rows).size(), kMaxSidDigits);
}

TEST(channel_page, nul_bytes_are_characters_like_any_other) {
  using namespace std::string_literals;
  const auto records =
      read_channels(page_with_rows(row("1\0"s, "A") + row("2", "A\0B"s) +
                                   "<tr><t\0d>3</td><td></td><td></td><td>C"s + "<td>x</td></tr>"));
  ASSERT_EQ(records.size(), 1u);  // a NUL is no digit, and "t\0d" is no td
  EXPECT_EQ(records[0], rec("2", "AB", "13.0°E"));
}

// Checks that `fn()` throws a PageError of `kind` whose what() is the system's text of
// `error`.
template <class F>
void expect_page_error(F&& fn, PageError::Kind kind, int error) {
  try {
    fn();
    ADD_FAILURE() << "no PageError";
  } catch (const PageError& e) {
    EXPECT_EQ(e.kind(), kind);
    EXPECT_EQ(e.what(), std::error_code(error, std::generic_category()).message());
  }
}

TEST(channel_page, missing_pages_fail_as_not_found) {
  const std::string existing = kFixtures + "/sample_13e.html";
  const std::string cases[] = {"", kFixtures + "/missing.html", existing + " ", " " + existing,
                               existing + std::string(1, '\0') + "x"};
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    expect_page_error([&] { parse_lyngsat(path); }, PageError::Kind::not_found, ENOENT);
  }
}

#ifndef _WIN32
// Returns the what() of the unreadable page's failure of parse_lyngsat(path) run as an
// unprivileged user (the user "nobody" in a child process when the tests run as root),
// or "" when it succeeded.
std::string failure_as_unprivileged_user(const std::string& path) {
  auto attempt = [&]() -> std::string {
    try {
      parse_lyngsat(path);
      return "";
    } catch (const PageError& e) {
      return e.kind() == PageError::Kind::unreadable ? e.what() : "another kind";
    }
  };
  if (::geteuid() != 0) return attempt();
  int channel[2];
  if (::pipe(channel) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
    const std::string message = dropped ? attempt() : "could not drop rights";
    const ssize_t written = ::write(channel[1], message.data(), message.size());
    ::_exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
  }
  ::close(channel[1]);
  std::string message;
  char buffer[256];
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
    message.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return message;
}

TEST(channel_page, an_unreadable_page_fails_with_the_system_description) {
  const TestFolder folder;
  const fs::path& dir = folder.path();
  fs::permissions(dir, fs::perms::all);
  const fs::path page = dir / "page.html";
  std::ofstream(page) << page_with_rows(row("1", "A"));
  fs::permissions(page, fs::perms::none);
  EXPECT_EQ(failure_as_unprivileged_user(page.string()), "Permission denied");
}

TEST(channel_page, things_that_are_no_regular_file_fail_as_such) {
  const TestFolder folder;
  const fs::path& dir = folder.path();
  fs::create_directories(dir / "folder.html");
  ASSERT_EQ(::mkfifo((dir / "fifo.html").c_str(), 0600), 0);  // opening it would block
  for (const std::string& path :
       {(dir / "folder.html").string(), (dir / "fifo.html").string(), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    expect_page_error([&] { parse_lyngsat(path); }, PageError::Kind::not_a_regular_file, EINVAL);
  }
}

TEST(channel_page, a_path_that_can_lead_to_no_file_fails_with_the_system_description) {
  const TestFolder folder;
  const fs::path& dir = folder.path();
  fs::create_symlink("loop.html", dir / "loop.html");
  std::ofstream(dir / "page.html") << page_with_rows(row("1", "A"));
  struct Case {
    std::string path;
    int error;
  };
  const Case cases[] = {
      {(dir / "loop.html").string(), ELOOP},
      {(dir / std::string(300, 'a')).string(), ENAMETOOLONG},
      {"/" + std::string(5000, 'a') + ".html", ENAMETOOLONG},
      {(dir / "page.html" / "x").string(), ENOTDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 200));
    expect_page_error([&] { parse_lyngsat(c.path); }, PageError::Kind::bad_path, c.error);
  }
}
#endif

TEST(channel_page, a_page_over_the_size_limit_fails_as_too_large) {
  const TestFolder folder;
  const fs::path page = folder.path() / "huge.html";
  std::ofstream(page, std::ios::binary) << page_with_rows(row("1", "A"));
  fs::resize_file(page, kMaxPageBytes + 1);  // sparse: no room taken on the disk
  expect_page_error([&] { parse_lyngsat(page.string()); }, PageError::Kind::too_large, EFBIG);
}

TEST(channel_page, paths_with_non_ascii_characters_and_links_are_read) {
  const TestFolder folder;
  const fs::path& dir = folder.path();
  const std::string name = "Каналы Hot Bird café 衛星.html";
  const fs::path page = dir / fs::path(std::u8string(name.begin(), name.end()));
  std::ofstream(page, std::ios::binary) << page_with_rows(row("1", "A"));
  const std::string dir_text = dir.string();
  EXPECT_EQ(parse_lyngsat(dir_text + "/" + name).size(), 1u);

  // A deep path far longer than one name may be, but within what the system takes
  // (Windows without long-path support takes 260 characters).
#ifdef _WIN32
  const int depth = 2;
#else
  const int depth = 12;
#endif
  fs::path deep = dir;
  for (int i = 0; i < depth; ++i) deep /= std::string(60, static_cast<char>('a' + i));
  fs::create_directories(deep);
  std::ofstream(deep / "page.html", std::ios::binary) << page_with_rows(row("2", "B"));
  EXPECT_EQ(parse_lyngsat((deep / "page.html").string()).size(), 1u);
#ifndef _WIN32
  fs::create_symlink(page, dir / "link.html");
  EXPECT_EQ(parse_lyngsat(dir_text + "/link.html").size(), 1u);
#endif
}

}  // namespace
}  // namespace varrowby
