#include "page/channel_page.h"

#include <algorithm>
#include <array>

#include "page/html_tree.h"
#include "page/page_file.h"
#include "page/unicode.h"

namespace varrowby {
namespace {

using Id = std::uint32_t;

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
// and from the start otherwise. Galloping makes a short step cheap and a long one
// logarithmic, so a walk in document order costs little per query.
template <class V, class Key>
std::size_t gallop(const V& v, std::size_t from, Id value, Key key) {
  if (from > 0 && key(v[from - 1]) >= value) from = 0;
  std::size_t lo = from, hi = from, step = 1;
  while (hi < v.size() && key(v[hi]) < value) {
    lo = hi + 1;
    hi += step;
    step *= 2;
  }
  if (hi > v.size()) hi = v.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (key(v[mid]) < value) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// Returns the text of a title element when its content is a single text, directly or
// inside a chain of elements that each hold exactly one child; otherwise the empty text.
std::string_view title_text(const Document& doc, Id id) {
  const BigVector<Node>& nodes = doc.nodes();
  for (;;) {
    const Id child = id + 1;
    if (child >= nodes[id].end || nodes[child].end != nodes[id].end) return {};
    if (Document::is_text(nodes[child])) return doc.text(nodes[child]);
    if (!Document::is_element(nodes[child])) return {};
    id = child;
  }
}

bool is_channel_table(const Document& doc, const Node& table) {
  const auto width = doc.attribute(table, "width");
  const auto border = doc.attribute(table, "border");
  return width && *width == "720" && (!border || border->empty());
}

// The cell text of any element, answered from indexes over the page's text pieces so
// that no element's subtree is walked more than the record it yields needs: a row nested
// in an unclosed cell cannot make the work grow with the square of the nesting.
class TextIndex {
 public:
  explicit TextIndex(const Document& doc) : doc_(doc) {
    const BigVector<Node>& nodes = doc.nodes();
    std::size_t pieces = 0, total = 0;
    for (const Node& n : nodes) {
      if (n.kind == kText && n.b > 0) {
        ++pieces;
        total += n.b;
      }
    }
    piece_ids_.reserve(pieces);
    prefix_.reserve(pieces + 1);
    named_.reserve(pieces);
    // Cleaned texts never outgrow their source; reserving the sum keeps pointers stable.
    clean_store_.reserve(total);
    prefix_.push_back({0, 0});
    for (Id id = 0; id < nodes.size(); ++id) {
      if (nodes[id].kind == kText && nodes[id].b > 0) add_piece(id, doc.text(nodes[id]));
    }
  }

  struct SidSummary {
    bool all_digits;     // every character is a decimal digit or U+0020
    std::size_t digits;  // how many decimal digits
  };

  // Summarises the cell text of the element `id` as a service-ID text.
  SidSummary sid_summary(Id id) {
    const auto [first, last] = piece_range(id);
    return {prefix_[last].bad == prefix_[first].bad, prefix_[last].digits - prefix_[first].digits};
  }

  // Returns the digit values of the cell text of `id`, spaces left out.
  std::vector<std::uint8_t> sid_digits(Id id) {
    const auto [first, last] = piece_range(id);
    std::vector<std::uint8_t> digits;
    digits.reserve(prefix_[last].digits - prefix_[first].digits);
    for (std::size_t k = first; k < last; ++k) {
      const std::string_view piece = doc_.text(doc_.nodes()[piece_ids_[k]]);
      for (std::size_t i = 0; i < piece.size();) {
        const int value = decimal_digit_value(next_code_point(piece, i));
        if (value >= 0) digits.push_back(static_cast<std::uint8_t>(value));
      }
    }
    return digits;
  }

  // Returns clean_name of the cell text of `id`.
  std::string clean_text(Id id) {
    const Id end = doc_.nodes()[id].end;
    const auto key = [](const NamedPiece& p) { return p.id; };
    named_cursor_ = gallop(named_, named_cursor_, id, key);
    std::string out;
    for (std::size_t k = named_cursor_; k < named_.size() && named_[k].id < end; ++k) {
      out.append(named_[k].data, named_[k].length);
    }
    return out;
  }

 private:
  struct Prefix {
    std::uint32_t bad;     // pieces before this one with a character other than digit or space
    std::uint32_t digits;  // decimal digits in the pieces before this one
  };

  struct NamedPiece {
    Id id;
    std::uint32_t length;  // of the piece after clean_name, never 0
    const char* data;
  };

  void add_piece(Id id, std::string_view piece) {
    bool bad = false;
    std::uint32_t digits = 0;
    std::size_t kept = 0;  // bytes that clean_name keeps
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    for (std::size_t i = 0; i < piece.size();) {
      const std::uint8_t cls = kByteClass[p[i]];
      if (p[i] < 0x80) {
        digits += cls & kDigit;
        bad |= (cls & (kDigit | kSpace)) == 0;
        kept += (cls & kNameChar) != 0;
        ++i;
      } else if (decimal_digit_value(next_code_point(piece, i)) >= 0) {
        ++digits;
      } else {
        bad = true;
      }
    }
    piece_ids_.push_back(id);
    prefix_.push_back({prefix_.back().bad + (bad ? 1u : 0u), prefix_.back().digits + digits});
    if (kept == piece.size()) {
      named_.push_back({id, static_cast<std::uint32_t>(kept), piece.data()});
    } else if (kept > 0) {
      const char* at = clean_store_.data() + clean_store_.size();
      append_name_chars(clean_store_, piece);
      named_.push_back({id, static_cast<std::uint32_t>(kept), at});
    }
  }

  // Returns the indexes [first, last) of the pieces inside the element `id`.
  std::pair<std::size_t, std::size_t> piece_range(Id id) {
    const auto key = [](Id v) { return v; };
    piece_cursor_ = gallop(piece_ids_, piece_cursor_, id, key);
    return {piece_cursor_, gallop(piece_ids_, piece_cursor_, doc_.nodes()[id].end, key)};
  }

  const Document& doc_;
  BigVector<Id> piece_ids_;      // text nodes that count, in document order
  BigVector<Prefix> prefix_;     // running counts before each piece, and after the last
  BigVector<NamedPiece> named_;  // pieces that keep something after clean_name
  BigVector<char> clean_store_;
  // Where the last query started; queries mostly come in document order.
  std::size_t piece_cursor_ = 0;
  std::size_t named_cursor_ = 0;
};

}  // namespace

std::string clean_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  append_name_chars(out, name);
  return out;
}

std::string find_orbital_position(std::string_view title) {
  // Reads a run of decimal digits from `i`; returns its end and whether it was empty.
  auto digit_run = [&](std::size_t i) {
    while (i < title.size()) {
      std::size_t next = i;
      if (decimal_digit_value(next_code_point(title, next)) < 0) break;
      i = next;
    }
    return i;
  };
  constexpr std::string_view kDegree = "\xC2\xB0";
  std::size_t i = 0;
  while (i < title.size()) {
    const std::size_t start = i;
    const std::size_t dot = digit_run(i);
    if (dot == start) {
      next_code_point(title, i);
      continue;
    }
    if (dot >= title.size() || title[dot] != '.') {
      i = dot;
      continue;
    }
    const std::size_t after = digit_run(dot + 1);
    if (after > dot + 1) {
      std::size_t q = after;
      if (title.substr(q, kDegree.size()) == kDegree) q += kDegree.size();
      if (q < title.size() && (title[q] == 'E' || title[q] == 'W')) {
        return std::string(title.substr(start, q + 1 - start));
      }
    }
    // A match starting later inside the first run would fail at the same place; the
    // second run may still start a match of its own.
    i = dot + 1;
  }
  return {};
}

std::string decimal_to_hex(const std::vector<std::uint8_t>& digits) {
  std::size_t i = 0;
  while (i < digits.size() && digits[i] == 0) ++i;
  if (i == digits.size()) return "0";
    // Little-endian limbs; the digits enter a chunk at a time, as many as a limb holds.
#ifdef __SIZEOF_INT128__
  using Limb = std::uint64_t;
  __extension__ typedef unsigned __int128 Wide;
  constexpr std::size_t kChunkDigits = 19;
#else
  using Limb = std::uint32_t;
  using Wide = std::uint64_t;
  constexpr std::size_t kChunkDigits = 9;
#endif
  constexpr int kLimbBits = sizeof(Limb) * 8;
  std::vector<Limb> limbs;
  limbs.reserve((digits.size() - i) / kChunkDigits + 2);
  std::size_t chunk = (digits.size() - i) % kChunkDigits;
  if (chunk == 0) chunk = kChunkDigits;
  while (i < digits.size()) {
    Limb value = 0, scale = 1;
    for (std::size_t k = 0; k < chunk; ++k, ++i) {
      value = value * 10 + digits[i];
      scale *= 10;
    }
    Limb carry = value;
    for (Limb& limb : limbs) {
      const Wide v = static_cast<Wide>(limb) * scale + carry;
      limb = static_cast<Limb>(v);
      carry = static_cast<Limb>(v >> kLimbBits);
    }
    if (carry) limbs.push_back(carry);
    chunk = kChunkDigits;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(limbs.size() * kLimbBits / 4);
  for (std::size_t k = limbs.size(); k-- > 0;) {
    for (int shift = kLimbBits - 4; shift >= 0; shift -= 4) {
      const char c = kHex[(limbs[k] >> shift) & 0xF];
      if (!out.empty() || c != '0') out.push_back(c);
    }
  }
  return out;
}

std::vector<ChannelRecord> read_channels(std::string_view page_bytes) {
  return read_channels(PageBytes(page_bytes.begin(), page_bytes.end()));
}

std::vector<ChannelRecord> read_channels(PageBytes page_bytes) {
  return channels_of(parse_html(std::move(page_bytes), TreeDetail::channels));
}

std::vector<ChannelRecord> channels_of(const Document& doc) {
  const BigVector<Node>& nodes = doc.nodes();

  const auto& titles = doc.elements(kTagTitle);
  const std::string sat_pos =
      titles.empty() ? std::string() : find_orbital_position(title_text(doc, titles.front()));
  std::vector<Id> tables;
  for (const Id id : doc.elements(kTagTable)) {
    if (is_channel_table(doc, nodes[id])) tables.push_back(id);
  }
  const BigVector<Id>& rows = doc.elements(kTagTr);
  const BigVector<Id>& cells = doc.elements(kTagTd);
  std::vector<ChannelRecord> channels;
  if (tables.empty()) return channels;

  TextIndex texts(doc);
  // A row is usable when it has four cells and its first cell reads as a service ID.
  // Usability depends on the row alone, so it is found once per row; a row of a table
  // nested in another channel table then costs nothing more per table that holds it.
  struct Usable {
    std::size_t row;  // index into rows
    Id sid_cell, name_cell;
    std::size_t first_record = SIZE_MAX;  // the record this row made first, to copy
  };
  BigVector<Usable> usable;
  std::size_t c = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const Id row = rows[r];
    while (c < cells.size() && cells[c] <= row) ++c;
    if (c + 3 >= cells.size() || cells[c + 3] >= nodes[row].end) continue;
    const auto sid = texts.sid_summary(cells[c]);
    if (!sid.all_digits || sid.digits == 0 || sid.digits > kMaxSidDigits) continue;
    usable.push_back({r, cells[c], cells[c + 3]});
  }

  channels.reserve(usable.size());
  for (const Id table : tables) {
    // The table's rows are the tr elements inside it; the first two are skipped.
    const std::size_t first_row =
        static_cast<std::size_t>(std::upper_bound(rows.begin(), rows.end(), table) - rows.begin());
    auto u = std::lower_bound(usable.begin(), usable.end(), first_row + 2,
                              [](const Usable& x, std::size_t r) { return x.row < r; });
    for (; u != usable.end() && rows[u->row] < nodes[table].end; ++u) {
      if (u->first_record != SIZE_MAX) {
        ChannelRecord copy = channels[u->first_record];
        channels.push_back(std::move(copy));
        continue;
      }
      u->first_record = channels.size();
      channels.push_back({decimal_to_hex(texts.sid_digits(u->sid_cell)),
                          texts.clean_text(u->name_cell), "", sat_pos, sat_pos});
    }
  }
  return channels;
}

std::vector<ChannelRecord> parse_lyngsat(std::string_view html_path) {
  return read_channels(read_page_file(html_path));
}

}  // namespace varrowby
