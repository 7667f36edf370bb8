// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/large_vector.h"
#include "common/page_error.h"
#include "html/tag_table.h"

namespace varrowby {

using NodeId = std::uint32_t;

enum class NodeKind : std::uint32_t {
  text,
  excluded_text,  // text inside script, style, template, rt or rp
  comment,        // comments, doctypes and other markup declarations
  element,
};

// One node of a parsed page, in eight bytes. Nodes are stored in document order, so the
// subtree of node n is the range [n, end) of node ids: its first child is n + 1 (when
// n + 1 < end) and the next sibling of any child c is nodes[c].end().
class Node {
 public:
  NodeKind kind() const { return static_cast<NodeKind>(kind_and_end_ >> kKindShift); }
  bool is_element() const { return kind() == NodeKind::element; }
  bool is_text() const { return kind() == NodeKind::text || kind() == NodeKind::excluded_text; }
  // Returns one past the last node of the subtree.
  NodeId end() const { return kind_and_end_ & kEndMask; }
  // Returns the tag id of an element.
  std::uint32_t tag() const {
    assert(is_element() && "Node::tag needs an element");
    return tag_or_text_;
  }
  // Returns the index of a text among the document's texts.
  std::uint32_t text_index() const {
    assert(is_text() && "Node::text_index needs a text node");
    return tag_or_text_;
  }

 private:
  friend class TreeBuilder;
  friend class OpenElements;
  static constexpr int kKindShift = 30;
  static constexpr std::uint32_t kEndMask = (1u << kKindShift) - 1;
  Node(NodeKind kind, NodeId end, std::uint32_t tag_or_text)
      : kind_and_end_(static_cast<std::uint32_t>(kind) << kKindShift | end),
        tag_or_text_(tag_or_text) {}
  void set_end(NodeId end) { kind_and_end_ = (kind_and_end_ & ~kEndMask) | end; }

  std::uint32_t kind_and_end_;  // the kind in the top two bits, the subtree's end below
  std::uint32_t tag_or_text_;   // element: tag id; text: text index; comment: 0
};

// Where the text of a text node stands: in the page, or past its end in the buffer of
// texts that came out longer than their source once decoded.
struct TextSpan {
  NodeId node;
  std::uint32_t offset, length;
};

struct Attribute {
  std::uint32_t name_offset, name_length;
  std::uint32_t value_offset, value_length;
};

// How much of the page the tree keeps. `full`: every element with its attributes, every
// text, comment and declaration. `channels`: what the channel reader asks for, which
// spares it most of the page's markup: the table, tr and td elements (with the attributes
// of tables only), the text outside script, style, template, rt and rp, and the whole of
// every title element.
enum class TreeDetail { full, channels };

// A page parsed into a tree by plain nesting. Owns the texts and the tag names; texts and
// attributes are offsets into them. Move-only: a copy of a whole page is never wanted. The
// views it hands out stay valid when it is moved, until the document they came from (or
// the one it was moved into) is destroyed.
class Document {
 public:
  // Largest page the tree takes: offsets into the text are 32-bit, node ids 30-bit.
  static constexpr std::size_t kMaxBytes = kMaxPageBytes;

  Document(Document&&) noexcept = default;
  Document& operator=(Document&&) noexcept = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  const LargeVector<Node>& nodes() const { return nodes_; }

  // Returns the text of a text node, trimmed of white space at both ends.
  std::string_view text(const Node& n) const { return view(texts_[n.text_index()]); }
  // Returns the texts in document order, each with its node.
  const LargeVector<TextSpan>& texts() const { return texts_; }
  std::string_view text(const TextSpan& span) const { return view(span); }
  // Returns a bound on the bytes of all texts together.
  std::size_t text_bytes() const { return page_.size() + decoded_.size(); }

  // Returns the lower-case name of an element.
  std::string_view tag_name(const Node& n) const { return tags_.name(n.tag()); }
  // Returns the value of the attribute `name` (lower case) of an element; when a tag
  // repeats an attribute, its last value counts.
  std::optional<std::string_view> attribute(NodeId element, std::string_view name) const;

 private:
  friend class TreeBuilder;
  friend Document parse_html(PageBytes page, TreeDetail detail);
  Document() = default;
  std::string_view view(const TextSpan& span) const;
  std::string_view view(std::uint32_t offset, std::uint32_t length) const;

  // The attributes of the element `node` are attributes_[first, next range's first).
  struct AttributeRange {
    NodeId node;
    std::uint32_t first;
  };

  // The texts and attributes that the tree keeps, decoded, one after the other; the rest
  // of the page is gone once it is parsed.
  PageBytes page_;
  // Decoded texts that came out longer than their source. A vector, not a string: a short
  // string's bytes would move with the document, leaving views taken before a move behind.
  std::vector<char> decoded_;
  std::uint32_t decoded_base_ = 0;  // the offset of decoded_[0]: the page's size
  LargeVector<Node> nodes_;
  LargeVector<TextSpan> texts_;
  LargeVector<Attribute> attributes_;
  LargeVector<AttributeRange> attribute_ranges_;  // elements with attributes, in order
  TagTable tags_;
};

// Parses `page` (at most Document::kMaxBytes) leniently into a tree: no input is ever
// rejected. Byte sequences that are not valid UTF-8 are dropped first. Text that is only white
// space is kept only inside a title element, where it can make the title's content more than one
// piece. Throws page_too_large() for a larger page.
Document parse_html(PageBytes page, TreeDetail detail = TreeDetail::full);
// The same for a page given as a view, which is copied.
Document parse_html(std::string_view page, TreeDetail detail = TreeDetail::full);

}  // namespace varrowby
