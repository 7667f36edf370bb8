#include "page/html_tree.h"

#include <cstring>

#include "page/char_refs.h"
#include "page/unicode.h"

namespace varrowby {

namespace {

constexpr std::size_t kNpos = std::string::npos;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Returns the index of the first `c` in p[from, n), or n. Short distances, the usual ones
// between markup, are scanned inline; longer runs go to memchr.
inline std::size_t find_byte(const char* p, std::size_t from, std::size_t n, char c) {
  const std::size_t stop = n - from > 32 ? from + 32 : n;
  for (std::size_t k = from; k < stop; ++k) {
    if (p[k] == c) return k;
  }
  if (stop == n) return n;
  const void* hit = std::memchr(p + stop, c, n - stop);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - p) : n;
}

bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k] != b[k]) return false;
  }
  return true;
}

enum TagFlag : std::uint8_t {
  kVoid = 1,      // closes at once
  kExcluded = 2,  // text inside does not count as cell text
  kRawText = 4,   // content is raw text up to the end tag
  kTitle = 8,     // white space between its children is a child of its own
};

constexpr const char* kKnownNames[kKnownTagCount] = {"table", "tr",       "td", "title", "script",
                                                     "style", "template", "rt", "rp"};
constexpr const char* kVoidNames[] = {
    "area",     "base",    "br",       "col",   "embed", "hr",      "img",    "input",
    "keygen",   "link",    "menuitem", "meta",  "param", "source",  "track",  "wbr",
    "basefont", "bgsound", "command",  "frame", "image", "isindex", "nextid", "spacer"};

}  // namespace

std::optional<std::string_view> Document::attribute(const Node& n, std::string_view name) const {
  assert(is_element(n) && "Document::attribute needs an element");
  for (std::uint32_t k = n.b; k-- > 0;) {  // from the last: a repeated attribute's last value wins
    const Attribute& at = attributes_[n.a + k];
    if (view(at.name_offset, at.name_length) == name) return view(at.value_offset, at.value_length);
  }
  return std::nullopt;
}

std::string_view Document::view(std::uint32_t offset, std::uint32_t length) const {
  if (offset >= text_.size()) return std::string_view(extra_).substr(offset - text_.size(), length);
  return std::string_view(text_.data() + offset, length);
}

// Builds the tree in one pass over the text: a tokenizer loop that jumps from '<' to '<'
// with memchr, and the plain-nesting rule on a stack of open elements.
class TreeBuilder {
 public:
  TreeBuilder(Document& doc, TreeDetail detail)
      : full_(detail == TreeDetail::full),
        d_(doc),
        p_(doc.text_.data()),
        n_(doc.text_.size()),
        slots_(256, 0) {
    for (const char* name : kKnownNames) intern(name);
    for (const char* name : kVoidNames) flags_[intern(name)] |= kVoid;
    for (Tag t : {kTagScript, kTagStyle, kTagTemplate, kTagRt, kTagRp}) flags_[t] |= kExcluded;
    flags_[kTagTitle] |= kTitle;
    flags_[kTagScript] |= kRawText;
    flags_[kTagStyle] |= kRawText;
  }

  void run() {
    std::size_t text_start = 0;
    std::size_t pos = 0;
    while (pos < n_) {
      const std::size_t i = find_byte(p_, pos, n_, '<');
      if (i + 1 >= n_) break;
      const char c = p_[i + 1];
      std::size_t after;
      if (is_alpha(c)) {
        // start tag: '<' letter ... '>'
        const std::size_t attr_mark = d_.attributes_.size();
        TagToken tag;
        after = scan_tag(i + 1, tag, true);
        if (after == kNpos) {  // a tag cut off by the end of the page is dropped
          d_.attributes_.resize(attr_mark);
          add_text(text_start, i);
          text_start = n_;
          break;
        }
        add_text(text_start, i);
        open_element(tag, attr_mark);
        if (!tag.self_closing && tag.id != kNoId && (flags_[tag.id] & kRawText)) {
          after = skip_raw_text(after, tag.name);
        }
      } else if (c == '/' && i + 2 < n_ && is_alpha(p_[i + 2])) {
        // end tag: '</' letter ... '>'
        TagToken tag;
        after = scan_tag(i + 2, tag, false);
        if (after == kNpos) {
          add_text(text_start, i);
          text_start = n_;
          break;
        }
        add_text(text_start, i);
        close_element(tag.id);
      } else if (c == '/' && i + 2 < n_ && p_[i + 2] == '>') {
        // '</>' is ignored
        add_text(text_start, i);
        after = i + 3;
      } else if (c == '!' && i + 3 < n_ && p_[i + 2] == '-' && p_[i + 3] == '-') {
        // comment: '<!--' ... '-->'
        add_text(text_start, i);
        after = comment_end(i + 4);
        if (full_ || title_depth_ > 0) add_node(kComment, 0, 0);
      } else if (c == '!' || c == '?' || (c == '/' && i + 2 < n_)) {
        // bogus comment or declaration: '<!' or '<?' or '</' non-letter ... '>'
        add_text(text_start, i);
        const std::size_t gt = find_byte(p_, i + 2, n_, '>');
        after = gt < n_ ? gt + 1 : n_;
        if (full_ || title_depth_ > 0) add_node(kComment, 0, 0);
      } else {
        pos = i + 1;  // a '<' that starts no markup is text
        continue;
      }
      text_start = pos = after;
    }
    add_text(text_start, n_);
    while (!open_.empty()) pop();
  }

