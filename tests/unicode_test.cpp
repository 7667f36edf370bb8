// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "html/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace varrowby {
namespace {

// Table-driven checks of three text helpers: one drops malformed UTF-8 in place, one maps a code
// point to its decimal digit value, one trims Unicode white space. The first gets hand-picked byte
// sequences here, then a sweep over positions in ASCII text. The tests share no state, so they can
// run in any order.
TEST(utf8, invalid_sequences_are_dropped_without_a_replacement) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // A hex escape takes in every hex digit after it, so a literal is split where the next character
  // is one, such as "b" or "E"; joined, "\xBF" and "b" would be a single escape. The NUL case
  // passes a length of 3 because a plain literal would end at the NUL.
  const Case cases[] = {
      {"valid text is untouched", "a\xC2\xB0\xE2\x82\xAC\xF0\x9F\x92\xBE",
       "a\xC2\xB0\xE2\x82\xAC\xF0\x9F\x92\xBE"},
      {"single-byte degree sign",
       "13.0\xB0"
       "E",
       "13.0E"},
      {"lone continuation bytes",
       "a\x80\xBF"
       "b",
       "ab"},
      {"overlong two-byte form",
       "a\xC0\xAF"
       "b",
       "ab"},
      {"overlong three-byte form",
       "a\xE0\x80\xAF"
       "b",
       "ab"},
      {"overlong four-byte form",
       "a\xF0\x80\x80\xAF"
       "b",
       "ab"},
      {"encoded surrogate",
       "a\xED\xA0\x80"
       "b",
       "ab"},
      {"above U+10FFFF",
       "a\xF4\x90\x80\x80"
       "b",
       "ab"},
      {"bytes above F4",
       "a\xF5\xF8\xFF"
       "b",
       "ab"},
      {"truncated sequence before ASCII",
       "a\xE2\x82"
       "b",
       "ab"},
      {"truncated sequence at the end", "ab\xF0\x9F\x92", "ab"},
      {"truncated then valid", "\xE2\x82\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"NUL is kept", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"invalid after a long ASCII run", "0123456789abcdef\xFFxyz", "0123456789abcdefxyz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The call edits its argument, so it works on a copy of the const case.
    std::string text = c.input;
    drop_invalid_utf8(text);
    EXPECT_EQ(text, c.expected);
  }
}

// A sequence, valid or not, at every place of an ASCII page of up to three blocks of 64
// bytes: the scan that passes over ASCII a block or 16 bytes at a time stops at it.
TEST(utf8, a_sequence_is_found_at_every_offset) {
  struct Sequence {
    const char* name;
    std::string bytes;
    std::string kept;
  };
  const Sequence sequences[] = {
      {"valid", "\xC3\xA9", "\xC3\xA9"},
      {"invalid", "\xC0\xAF", ""},
      {"cut", "\xE2\x82", ""},
  };
  for (const Sequence& seq : sequences) {
    for (std::size_t length = 0; length <= 200; length += 7) {
      // The bound includes length itself, which puts the sequence after the last 'a'; there "cut"
      // ends with the text instead of running into an 'a'.
      for (std::size_t at = 0; at <= length; ++at) {
        std::string text(length, 'a');
        text.insert(at, seq.bytes);
        drop_invalid_utf8(text);
        std::string want(length, 'a');
        want.insert(at, seq.kept);
        // ASSERT ends the test at the first mismatch, so one fault does not report thousands of
        // length and offset pairs.
        ASSERT_EQ(text, want) << seq.name << ": length " << length << ", at " << at;
      }
    }
  }
}

TEST(unicode, decimal_digits_of_every_script_have_their_values) {
  struct Case {
    char32_t cp;
    int value;
  };
  // -1 marks a code point that is no decimal digit, even one with a numeric meaning such as
  // superscript two or one half.
  const Case cases[] = {
      {U'0', 0},          {U'9', 9},          {U'\u0660', 0},  {U'\u0669', 9},  // Arabic-Indic
      {U'\u0967', 1},     {U'\uFF15', 5},                       // Devanagari, fullwidth
      {U'\U0001D7CE', 0}, {U'\U0001D7FF', 9},                   // mathematical digits
      {U'\u00B2', -1},    {U'\u2460', -1},    {U'\u00BD', -1},  // superscript, circled
      {U'a', -1},         {U'.', -1},         {U'\u216B', -1},  // Roman numeral
  };
  for (const Case& c : cases) {
    // The cast makes the trace print a number: U+0660 shows as 1632.
    SCOPED_TRACE(static_cast<unsigned>(c.cp));
    EXPECT_EQ(decimal_digit_value(c.cp), c.value);
  }
}

TEST(unicode, trimming_removes_unicode_white_space_at_both_ends_only) {
  // The no-break space between 12 and 3 stays because it is inside the text.
  EXPECT_EQ(trim_white_space("\xC2\xA0 \t 12\xC2\xA0"
                             "3 \xE3\x80\x80\n"),
            "12\xC2\xA0"
            "3");
  EXPECT_EQ(trim_white_space("\xE2\x80\x83\xE2\x80\xAF"), "");
  // The degree sign shares its lead byte C2 with the no-break space C2 A0, so trimming has to
  // compare whole characters.
  EXPECT_EQ(trim_white_space("\xC2\xB0"), "\xC2\xB0");  // not white space
  EXPECT_EQ(trim_white_space("\x1C"
                             "a"),
            "\x1C"
            "a");  // information separator: not White_Space
}

}  // namespace
}  // namespace varrowby
