// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The tokenizer: splits a page into texts, tags and comments, one token per call.
//
// Contract of next_token():
// - Tokens come in page order and never overlap; together with what is dropped (see below)
//   they cover the page. Every call moves forward; at the end of the page the token is
//   `end`, and every later call returns `end` again.
// - A text token is a non-empty run of bytes between markup, its character references
//   still in it; `has_amp` says whether it holds a '&'. A '<' that starts no markup (not
//   followed by a letter, '!', '?' or a '/' with a byte after it, or the page's last byte)
//   belongs to the text.
// - A start tag is '<' and a letter; an end tag is "</" and a letter. A start tag is
//   self-closing when it ends in "/>" outside an attribute value (in "<img a=1/>" the '/'
//   is the value's). Both run to the first
//   '>' outside a quoted attribute value. The name runs to white space, '/' or '>' and is
//   looked up in the TagTable without regard to ASCII case: a start tag adds an unseen
//   name, an end tag of an unseen name has TagTable::kNoTag.
// - The attributes of a start tag are listed (raw: names as written, values undecoded)
//   for every tag when all attributes are asked for, else only for tables. A repeated
//   attribute is listed every time; a name without '=' has an empty value.
// - After the start tag of a raw-text element (script, style) that does not end in "/>",
//   everything up to "</" and its name (any case, then white space, '/' or '>') is one
//   raw-text token, left out when empty; the end tag is then lexed as any other.
// - A comment is "<!--" up to the first "-->" ("<!-->" and "<!--->" end at once); "<!",
//   "<?" or "</" followed by anything else than a letter runs to the first '>' and is a
//   comment token too. Both run to the end of the page when nothing closes them.
// - "</>" is dropped. A tag that the page cuts off before its '>' is dropped together with
//   the rest of the page.

#include <cstdint>
#include <vector>

#include "html/ascii.h"
#include "html/byte_scan.h"
#include "html/tag_table.h"

namespace varrowby {

// `dropped` never leaves next_token: it marks markup that makes no token ("</>").
enum class TokenKind : std::uint8_t { text, raw_text, start_tag, end_tag, comment, end, dropped };

// Where a listed attribute of a start tag stands in the page.
struct RawAttribute {
  std::uint32_t name_begin, name_end;
  std::uint32_t value_begin, value_end;
};

struct Token {
  TokenKind kind = TokenKind::end;
  std::uint32_t begin = 0, end = 0;      // text and raw text: their bytes
  bool has_amp = false;                  // text: holds a '&', maybe a reference
  bool self_closing = false;             // start tag: ends in "/>"
  std::uint32_t tag = TagTable::kNoTag;  // start and end tags
  std::uint8_t flags = 0;                // start tags: the TagFlag bits of the tag
};

class Tokenizer {
 public:
  // Lexes page[0, size), which must stay in place while the tokenizer is used; size is at
  // most kMaxPageBytes (2^30). Tag names go into `tags`.
  Tokenizer(const char* page, std::size_t size, TagTable& tags, bool all_attributes);

  // Lexes the token at the current position into `token` and moves past it.
  void next_token(Token& token);

  // Returns where the next token starts: the tokenizer never reads the page before it again.
  std::size_t position() const { return pos_; }

  // Returns the listed attributes of the last start tag, in page order.
  const std::vector<RawAttribute>& attributes() const { return attributes_; }

 private:
  bool starts_markup(std::size_t i) const;
  void lex_markup(Token& token);
  std::size_t comment_end(std::size_t i) const;
  std::size_t raw_text_end(std::size_t i, std::string_view name) const;

  const char* page_;
  std::size_t size_;
  TagTable& tags_;
  const bool all_attributes_;
  std::size_t pos_ = 0;
  std::size_t markup_at_ = SIZE_MAX;              // a '<' known to start markup
  std::uint32_t raw_text_of_ = TagTable::kNoTag;  // the raw-text element just opened
  std::vector<RawAttribute> attributes_;
};

inline bool Tokenizer::starts_markup(std::size_t i) const {
  const char c = page_[i + 1];
  return is_ascii_letter(c) || c == '!' || c == '?' || (c == '/' && i + 2 < size_);
}

// Defined here, so that the tree builder, which asks for every token of the page, has it
// inlined.
inline void Tokenizer::next_token(Token& token) {
  for (;;) {
    if (pos_ >= size_) {
      token.kind = TokenKind::end;
      return;
    }
    if (raw_text_of_ != TagTable::kNoTag) {
      const std::size_t end = raw_text_end(pos_, tags_.name(raw_text_of_));
      raw_text_of_ = TagTable::kNoTag;
      if (end > pos_) {
        token.kind = TokenKind::raw_text;
        token.begin = static_cast<std::uint32_t>(pos_);
        token.end = static_cast<std::uint32_t>(end);
        markup_at_ = end;
        pos_ = end;
        return;
      }
    }
    if (markup_at_ != pos_) {
      bool amp = false;
      std::size_t i = pos_;
      for (;;) {
        i = find_lt(page_, i, size_, amp);
        if (i + 1 >= size_) {  // no '<' left, or one as the last byte: text to the end
          i = size_;
          break;
        }
        if (starts_markup(i)) break;
        ++i;
      }
      markup_at_ = i;
      if (i > pos_) {
        token.kind = TokenKind::text;
        token.begin = static_cast<std::uint32_t>(pos_);
        token.end = static_cast<std::uint32_t>(i);
        token.has_amp = amp;
        pos_ = i;
        return;
      }
    }
    lex_markup(token);
    if (token.kind != TokenKind::dropped) return;
  }
}

}  // namespace varrowby
