// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "html/tokenizer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "html/ascii.h"
#include "html/tag_table.h"

namespace varrowby {
namespace {

using namespace std::string_literals;

enum class Listed : bool { tables, all };

// One call of next_token: the token, the page bytes from where the tokenizer stood before
// the call to where it stood after it, and what the tag table and attributes() held then.
struct Lexed {
  Token token;
  std::size_t from = 0, to = 0;
  std::string tag_name;  // start and end tags: the table's name for the tag, or "" for kNoTag
  std::uint8_t table_flags = 0;
  std::vector<RawAttribute> attributes;  // start tags
};

// The only place that drives the Tokenizer, so that a change to how it is made or driven is
// made here once. The page is copied into a block of exactly its size, so that the sanitizer
// builds see any read past its end. Calls go on twice past the first `end`, to see it repeat,
// and stop after more calls than the page has bytes, in case a call does not move forward.
std::vector<Lexed> lex(std::string_view page, Listed listed) {
  const std::vector<char> bytes(page.begin(), page.end());
  TagTable tags;
  Tokenizer tokenizer(bytes.data(), bytes.size(), tags, listed == Listed::all);
  std::vector<Lexed> out;
  Token token;  // reused, as the tree builder does
  std::size_t ends = 0;
  while (ends < 3 && out.size() <= page.size() + 3) {
    Lexed lexed;
    lexed.from = tokenizer.position();
    tokenizer.next_token(token);
    lexed.to = tokenizer.position();
    lexed.token = token;
    if (token.kind == TokenKind::start_tag || token.kind == TokenKind::end_tag) {
      if (token.tag != TagTable::kNoTag) {
        lexed.tag_name = tags.name(token.tag);
        lexed.table_flags = tags.flags(token.tag);
      }
      if (token.kind == TokenKind::start_tag) lexed.attributes = tokenizer.attributes();
    }
    if (token.kind == TokenKind::end) ++ends;
    out.push_back(std::move(lexed));
  }
  return out;
}

std::string quoted(std::string_view bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c >= 0x20 && c < 0x7F) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
      out += hex;
    }
  }
  return out + '"';
}

std::string_view slice(std::string_view page, std::uint32_t begin, std::uint32_t end) {
  return page.substr(begin, end - begin);
}

// An attribute's value goes in quotes only when it would be unclear without them; an empty
// one, whether written as a="" or as a lone name, shows as the name alone.
std::string attribute_text(std::string_view page, const RawAttribute& a) {
  std::string out(slice(page, a.name_begin, a.name_end));
  const std::string_view value = slice(page, a.value_begin, a.value_end);
  if (value.empty()) return out;
  out += '=';
  const bool plain = value.find_first_not_of(
                         "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789#%&-.:;"
                         "/?_") == std::string_view::npos;
  out += plain ? std::string(value) : quoted(value);
  return out;
}

// Writes the tokens up to the first `end` (left out, as every run has one) one after the
// other: text:"bytes" (followed by & when has_amp is set), raw:"bytes", start:name[attributes]
// (/ at the end when self-closing), end:name (end:? for a name the table has not seen), and
// comment:"bytes" for the bytes the comment's call moved over.
std::string describe(std::string_view page, const std::vector<Lexed>& tokens) {
  std::string out;
  for (const Lexed& t : tokens) {
    if (t.token.kind == TokenKind::end) break;
    if (!out.empty()) out += ' ';
    switch (t.token.kind) {
      case TokenKind::text:
        out += "text:" + quoted(slice(page, t.token.begin, t.token.end));
        if (t.token.has_amp) out += '&';
        break;
      case TokenKind::raw_text:
        out += "raw:" + quoted(slice(page, t.token.begin, t.token.end));
        break;
      case TokenKind::start_tag:
        out += "start:" + t.tag_name;
        if (!t.attributes.empty()) {
          out += '[';
          for (std::size_t i = 0; i < t.attributes.size(); ++i) {
            if (i > 0) out += ' ';
            out += attribute_text(page, t.attributes[i]);
          }
          out += ']';
        }
        if (t.token.self_closing) out += '/';
        break;
      case TokenKind::end_tag:
        out += "end:" + (t.token.tag == TagTable::kNoTag ? "?"s : t.tag_name);
        break;
      case TokenKind::comment:
        out += "comment:" + quoted(page.substr(t.from, t.to - t.from));
        break;
      case TokenKind::end:  // not reached: the loop stops at it
        break;
      case TokenKind::dropped:  // never handed out; check_contract fails on it
        out += "dropped";
        break;
    }
  }
  return out;
}

