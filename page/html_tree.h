#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "page/big_memory.h"
#include "page/page_error.h"

namespace varrowby {

// One node of a parsed page. Nodes are stored in document order, so the subtree of node
// n is the range [n, end) of node ids: its first child is n + 1 (when n + 1 < end) and
// the next sibling of any child c is nodes[c].end.
struct Node {
  std::uint32_t kind;  // NodeKind for text and comments, else kFirstTag + tag id
  std::uint32_t end;   // one past the last node of the subtree
  std::uint32_t a;     // text: offset of the trimmed text; element: first attribute
  std::uint32_t b;     // text: length of the trimmed text; element: attribute count
};

enum NodeKind : std::uint32_t {
  kText = 0,
  kExcludedText = 1,  // text inside script, style, template, rt or rp
  kComment = 2,       // comments, doctypes and other markup declarations
  kFirstTag = 3,
};

// Tag ids that the reader asks for; every other name gets an id when first seen.
enum Tag : std::uint32_t {
  kTagTable,
  kTagTr,
  kTagTd,
  kTagTitle,
  kTagScript,
  kTagStyle,
  kTagTemplate,
  kTagRt,
  kTagRp,
  kKnownTagCount,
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

// A page parsed into a tree by plain nesting. Owns the page text; texts, names and
// values are views into it, so a document can be moved (the buffer moves with it) but
// not copied (a copy's names would still point into the original).
class Document {
 public:
  // Largest page the tree takes: offsets into the text are 32-bit.
  static constexpr std::size_t kMaxBytes = kMaxPageBytes;

  Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  Document(Document&&) noexcept = default;
  Document& operator=(Document&&) noexcept = default;

  const BigVector<Node>& nodes() const { return nodes_; }
  static bool is_element(const Node& n) { return n.kind >= kFirstTag; }
  static bool is_text(const Node& n) { return n.kind == kText || n.kind == kExcludedText; }

  // Returns the text of a text node, trimmed of white space at both ends.
  std::string_view text(const Node& n) const {
    assert(is_text(n) && "Document::text needs a text node");
    return view(n.a, n.b);
  }
  // Returns the ids of the elements with a known tag, in document order.
  const BigVector<std::uint32_t>& elements(Tag tag) const { return by_tag_[tag]; }
  // Returns the lower-case name of an element.
  std::string_view tag_name(const Node& n) const {
    assert(is_element(n) && "Document::tag_name needs an element");
    return tag_names_[n.kind - kFirstTag];
  }
  // Returns the value of the attribute `name` (lower case) of an element; when a tag
  // repeats an attribute, its last value counts.
  std::optional<std::string_view> attribute(const Node& n, std::string_view name) const;

 private:
  friend class TreeBuilder;
  friend Document parse_html(PageBytes page, TreeDetail detail);
  std::string_view view(std::uint32_t offset, std::uint32_t length) const;

  PageBytes text_;     // the page, decoded in place
  std::string extra_;  // decoded texts that came out longer than their source
  BigVector<Node> nodes_;
  BigVector<Attribute> attributes_;
  std::array<BigVector<std::uint32_t>, kKnownTagCount> by_tag_;
  std::vector<std::string_view> tag_names_;
};

// Parses `page` (at most Document::kMaxBytes) leniently into a tree: no input is ever
// rejected. Byte sequences that are not valid UTF-8 are dropped first. Text that is only white
// space is kept only inside a title element, where it can make the title's content more than one
// piece. Throws page_too_large() for a larger page.
Document parse_html(PageBytes page, TreeDetail detail = TreeDetail::full);
// The same for a page given as a view, which is copied.
Document parse_html(std::string_view page, TreeDetail detail = TreeDetail::full);

}  // namespace varrowby
