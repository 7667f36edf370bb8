// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "html/html_tree.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "html/ascii.h"
#include "html/char_refs.h"
#include "html/open_elements.h"
#include "html/tokenizer.h"
#include "html/unicode.h"

namespace varrowby {

namespace {

// Moves p[from, from + length) to p[to, to + length), to < from; the two may overlap.
// Short texts, the usual kind, move without a call.
void move_down(char* p, std::size_t to, std::size_t from, std::size_t length) {
  if (length > 16) {
    std::memmove(p + to, p + from, length);
  } else if (length >= 8) {  // both words are read before either is written
    std::uint64_t head, tail;
    std::memcpy(&head, p + from, 8);
    std::memcpy(&tail, p + from + length - 8, 8);
    std::memcpy(p + to, &head, 8);
    std::memcpy(p + to + length - 8, &tail, 8);
  } else {
    for (std::size_t k = 0; k < length; ++k) p[to + k] = p[from + k];
  }
}

}  // namespace

std::optional<std::string_view> Document::attribute(NodeId element, std::string_view name) const {
  assert(nodes_[element].is_element() && "Document::attribute needs an element");
  const auto range =
      std::lower_bound(attribute_ranges_.begin(), attribute_ranges_.end(), element,
                       [](const AttributeRange& r, NodeId id) { return r.node < id; });
  if (range == attribute_ranges_.end() || range->node != element) return std::nullopt;
  const std::uint32_t end = range + 1 == attribute_ranges_.end()
                                ? static_cast<std::uint32_t>(attributes_.size())
                                : (range + 1)->first;
  for (std::uint32_t k = end; k-- > range->first;) {  // from the last: its value wins
    const Attribute& at = attributes_[k];
    if (view(at.name_offset, at.name_length) == name) return view(at.value_offset, at.value_length);
  }
  return std::nullopt;
}

std::string_view Document::view(const TextSpan& span) const {
  return view(span.offset, span.length);
}

std::string_view Document::view(std::uint32_t offset, std::uint32_t length) const {
  if (offset >= decoded_base_) {
    return std::string_view(decoded_.data() + (offset - decoded_base_), length);
  }
  return std::string_view(page_.data() + offset, length);
}

// Builds the tree from the tokenizer's tokens by the plain-nesting rule: an end tag closes
// the innermost open element of its name and everything opened inside it.
class TreeBuilder {
 public:
  TreeBuilder(Document& doc, TreeDetail detail)
      : full_(detail == TreeDetail::full),
        doc_(doc),
        page_(doc.page_.data()),
        page_size_(doc.page_.size()),
        open_(doc.nodes_) {
    doc.decoded_base_ = static_cast<std::uint32_t>(page_size_);
  }

  void run() {
    Tokenizer tokenizer(page_, page_size_, doc_.tags_, full_);
    Token token;
    std::size_t release_at = kReleaseStep;
    for (;;) {
      if (tokenizer.position() >= release_at) {
        // What lies between the kept texts and the next token is never read again: give
        // its memory back while parsing goes on, so that the page and the tree it grows
        // are not held in full at once.
        doc_.page_.release(kept_, tokenizer.position());
        release_at = tokenizer.position() + kReleaseStep;
      }
      tokenizer.next_token(token);
      switch (token.kind) {
        case TokenKind::text:
          add_text(token);
          break;
        case TokenKind::raw_text:
          if (keeps_text()) add_trimmed(token.begin, token.end - token.begin);
          break;
        case TokenKind::start_tag:
          open_element(token, tokenizer.attributes());
          break;
        case TokenKind::end_tag:
          close_element(token.tag);
          break;
        case TokenKind::comment:
          if (full_ || title_depth_ > 0) add_leaf(NodeKind::comment, 0);
          break;
        case TokenKind::dropped:  // never handed out
          break;
        case TokenKind::end:
          while (!open_.empty()) close_innermost();
          // What the tree keeps now lies at the start of the page; let the rest go.
          doc_.page_.resize(kept_);
          doc_.page_.shrink_to_fit();
          return;
      }
    }
  }

 private:
  // How far parsing goes between two givings back of the page's memory.
  static constexpr std::size_t kReleaseStep = std::size_t{4} << 20;

  // Decodes character references of page_[begin, end) where the text stands when it
  // fits, else into the document's buffer of decoded texts; returns its (offset, length).
  std::pair<std::uint32_t, std::uint32_t> decode(std::uint32_t begin, std::uint32_t end,
                                                 RefContext context) {
    const std::size_t length = end - begin;
    if (const std::size_t decoded = decode_frequent_refs_in_place(page_ + begin, length);
        decoded != kNotInPlace) {
      return {begin, static_cast<std::uint32_t>(decoded)};
    }
    scratch_.clear();
    decode_char_refs(std::string_view(page_ + begin, length), context, scratch_);
    if (scratch_.size() <= length) {
      std::memcpy(page_ + begin, scratch_.data(), scratch_.size());
      return {begin, static_cast<std::uint32_t>(scratch_.size())};
    }
    const std::size_t offset = page_size_ + doc_.decoded_.size();
    doc_.decoded_.insert(doc_.decoded_.end(), scratch_.begin(), scratch_.end());
    return {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(scratch_.size())};
  }

  // Moves page_[offset, offset + length) to the end of what the tree keeps, which always
  // lies before the token at hand, and returns its new offset. Texts decoded into the
  // buffer of longer texts stay where they are.
  std::uint32_t keep(std::uint32_t offset, std::uint32_t length) {
    if (offset >= page_size_) return offset;
    const std::uint32_t at = kept_;
    if (at != offset) move_down(page_, at, offset, length);
    kept_ += length;
    return at;
  }