std::string tokens_of(std::string_view page, Listed listed = Listed::all) {
  return describe(page, lex(page, listed));
}

// Whether the '<' at `i` starts markup rather than text.
bool starts_markup(std::string_view page, std::size_t i) {
  if (i + 1 >= page.size()) return false;
  const char c = page[i + 1];
  return is_ascii_letter(c) || c == '!' || c == '?' || (c == '/' && i + 2 < page.size());
}

bool is_tag_name_end(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '/' || c == '>';
}

std::string lower(std::string_view s) {
  std::string out;
  for (const char c : s) out += ascii_lower(c);
  return out;
}

// Returns where the name of the tag whose name starts at `i` ends.
std::size_t name_end(std::string_view page, std::size_t i) {
  while (i < page.size() && !is_tag_name_end(page[i])) ++i;
  return i;
}

// Whether an end tag of the raw-text element `name` starts at `i`, as raw text ends.
bool ends_raw_text(std::string_view page, std::size_t i, std::string_view name) {
  return page.substr(i, 2) == "</" && i + 2 + name.size() < page.size() &&
         lower(page.substr(i + 2, name.size())) == name &&
         is_tag_name_end(page[i + 2 + name.size()]);
}

// Checks one token against the contract at the top of html/tokenizer.h, from the page alone.
// `start` is where its markup or text begins once any "</>" before it is skipped.
void check_token(std::string_view page, const Lexed& t, std::size_t start, const Lexed* before,
                 const Lexed* after, Listed listed) {
  const Token& token = t.token;
  const std::size_t size = page.size();
  switch (token.kind) {
    case TokenKind::text: {
      EXPECT_EQ(token.begin, start);
      EXPECT_EQ(token.end, t.to);
      ASSERT_LT(token.begin, token.end) << "empty text";
      const std::string_view text = slice(page, token.begin, token.end);
      EXPECT_EQ(token.has_amp, text.find('&') != std::string_view::npos);
      for (std::size_t i = token.begin; i < token.end; ++i) {
        EXPECT_FALSE(page[i] == '<' && starts_markup(page, i)) << "markup in text at " << i;
      }
      EXPECT_TRUE(t.to == size || (page[t.to] == '<' && starts_markup(page, t.to)))
          << "text stops short at " << t.to;
      break;
    }
    case TokenKind::raw_text: {
      ASSERT_TRUE(before && before->token.kind == TokenKind::start_tag &&
                  (before->table_flags & kRawText) && !before->token.self_closing)
          << "raw text after no raw-text start tag";
      EXPECT_EQ(token.begin, t.from);
      EXPECT_EQ(token.end, t.to);
      ASSERT_LT(token.begin, token.end) << "empty raw text";
      for (std::size_t i = token.begin; i < token.end; ++i) {
        EXPECT_FALSE(ends_raw_text(page, i, before->tag_name)) << "end tag in raw text at " << i;
      }
      EXPECT_TRUE(t.to == size || ends_raw_text(page, t.to, before->tag_name));
      break;
    }
    case TokenKind::start_tag:
    case TokenKind::end_tag: {
      const bool is_start = token.kind == TokenKind::start_tag;
      const std::size_t name_at = start + (is_start ? 1 : 2);
      ASSERT_LT(name_at, size);
      ASSERT_EQ(page.substr(start, name_at - start), is_start ? "<" : "</");
      ASSERT_TRUE(is_ascii_letter(page[name_at]));
      const std::string name = lower(page.substr(name_at, name_end(page, name_at) - name_at));
      if (is_start || token.tag != TagTable::kNoTag) {
        EXPECT_EQ(t.tag_name, name);
      }
      if (is_start) {
        EXPECT_EQ(token.flags, t.table_flags);
      }
      EXPECT_EQ(page[t.to - 1], '>');
      const bool listed_here = is_start && (listed == Listed::all || token.tag == kTagTable);
      if (!listed_here) {
        EXPECT_TRUE(t.attributes.empty());
      }
      std::size_t last = name_at;
      for (const RawAttribute& a : t.attributes) {
        EXPECT_LT(a.name_begin, a.name_end);
        EXPECT_GT(a.name_begin, last);
        EXPECT_LE(a.name_end, a.value_begin);
        EXPECT_LE(a.value_begin, a.value_end);
        EXPECT_LT(a.value_end, t.to);
        last = a.value_end;
      }
      if (listed_here) {
        // The tag ends at its first '>' outside a quoted value: any before lies in a value.
        for (std::size_t i = name_at; i + 1 < t.to; ++i) {
          if (page[i] != '>') continue;
          bool in_value = false;
          for (const RawAttribute& a : t.attributes)
            in_value |= a.value_begin <= i && i < a.value_end;
          EXPECT_TRUE(in_value) << "a '>' outside quotes at " << i << " does not end the tag";
        }
      }
      if (is_start && (token.flags & kRawText) && !token.self_closing && after &&
          after->token.kind != TokenKind::end) {
        // Raw text, when there is any, ends at the element's own end tag.
        const bool raw = after->token.kind == TokenKind::raw_text;
        EXPECT_TRUE(raw || ends_raw_text(page, t.to, t.tag_name));
      }
      break;
    }
    case TokenKind::comment: {
      ASSERT_LT(start + 1, size);
      ASSERT_EQ(page[start], '<');
      const char c = page[start + 1];
      ASSERT_TRUE(c == '!' || c == '?' ||
                  (c == '/' && start + 2 < size && !is_ascii_letter(page[start + 2])));
      std::size_t expected_to;
      if (page.substr(start, 4) == "<!--") {
        const std::size_t close = page.find("-->", start + 4);
        if (page.substr(start + 4, 1) == ">") {
          expected_to = start + 5;
        } else if (page.substr(start + 4, 2) == "->") {
          expected_to = start + 6;
        } else {
          expected_to = close == std::string_view::npos ? size : close + 3;
        }
      } else {
        const std::size_t gt = page.find('>', start + 2);
        expected_to = gt == std::string_view::npos ? size : gt + 1;
      }
      EXPECT_EQ(t.to, expected_to) << "comment ends elsewhere";
      break;
    }
    case TokenKind::end: {
      EXPECT_EQ(t.to, size);
      if (start < size) {
        // Only a tag that the page cuts off is dropped with the rest of the page.
        const std::size_t name_at = start + (page.substr(start, 2) == "</" ? 2 : 1);
        EXPECT_EQ(page[start], '<');
        EXPECT_TRUE(name_at < size && is_ascii_letter(page[name_at]));
      }
      break;
    }
    case TokenKind::dropped:
      ADD_FAILURE() << "a dropped token was handed out";
      break;
  }
}