 private:
  static constexpr std::uint32_t kNoId = 0xFFFFFFFF;    // a tag name never seen
  static constexpr std::uint32_t kNoNode = 0xFFFFFFFF;  // an element left out of the tree
  static constexpr std::uint32_t kLeftOut = 0x80000000;

  struct TagToken {
    std::uint32_t id = kNoId;
    std::string_view name;
    bool self_closing = false;
  };

  std::uint32_t hash(std::string_view s) const {
    std::uint32_t h = 2166136261u;
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
  }

  // Returns the id of `name`, or kNoId when the name was never seen and `add` is false.
  std::uint32_t lookup(std::string_view name, bool add) {
    std::size_t mask = slots_.size() - 1;
    for (std::size_t k = hash(name) & mask;; k = (k + 1) & mask) {
      const std::uint32_t slot = slots_[k];
      if (slot == 0) {
        if (!add) return kNoId;
        const auto id = static_cast<std::uint32_t>(d_.tag_names_.size());
        d_.tag_names_.push_back(name);
        flags_.push_back(0);
        open_count_.push_back(0);
        slots_[k] = id + 1;
        if (d_.tag_names_.size() * 2 > slots_.size()) rehash();
        return id;
      }
      if (same_text(d_.tag_names_[slot - 1], name)) return slot - 1;
    }
  }

  std::uint32_t intern(std::string_view name) { return lookup(name, true); }

  // lookup() behind a direct-mapped cache of short names packed into one word with their
  // length: the common tags are found without hashing or comparing bytes.
  std::uint32_t cached_lookup(std::string_view name, bool add) {
    if (name.size() > 7) return lookup(name, add);
    std::uint64_t key = std::uint64_t{name.size()} << 56;
    for (std::size_t k = 0; k < name.size(); ++k) {
      key |= std::uint64_t{static_cast<unsigned char>(name[k])} << (8 * k);
    }
    auto& entry = cache_[(key * 0x9E3779B97F4A7C15ull) >> 58];
    if (entry.first == key) return entry.second;
    const std::uint32_t id = lookup(name, add);
    if (id != kNoId) entry = {key, id};
    return id;
  }

  void rehash() {
    std::vector<std::uint32_t> bigger(slots_.size() * 2, 0);
    const std::size_t mask = bigger.size() - 1;
    for (std::uint32_t id = 0; id < d_.tag_names_.size(); ++id) {
      std::size_t k = hash(d_.tag_names_[id]) & mask;
      while (bigger[k] != 0) k = (k + 1) & mask;
      bigger[k] = id + 1;
    }
    slots_.swap(bigger);
  }