  NodeId add_leaf(NodeKind kind, std::uint32_t tag_or_text) {
    const auto id = static_cast<NodeId>(doc_.nodes_.size());
    doc_.nodes_.push_back(Node(kind, id + 1, tag_or_text));
    return id;
  }

  // Returns true when an element with this tag goes into the tree.
  bool keeps_element(std::uint32_t tag) const {
    return full_ || title_depth_ > 0 || tag == kTagTable || tag == kTagTr || tag == kTagTd ||
           tag == kTagTitle;
  }

  // Returns true when text here goes into the tree.
  bool keeps_text() const { return full_ || title_depth_ > 0 || excluded_depth_ == 0; }

  void add_trimmed(std::uint32_t offset, std::uint32_t length) {
    const std::string_view whole = doc_.view(offset, length);
    const std::string_view trimmed = trim_white_space(whole);
    // Text that is only white space counts nowhere but as a child of a title element.
    if (trimmed.empty() && title_depth_ == 0) return;
    const auto index = static_cast<std::uint32_t>(doc_.texts_.size());
    const NodeId id =
        add_leaf(excluded_depth_ > 0 ? NodeKind::excluded_text : NodeKind::text, index);
    const auto length_kept = static_cast<std::uint32_t>(trimmed.size());
    doc_.texts_.push_back(
        {id, keep(offset + static_cast<std::uint32_t>(trimmed.data() - whole.data()), length_kept),
         length_kept});
  }

  void add_text(const Token& token) {
    if (!keeps_text()) return;
    if (!token.has_amp) {
      add_trimmed(token.begin, token.end - token.begin);
      return;
    }
    const auto [offset, length] = decode(token.begin, token.end, RefContext::text);
    add_trimmed(offset, length);
  }

  void open_element(const Token& token, const std::vector<RawAttribute>& attributes) {
    const std::uint32_t tag = token.tag;
    const std::uint8_t flags = token.flags;
    const bool kept = keeps_element(tag);
    if (token.self_closing || (flags & kVoid)) {  // an element that holds nothing
      if (kept) add_element_leaf(tag, attributes);
      return;
    }
    if (kept) {
      const NodeId id = open_.open_in_tree(tag);
      if (!attributes.empty()) add_attributes(id, attributes);
    } else {
      open_.open_outside_tree(tag);
    }
    if (flags & kExcluded) ++excluded_depth_;
    if (flags & kTitle) ++title_depth_;
  }

  void add_element_leaf(std::uint32_t tag, const std::vector<RawAttribute>& attributes) {
    const NodeId id = add_leaf(NodeKind::element, tag);
    if (!attributes.empty()) add_attributes(id, attributes);
  }

  void add_attributes(NodeId element, const std::vector<RawAttribute>& attributes) {
    doc_.attribute_ranges_.push_back(
        {element, static_cast<std::uint32_t>(doc_.attributes_.size())});
    for (const RawAttribute& at : attributes) {
      for (std::uint32_t k = at.name_begin; k < at.name_end; ++k) page_[k] = ascii_lower(page_[k]);
      std::uint32_t value_offset = at.value_begin, value_length = at.value_end - at.value_begin;
      if (std::memchr(page_ + at.value_begin, '&', value_length)) {
        std::tie(value_offset, value_length) =
            decode(at.value_begin, at.value_end, RefContext::attribute);
      }
      const std::uint32_t name_offset = keep(at.name_begin, at.name_end - at.name_begin);
      value_offset = keep(value_offset, value_length);
      doc_.attributes_.push_back(
          {name_offset, at.name_end - at.name_begin, value_offset, value_length});
    }
  }

  // Closes the innermost open element with this tag and everything opened inside it; an
  // end tag without an open element of its name costs nothing.
  void close_element(std::uint32_t tag) {
    if (!open_.has_open(tag)) return;
    while (close_innermost() != tag) {
    }
  }

  // Closes the innermost open element and returns its tag.
  std::uint32_t close_innermost() {
    const std::uint32_t tag = open_.close_innermost();
    const std::uint8_t flags = doc_.tags_.flags(tag);
    if (flags & kExcluded) --excluded_depth_;
    if (flags & kTitle) --title_depth_;
    return tag;
  }

  const bool full_;  // keep every node, not only what the channel reader asks for
  Document& doc_;
  char* page_;
  const std::size_t page_size_;
  std::uint32_t kept_ = 0;  // bytes at the start of the page that the tree keeps
  OpenElements open_;
  std::uint32_t excluded_depth_ = 0;  // open script, style, template, rt and rp elements
  std::uint32_t title_depth_ = 0;     // open title elements
  std::string scratch_;
};

Document parse_html(PageBytes page, TreeDetail detail) {
  if (page.size() > Document::kMaxBytes) throw page_too_large();
  page.resize(drop_invalid_utf8(page.data(), page.size()));
  Document doc;
  doc.page_ = std::move(page);
  // Real pages hold a node for every 15 to 25 bytes; reserving for one in 8 spares most
  // pages any growing (capacity that is never touched costs no memory).
  doc.nodes_.reserve(doc.page_.size() / 8 + 16);
  doc.texts_.reserve(doc.page_.size() / 16 + 16);
  TreeBuilder(doc, detail).run();
  return doc;
}

Document parse_html(std::string_view page, TreeDetail detail) {
  return parse_html(PageBytes(page.begin(), page.end()), detail);
}

}  // namespace varrowby