// Checks the tokens of one run over `page` against the contract: in page order, next to
// each other but for a dropped "</>", each call moving forward, `end` at the end repeating.
void check_contract(std::string_view page, const std::vector<Lexed>& tokens, Listed listed) {
  ASSERT_FALSE(tokens.empty());
  std::size_t at = 0;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    SCOPED_TRACE("token " + std::to_string(k));
    const Lexed& t = tokens[k];
    ASSERT_EQ(t.from, at) << "the next call started elsewhere than the last one stopped";
    std::size_t start = t.from;
    while (page.substr(start, 3) == "</>") start += 3;
    if (t.token.kind == TokenKind::end) {
      // All calls from the first `end` on: the run stops two calls after it.
      ASSERT_EQ(tokens.size() - k, 3u) << "tokens after end, or end not repeating";
      for (std::size_t j = k; j < tokens.size(); ++j) {
        ASSERT_EQ(tokens[j].token.kind, TokenKind::end);
        ASSERT_EQ(tokens[j].to, page.size());
      }
      check_token(page, t, start, k > 0 ? &tokens[k - 1] : nullptr, nullptr, listed);
      return;
    }
    ASSERT_GT(t.to, t.from) << "the call did not move forward";
    ASSERT_LE(t.to, page.size());
    if (k > 0 && t.token.kind == TokenKind::text && tokens[k - 1].token.kind == TokenKind::text) {
      EXPECT_GT(start, t.from) << "a text split in two";
    }
    check_token(page, t, start, k > 0 ? &tokens[k - 1] : nullptr, &tokens[k + 1], listed);
    if (::testing::Test::HasFatalFailure()) return;
    at = t.to;
  }
  FAIL() << "no end after as many calls as the page has bytes";
}