  // Lower-cases p_[begin, end) in place and returns it.
  std::string_view lower_in_place(std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) p_[k] = lower(p_[k]);
    return std::string_view(p_ + begin, end - begin);
  }

  // Decodes character references of p_[begin, end) where the text stands when it fits,
  // else into the extra buffer; returns the (offset, length) of the result.
  std::pair<std::uint32_t, std::uint32_t> decode(std::size_t begin, std::size_t end,
                                                 RefContext context) {
    const std::size_t len = end - begin;
    if (find_byte(p_, begin, end, '&') == end) {
      return {static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(len)};
    }
    scratch_.clear();
    decode_char_refs(std::string_view(p_ + begin, len), context, scratch_);
    if (scratch_.size() <= len) {
      std::memcpy(p_ + begin, scratch_.data(), scratch_.size());
      return {static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(scratch_.size())};
    }
    const std::size_t offset = n_ + d_.extra_.size();
    d_.extra_ += scratch_;
    return {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(scratch_.size())};
  }

  // Scans a tag whose name starts at `i`, up to and including its '>'. Returns the
  // position after the '>', or kNpos when the page ends first. Attributes of start tags
  // are appended to the document's list.
  std::size_t scan_tag(std::size_t i, TagToken& tag, bool start) {
    std::size_t k = i;
    while (k < n_ && !is_space(p_[k]) && p_[k] != '/' && p_[k] != '>') ++k;
    tag.name = lower_in_place(i, k);
    tag.id = cached_lookup(tag.name, start);
    for (;;) {
      // before an attribute name
      while (k < n_ && (is_space(p_[k]) || p_[k] == '/')) {
        if (p_[k] == '/' && k + 1 < n_ && p_[k + 1] == '>') tag.self_closing = true;
        ++k;
      }
      if (k >= n_) return kNpos;
      if (p_[k] == '>') return k + 1;
      tag.self_closing = false;
      // attribute name: its first character may be '='
      const std::size_t name_begin = k++;
      while (k < n_ && !is_space(p_[k]) && p_[k] != '/' && p_[k] != '>' && p_[k] != '=') ++k;
      const std::size_t name_end = k;
      while (k < n_ && is_space(p_[k])) ++k;
      std::size_t value_begin = k, value_end = k;
      if (k < n_ && p_[k] == '=') {
        ++k;
        while (k < n_ && is_space(p_[k])) ++k;
        if (k >= n_) return kNpos;
        if (p_[k] == '"' || p_[k] == '\'') {
          const std::size_t close = find_byte(p_, k + 1, n_, p_[k]);
          if (close == n_) return kNpos;
          value_begin = k + 1;
          value_end = close;
          k = value_end + 1;
        } else {
          value_begin = k;
          while (k < n_ && !is_space(p_[k]) && p_[k] != '>') ++k;
          value_end = k;
        }
      } else {
        k = name_end;  // a valueless attribute; what follows is read as the next name
      }
      if (start && (full_ || tag.id == kTagTable)) {
        lower_in_place(name_begin, name_end);
        const auto [voff, vlen] = decode(value_begin, value_end, RefContext::attribute);
        d_.attributes_.push_back({static_cast<std::uint32_t>(name_begin),
                                  static_cast<std::uint32_t>(name_end - name_begin), voff, vlen});
      }
    }
  }

  // Returns the position after the comment whose text starts at `i` ('<!--' before it).
  std::size_t comment_end(std::size_t i) {
    if (i < n_ && p_[i] == '>') return i + 1;                          // <!-->
    if (i + 1 < n_ && p_[i] == '-' && p_[i + 1] == '>') return i + 2;  // <!--->
    for (std::size_t k = i; k + 2 < n_;) {
      const void* gt = std::memchr(p_ + k + 2, '>', n_ - (k + 2));
      if (!gt) break;
      const auto at = static_cast<std::size_t>(static_cast<const char*>(gt) - p_);
      if (p_[at - 1] == '-' && p_[at - 2] == '-' && at - 2 >= i) return at + 1;
      k = at - 1;
    }
    return n_;
  }

  // Adds the raw text after a script or style start tag up to its end tag (or the end of
  // the page) and returns where that end tag starts.
  std::size_t skip_raw_text(std::size_t i, std::string_view name) {
    std::size_t k = i;
    while (k < n_) {
      const std::size_t lt = find_byte(p_, k, n_, '<');
      if (lt == n_) break;
      const std::size_t name_at = lt + 2;
      if (name_at + name.size() < n_ && p_[lt + 1] == '/') {
        bool same = true;
        for (std::size_t j = 0; j < name.size() && same; ++j)
          same = lower(p_[name_at + j]) == name[j];
        const char after = p_[name_at + name.size()];
        if (same && (is_space(after) || after == '/' || after == '>')) {
          add_raw_text(i, lt);
          return lt;
        }
      }
      k = lt + 1;
    }
    add_raw_text(i, n_);
    return n_;
  }

  void add_node(std::uint32_t kind, std::uint32_t a, std::uint32_t b) {
    const auto id = static_cast<std::uint32_t>(d_.nodes_.size());
    d_.nodes_.push_back({kind, id + 1, a, b});
  }

  std::uint32_t text_kind() const { return excluded_depth_ > 0 ? kExcludedText : kText; }

  // Returns true when an element with this tag goes into the tree.
  bool keeps_element(std::uint32_t tag) const {
    return full_ || title_depth_ > 0 || tag == kTagTable || tag == kTagTr || tag == kTagTd ||
           tag == kTagTitle;
  }

  // Returns true when text here goes into the tree.
  bool keeps_text() const { return full_ || title_depth_ > 0 || excluded_depth_ == 0; }

  void add_trimmed(std::uint32_t offset, std::uint32_t length) {
    const std::string_view whole = d_.view(offset, length);
    const std::string_view trimmed = trim_white_space(whole);
    // Text that is only white space counts nowhere but as a child of a title element.
    if (trimmed.empty() && title_depth_ == 0) return;
    add_node(text_kind(), offset + static_cast<std::uint32_t>(trimmed.data() - whole.data()),
             static_cast<std::uint32_t>(trimmed.size()));
  }

  void add_text(std::size_t begin, std::size_t end) {
    if (begin >= end || !keeps_text()) return;
    const auto [offset, length] = decode(begin, end, RefContext::text);
    add_trimmed(offset, length);
  }

  void add_raw_text(std::size_t begin, std::size_t end) {
    if (begin >= end || !keeps_text()) return;
    add_trimmed(static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end - begin));
  }

  void open_element(const TagToken& tag, std::size_t attr_mark) {
    std::uint32_t id = kNoNode;
    if (keeps_element(tag.id)) {
      id = static_cast<std::uint32_t>(d_.nodes_.size());
      const auto count = static_cast<std::uint32_t>(d_.attributes_.size() - attr_mark);
      d_.nodes_.push_back(
          {kFirstTag + tag.id, id + 1, static_cast<std::uint32_t>(attr_mark), count});
      if (tag.id < kKnownTagCount) d_.by_tag_[tag.id].push_back(id);
    }
    if (tag.self_closing || (flags_[tag.id] & kVoid)) return;
    open_.push_back(id != kNoNode ? id : tag.id | kLeftOut);
    ++open_count_[tag.id];
    if (flags_[tag.id] & kExcluded) ++excluded_depth_;
    if (flags_[tag.id] & kTitle) ++title_depth_;
  }

  // Closes the innermost open element with this tag and everything opened inside it; an
  // end tag without an open element of its name costs nothing.
  void close_element(std::uint32_t tag) {
    if (tag == kNoId || open_count_[tag] == 0) return;
    while (pop() != tag) {
    }
  }

  std::uint32_t pop() {
    const std::uint32_t open = open_.back();
    open_.pop_back();
    std::uint32_t tag = open & ~kLeftOut;
    if (!(open & kLeftOut)) {
      Node& node = d_.nodes_[open];
      node.end = static_cast<std::uint32_t>(d_.nodes_.size());
      tag = node.kind - kFirstTag;
    }
    --open_count_[tag];
    if (flags_[tag] & kExcluded) --excluded_depth_;
    if (flags_[tag] & kTitle) --title_depth_;
    return tag;
  }

  const bool full_;  // keep every node, not only what the channel reader asks for
  Document& d_;
  char* p_;
  std::size_t n_;
  std::vector<std::uint32_t> slots_;  // open-addressing table of tag ids + 1
  std::array<std::pair<std::uint64_t, std::uint32_t>, 64> cache_{};  // key 0: empty
  std::vector<std::uint8_t> flags_;                                  // TagFlag bits by tag id
  std::vector<std::uint32_t> open_count_;                            // open elements by tag id
  // The open elements, innermost last: the node id of an element in the tree, or its tag
  // id with kLeftOut set (a page of at most 1 GiB has fewer than 2^31 nodes and tags).
  BigVector<std::uint32_t> open_;
  std::uint32_t excluded_depth_ = 0;  // open script, style, template, rt and rp elements
  std::uint32_t title_depth_ = 0;     // open title elements
  std::string scratch_;
};

Document parse_html(PageBytes page, TreeDetail detail) {
  if (page.size() > Document::kMaxBytes) throw page_too_large();
  page.resize(drop_invalid_utf8(page.data(), page.size()));
  Document doc;
  doc.text_ = std::move(page);
  // Real pages hold a node for every 15 to 25 bytes; reserving for one in 8 spares large
  // pages the copies of a doubling array (capacity that is never touched costs no memory).
  doc.nodes_.reserve(doc.text_.size() / 8 + 16);
  TreeBuilder(doc, detail).run();
  return doc;
}

Document parse_html(std::string_view page, TreeDetail detail) {
  return parse_html(PageBytes(page.begin(), page.end()), detail);
}

}  // namespace varrowby
