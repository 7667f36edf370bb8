#include "page/text_index.h"

#include <algorithm>
#include <array>

#include "page/decimal_to_hex.h"
#include "page/gallop.h"
#include "page/unicode.h"

namespace varrowby {
namespace {

enum ByteClass : std::uint8_t { kOther = 0, kDigit = 1, kSpace = 2, kNameChar = 4 };

constexpr std::array<std::uint8_t, 256> make_byte_classes() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[static_cast<std::size_t>(c)] = kNameChar;
  for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<std::size_t>(c)] = kNameChar;
  for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = kNameChar | kDigit;
  t[' '] = kNameChar | kSpace;
  for (char c : {'-', '+', ':', '?'}) t[static_cast<unsigned char>(c)] = kNameChar;
  return t;
}
constexpr std::array<std::uint8_t, 256> kByteClass = make_byte_classes();

// Appends to `out` the characters of `text` that a channel name keeps (see clean_name).
template <class Out>
void append_name_chars(Out& out, std::string_view text) {
  for (const char c : text) {
    if (kByteClass[static_cast<unsigned char>(c)] & kNameChar) out.push_back(c);
  }
}

// Returns the first index of the sorted `v` whose key is not below `value`, searching
// from `from` (a cursor left by the previous query) when v[from - 1] lies below `value`
// and from the start otherwise: queries in document order cost little each.
template <class V, class Key>
std::size_t gallop_to(const V& v, std::size_t from, NodeId value, Key key) {
  if (from > 0 && key(v[from - 1]) >= value) from = 0;
  return gallop(v, from, [&](const auto& x) { return key(x) < value; });
}

// Returns true when the text counts as cell text.
bool counts(const Document& doc, const TextSpan& span) {
  return span.length > 0 && doc.nodes()[span.node].kind() == NodeKind::text;
}

// Calls `take` with the value of every decimal digit of the cell texts [first, last), in
// order.
template <class Take>
void for_each_digit(const Document& doc, std::size_t first, std::size_t last, Take take) {
  for (std::size_t k = first; k < last; ++k) {
    const TextSpan& span = doc.texts()[k];
    if (!counts(doc, span)) continue;
    const std::string_view piece = doc.text(span);
    for (std::size_t i = 0; i < piece.size();) {
      const auto byte = static_cast<unsigned char>(piece[i]);
      if (byte < 0x80) {  // ASCII: a digit is '0' to '9', and nothing else is
        if (byte >= '0' && byte <= '9') take(byte - '0');
        ++i;
        continue;
      }
      const int digit = decimal_digit_value(next_code_point(piece, i));
      if (digit >= 0) take(digit);
    }
  }
}

}  // namespace

std::string clean_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  append_name_chars(out, name);
  return out;
}

TextIndex::TextIndex(const Document& doc) : doc_(doc) {
  const LargeVector<TextSpan>& texts = doc.texts();
  prefix_.reserve(texts.size() + 1);
  prefix_.push_back({0, 0});
  for (const TextSpan& span : texts) add_piece(span, counts(doc, span));
}

void TextIndex::add_piece(const TextSpan& span, bool cell_text) {
  if (!cell_text) {
    prefix_.push_back(prefix_.back());
    return;
  }
  const std::string_view piece = doc_.text(span);
  bool bad = false;
  std::uint32_t digits = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
  // A text with any other character makes its cells unusable as SIDs, whatever their
  // digits: the count stops there (counts are read only over texts without one).
  for (std::size_t i = 0; i < piece.size() && !bad;) {
    if (p[i] < 0x80) {
      const std::uint8_t cls = kByteClass[p[i]];
      digits += cls & kDigit;
      bad = (cls & (kDigit | kSpace)) == 0;
      ++i;
    } else if (decimal_digit_value(next_code_point(piece, i)) >= 0) {
      ++digits;
    } else {
      bad = true;
    }
  }
  prefix_.push_back({prefix_.back().bad + (bad ? 1u : 0u), prefix_.back().digits + digits});
}

void TextIndex::index_names(const std::vector<std::pair<NodeId, NodeId>>& cells) {
  const LargeVector<TextSpan>& texts = doc_.texts();
  named_.clear();
  named_.reserve(texts.size());
  clean_store_.clear();
  // Cleaned texts never outgrow their source, so their store never outgrows the page's
  // texts: reserving that keeps pointers into it stable (and costs no memory unused).
  clean_store_.reserve(doc_.text_bytes());
  std::size_t cell = 0;
  NodeId end = 0;  // the end of the cells seen so far that hold the text
  for (const TextSpan& span : texts) {
    while (span.node >= end && cell < cells.size() && cells[cell].first <= span.node) {
      end = std::max(end, cells[cell++].second);
    }
    if (span.node < end && counts(doc_, span)) add_name(span);
  }
  named_cursor_ = 0;
}

void TextIndex::add_name(const TextSpan& span) {
  const std::string_view piece = doc_.text(span);
  std::size_t kept = 0;  // bytes that clean_name keeps
  for (const char c : piece) kept += (kByteClass[static_cast<unsigned char>(c)] & kNameChar) != 0;
  if (kept == piece.size()) {
    named_.push_back({span.node, static_cast<std::uint32_t>(kept), piece.data()});
  } else if (kept > 0) {
    const char* at = clean_store_.data() + clean_store_.size();
    append_name_chars(clean_store_, piece);
    named_.push_back({span.node, static_cast<std::uint32_t>(kept), at});
  }
}

TextIndex::SidSummary TextIndex::sid_summary(NodeId id) {
  const auto [first, last] = text_range(id);
  SidSummary sid{prefix_[last].bad == prefix_[first].bad,
                 prefix_[last].digits - prefix_[first].digits, 0};
  if (sid.all_digits && sid.digits <= kDigitsIn64Bits) {
    for_each_digit(doc_, first, last, [&sid](int digit) {
      sid.value = sid.value * 10 + static_cast<std::uint64_t>(digit);
    });
  }
  return sid;
}

std::vector<std::uint8_t> TextIndex::sid_digits(NodeId id) {
  const auto [first, last] = text_range(id);
  std::vector<std::uint8_t> digits;
  digits.reserve(prefix_[last].digits - prefix_[first].digits);
  for_each_digit(doc_, first, last,
                 [&digits](int digit) { digits.push_back(static_cast<std::uint8_t>(digit)); });
  return digits;
}

void TextIndex::clean_text(NodeId id, std::string& out) {
  const NodeId end = doc_.nodes()[id].end();
  const auto key = [](const NamedPiece& p) { return p.id; };
  named_cursor_ = gallop_to(named_, named_cursor_, id, key);
  out.clear();
  for (std::size_t k = named_cursor_; k < named_.size() && named_[k].id < end; ++k) {
    out.append(named_[k].data, named_[k].length);
  }
}

// Returns the indexes [first, last) of the texts inside the element `id`.
std::pair<std::size_t, std::size_t> TextIndex::text_range(NodeId id) {
  const auto key = [](const TextSpan& span) { return span.node; };
  const LargeVector<TextSpan>& texts = doc_.texts();
  text_cursor_ = gallop_to(texts, text_cursor_, id, key);
  return {text_cursor_, gallop_to(texts, text_cursor_, doc_.nodes()[id].end(), key)};
}

}  // namespace varrowby