// Checks the contract on `page` with all attributes listed and with tables' only; the two
// runs must agree on everything but the attributes of other tags.
void check_both_listings(std::string_view page) {
  const std::vector<Lexed> all = lex(page, Listed::all);
  const std::vector<Lexed> tables = lex(page, Listed::tables);
  check_contract(page, all, Listed::all);
  check_contract(page, tables, Listed::tables);
  ASSERT_EQ(all.size(), tables.size());
  for (std::size_t k = 0; k < all.size(); ++k) {
    const Lexed &a = all[k], &t = tables[k];
    ASSERT_EQ(a.token.kind, t.token.kind) << "token " << k;
    ASSERT_EQ(a.to, t.to) << "token " << k;
    ASSERT_EQ(a.token.tag, t.token.tag) << "token " << k;
    ASSERT_EQ(a.token.self_closing, t.token.self_closing) << "token " << k;
    if (a.token.kind == TokenKind::start_tag && a.token.tag == kTagTable) {
      ASSERT_EQ(a.attributes.size(), t.attributes.size()) << "token " << k;
      for (std::size_t j = 0; j < a.attributes.size(); ++j) {
        const RawAttribute &x = a.attributes[j], &y = t.attributes[j];
        EXPECT_TRUE(x.name_begin == y.name_begin && x.name_end == y.name_end &&
                    x.value_begin == y.value_begin && x.value_end == y.value_end)
            << "token " << k << ", attribute " << j;
      }
    }
  }
}

struct Case {
  const char* name;
  std::string_view input;
  const char* expected;
  Listed listed = Listed::all;
};

