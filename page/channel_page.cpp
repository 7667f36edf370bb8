#include "channel_page.h"

#include <algorithm>
#include <array>

#include "html_tree.h"
#include "page_file.h"
#include "unicode.h"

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

// Returns the text of a title element when its content is a single text, directly or
// inside a chain of elements that each hold exactly one child; otherwise the empty text.
std::string_view title_text(const Document& doc, Id id) {
  const std::vector<Node>& nodes = doc.nodes();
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
    const std::vector<Node>& nodes = doc.nodes();
    std::size_t total = 0;
    for (const Node& n : nodes) {
      if (n.kind == kText) total += n.b;
    }
    // Cleaned texts never outgrow their source; reserving the sum keeps views stable.
    clean_store_.reserve(total);
    bad_prefix_.push_back(0);
    digit_prefix_.push_back(0);
    for (Id id = 0; id < nodes.size(); ++id) {
      if (nodes[id].kind == kText && nodes[id].b > 0) add_piece(id, doc.text(nodes[id]));
    }
  }

  struct SidSummary {
    bool all_digits;     // every character is a decimal digit or U+0020
    std::size_t digits;  // how many decimal digits
  };

  // Summarises the cell text of the element `id` as a service-ID text.
  SidSummary sid_summary(Id id) const {
    const auto [first, last] = piece_range(id);
    return {bad_prefix_[last] == bad_prefix_[first], digit_prefix_[last] - digit_prefix_[first]};
  }

  // Returns the digit values of the cell text of `id`, spaces left out.
  std::vector<std::uint8_t> sid_digits(Id id) const {
    const auto [first, last] = piece_range(id);
    std::vector<std::uint8_t> digits;
    digits.reserve(digit_prefix_[last] - digit_prefix_[first]);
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
  std::string clean_text(Id id) const {
    const Node& n = doc_.nodes()[id];
    auto it = std::lower_bound(named_.begin(), named_.end(), id,
                               [](const NamedPiece& p, Id v) { return p.id < v; });
    std::string out;
    for (; it != named_.end() && it->id < n.end; ++it) out += it->clean;
    return out;
  }

 private:
  struct NamedPiece {
    Id id;
    std::string_view clean;  // the piece after clean_name, never empty
  };

  void add_piece(Id id, std::string_view piece) {
    bool bad = false;
    std::size_t digits = 0;
    std::size_t kept = 0;  // bytes that clean_name keeps
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    for (std::size_t i = 0; i < piece.size();) {
      const std::uint8_t cls = kByteClass[p[i]];
      if (p[i] < 0x80) {
        if (cls & kDigit)
          ++digits;
        else if (!(cls & kSpace))
          bad = true;
        if (cls & kNameChar) ++kept;
        ++i;
      } else if (decimal_digit_value(next_code_point(piece, i)) >= 0) {
        ++digits;
      } else {
        bad = true;
      }
    }
    piece_ids_.push_back(id);
    bad_prefix_.push_back(bad_prefix_.back() + (bad ? 1 : 0));
    digit_prefix_.push_back(digit_prefix_.back() + digits);
    if (kept == piece.size()) {
      named_.push_back({id, piece});
    } else if (kept > 0) {
      const std::size_t at = clean_store_.size();
      for (const unsigned char c : piece) {
        if (kByteClass[c] & kNameChar) clean_store_.push_back(static_cast<char>(c));
      }
      named_.push_back({id, std::string_view(clean_store_).substr(at, kept)});
    }
  }

  // Returns the indexes [first, last) of the pieces inside the element `id`.
  std::pair<std::size_t, std::size_t> piece_range(Id id) const {
    const auto first = std::lower_bound(piece_ids_.begin(), piece_ids_.end(), id);
    const auto last = std::lower_bound(first, piece_ids_.end(), doc_.nodes()[id].end);
    return {static_cast<std::size_t>(first - piece_ids_.begin()),
            static_cast<std::size_t>(last - piece_ids_.begin())};
  }

  const Document& doc_;
  std::vector<Id> piece_ids_;              // text nodes that count, in document order
  std::vector<std::uint32_t> bad_prefix_;  // pieces before k with a non-digit character
  std::vector<std::size_t> digit_prefix_;  // decimal digits in the pieces before k
  std::vector<NamedPiece> named_;          // pieces that keep something after clean_name
  std::string clean_store_;
};

}  // namespace

std::string clean_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (const unsigned char c : name) {
    if (kByteClass[c] & kNameChar) out.push_back(static_cast<char>(c));
  }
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

std::vector<ChannelRecord> read_channels(std::string page_bytes) {
  drop_invalid_utf8(page_bytes);
  const Document doc = parse_html(std::move(page_bytes));
  const std::vector<Node>& nodes = doc.nodes();

  std::string sat_pos;
  bool title_seen = false;
  std::vector<Id> tables, rows, cells;
  for (Id id = 0; id < nodes.size(); ++id) {
    const Node& n = nodes[id];
    if (Document::is_tag(n, kTagTd)) {
      cells.push_back(id);
    } else if (Document::is_tag(n, kTagTr)) {
      rows.push_back(id);
    } else if (Document::is_tag(n, kTagTable)) {
      if (is_channel_table(doc, n)) tables.push_back(id);
    } else if (Document::is_tag(n, kTagTitle) && !title_seen) {
      title_seen = true;
      sat_pos = find_orbital_position(title_text(doc, id));
    }
  }
  std::vector<ChannelRecord> channels;
  if (tables.empty()) return channels;

  const TextIndex texts(doc);
  // A row is usable when it has four cells and its first cell reads as a service ID.
  // Usability depends on the row alone, so it is found once per row; a row of a table
  // nested in another channel table then costs nothing more per table that holds it.
  struct Usable {
    std::size_t row;  // index into rows
    Id sid_cell, name_cell;
    std::size_t first_record = SIZE_MAX;  // the record this row made first, to copy
  };
  std::vector<Usable> usable;
  std::size_t c = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const Id row = rows[r];
    while (c < cells.size() && cells[c] <= row) ++c;
    if (c + 3 >= cells.size() || cells[c + 3] >= nodes[row].end) continue;
    const auto sid = texts.sid_summary(cells[c]);
    if (!sid.all_digits || sid.digits == 0 || sid.digits > kMaxSidDigits) continue;
    usable.push_back({r, cells[c], cells[c + 3]});
  }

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