using namespace std::string_view_literals;

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      // Tags and names.
      {"tags and text", "<p>Hi</p>", R"(start:p text:"Hi" end:p)"},
      {"names in any case", "<TaBlE></TABLE>", "start:table end:table"},
      {"a long name", "<BlockQuote>x</blockquote>", R"(start:blockquote text:"x" end:blockquote)"},
      // Short names are looked up one way when 8 bytes of the page follow, another way near
      // its end.
      {"an unseen name gets an id from its start tag", "</yy><zz></zz></yy><zz>",
       "end:? start:zz end:zz end:? start:zz"},
      {"a known name ends without a start", "</td>", "end:td"},
      {"names stop at white space, '/' or '>'", "<a\tb><c\nd><e\fx><g\rh><i/j>",
       "start:a[b] start:c[d] start:e[x] start:g[h] start:i[j]"},
      {"self-closing", "<br/><br /><img a=1/><img a='1'/><br/ >",
       "start:br/ start:br/ start:img[a=1/] start:img[a=1]/ start:br"},
      // Attributes.
      {"each quoting style", R"(<td a=1 b='2 x' c="3 y" d>)", R"(start:td[a=1 b="2 x" c="3 y" d])"},
      {"white space around '='", "<td a = 1 b\n=\n'2'>", "start:td[a=1 b=2]"},
      {"quotes hide '>'", R"(<td a='x>y' b="p>q">z)", R"(start:td[a="x>y" b="p>q"] text:"z")"},
      {"a quote inside an unquoted value is a byte of it", R"(<td a=x"y b=p'q>)",
       R"(start:td[a="x\"y" b="p'q"])"},
      {"the other quote inside a quoted value", R"(<td a='"' b="'">)", R"(start:td[a="\"" b="'"])"},
      {"an empty value", R"(<td a="" b=''>)", "start:td[a b]"},
      {"repeated attributes are listed every time", "<table width=1 WIDTH=2 width>",
       "start:table[width=1 WIDTH=2 width]"},
      {"names as written, values undecoded", R"(<TABLE Width="&amp;720">)",
       "start:table[Width=&amp;720]"},
      {"a name may start with '='", "<td =a>", "start:td[=a]"},
      {"end tags skip their attributes, quoted '>' too", "</td a='>'>x", R"(end:td text:"x")"},
      {"only tables list attributes unless all are asked for",
       "<table width=720><td width=3><TABLE border>",
       "start:table[width=720] start:td start:table[border]", Listed::tables},
      // Text and references.
      {"references stay in the text", "a&amp;b<br>c", R"(text:"a&amp;b"& start:br text:"c")"},
      {"a '&' before a '<' of text", "a&b < c", R"(text:"a&b < c"&)"},
      {"a '&' after a '<' of text", "a < &b", R"(text:"a < &b"&)"},
      {"a '&' long before the '<'", "&0123456789abcdef0123456789<b>",
       R"(text:"&0123456789abcdef0123456789"& start:b)"},
      {"a '&' after the text is not its", "0123456789abcdef0123<b>&",
       R"(text:"0123456789abcdef0123" start:b text:"&"&)"},
      {"'<' before no letter is text", "1<2 <= 3 <\xC3\xA9 <\0x"sv,
       R"(text:"1<2 <= 3 <\xC3\xA9 <\x00x")"},
      {"'<' as the last byte is text", "a<", R"(text:"a<")"},
      {"'</' as the last bytes is text", "a</", R"(text:"a</")"},
      {"'<<' then a tag", "<<b>", R"(text:"<" start:b)"},
      // Raw text.
      {"script is raw text up to its end tag", "<script>if (a<b) x</b>;</script>y",
       R"(start:script raw:"if (a<b) x</b>;" end:script text:"y")"},
      {"the end tag in any case, then white space, '/' or '>'",
       "<style>a</STYLE >b<style>c</Style/>d<style>e</style\n>",
       R"(start:style raw:"a" end:style text:"b" start:style raw:"c" end:style text:"d" )"
       R"(start:style raw:"e" end:style)"},
      {"a longer name does not end raw text", "<script>a</scripts>b</script>",
       R"(start:script raw:"a</scripts>b" end:script)"},
      {"the other raw-text element does not end it", "<script>a</style>b</script>",
       R"(start:script raw:"a</style>b" end:script)"},
      {"a '<' right before the end tag", "<script>a<</script>",
       R"(start:script raw:"a<" end:script)"},
      {"empty raw text is left out", "<script></script>", "start:script end:script"},
      {"a self-closing script has no raw text", "<script/>a<b></script>",
       R"(start:script/ text:"a" start:b end:script)"},
      {"title is not raw text", "<title><b></title>", "start:title start:b end:title"},
      {"comments and tags inside raw text", "<style><!--</style>-->",
       R"(start:style raw:"<!--" end:style text:"-->")"},
      // Comments.
      {"a comment", "<!-- a -- b -->c", R"(comment:"<!-- a -- b -->" text:"c")"},
      {"<!--> ends at once", "<!-->a-->", R"(comment:"<!-->" text:"a-->")"},
      {"<!---> ends at once", "<!--->a-->", R"(comment:"<!--->" text:"a-->")"},
      {"<!----> ends at once", "<!---->a-->", R"(comment:"<!---->" text:"a-->")"},
      {"the first --> ends it", "<!--a-->b-->", R"(comment:"<!--a-->" text:"b-->")"},
      {"--!> and -- > do not end it", "<!--a--!>b-- >c-->d",
       R"(comment:"<!--a--!>b-- >c-->" text:"d")"},
      {"more dashes before >", "<!--a--->b", R"(comment:"<!--a--->" text:"b")"},
      {"-> and > inside", "<!--a->b>c-->d", R"(comment:"<!--a->b>c-->" text:"d")"},
      {"'>' right before -->", "<!-- x>-->y", R"(comment:"<!-- x>-->" text:"y")"},
      {"a declaration is a comment", "<!DOCTYPE html>x", R"(comment:"<!DOCTYPE html>" text:"x")"},
      {"<! and one dash", "<!-a>x", R"(comment:"<!-a>" text:"x")"},
      {"a processing instruction is a comment", "<?xml v='>'?>x",
       R"(comment:"<?xml v='>" text:"'?>x")"},
      {"</ and no letter is a comment", "</1>a</ b>c</-->d",
       R"(comment:"</1>" text:"a" comment:"</ b>" text:"c" comment:"</-->" text:"d")"},
      {"</> is dropped", "a</>b</></><i>", R"(text:"a" text:"b" start:i)"},
      // The page ends inside markup.
      {"in a tag name", "a<tab", R"(text:"a")"},
      {"in an end tag name", "a</ta", R"(text:"a")"},
      {"in a tag after its name", "a<td ", R"(text:"a")"},
      {"after '/'", "<br/", ""},
      {"in an attribute name", "<td wid", ""},
      {"after '='", "<td a=", ""},
      {"in an unquoted value", "<td a=1", ""},
      {"in a quoted value holding '>'", "x<td a='1>2", R"(text:"x")"},
      {"in a comment", "<!-- a --", R"(comment:"<!-- a --")"},
      {"right after <!--", "<!--", R"(comment:"<!--")"},
      {"in a bogus comment", "<!x", R"(comment:"<!x")"},
      {"after <!", "a<!", R"(text:"a" comment:"<!")"},
      {"after <?", "<?", R"(comment:"<?")"},
      {"in raw text", "<script>a<", R"(start:script raw:"a<")"},
      {"in the raw-text end tag", "<script>a</script", R"(start:script raw:"a</script")"},
      {"right after a raw-text start tag", "<style>", "start:style"},
      {"the empty page", "", ""},
  };
  return table;
}

TEST(tokenizer, cases_give_their_tokens) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tokens_of(c.input, c.listed), c.expected) << "input: " << quoted(c.input);
  }
}

// As lexbor runs html5lib's tokenizer tests: every prefix of every case puts the page's end
// somewhere else, in every state the case passes through.
TEST(tokenizer, every_prefix_of_every_case_keeps_the_contract) {
  for (const Case& c : cases()) {
    for (std::size_t n = 0; n <= c.input.size(); ++n) {
      const std::string_view prefix = c.input.substr(0, n);
      SCOPED_TRACE(std::string(c.name) + ", input " + quoted(prefix));
      check_both_listings(prefix);
      if (::testing::Test::HasFailure()) return;  // one prefix's failures say enough
    }
  }
}

}  // namespace
}  // namespace varrowby
