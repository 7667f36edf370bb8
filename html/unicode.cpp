// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "html/unicode.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "html/byte_scan.h"  // VARROWBY_SSE2 and its header

namespace varrowby {
namespace {

struct DigitRange {
  char32_t first;
  char32_t last;
  int value_of_first;
};

struct CodeRange {
  char32_t first;
  char32_t last;
};

#include "html/unicode_tables.inc"

// Returns the length of the valid UTF-8 sequence at the start of p[0..n), or 0.
inline std::size_t valid_sequence_length(const unsigned char* p, std::size_t n) {
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  auto cont = [&](std::size_t k, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return k < n && p[k] >= lo && p[k] <= hi;
  };
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1) && cont(2) ? 3 : 0;
  if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

// Returns the index of the first byte at or after `i` that is not ASCII, or n. A page is
// mostly ASCII: past the first 16 bytes (the next sequence is often among them), whole
// 64-byte blocks without a high bit are passed over at once.
inline std::size_t skip_ascii(const unsigned char* p, std::size_t i, std::size_t n) {
#if defined(VARROWBY_SSE2)
  const auto load = [p](std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
  };
  const auto first_high = [&load](std::size_t at) {
    return static_cast<unsigned>(_mm_movemask_epi8(load(at)));
  };
  if (i + 16 <= n) {
    if (const unsigned high = first_high(i); high != 0) {
      return i + static_cast<std::size_t>(std::countr_zero(high));
    }
    i += 16;
    while (i + 64 <= n) {
      const __m128i any = _mm_or_si128(_mm_or_si128(load(i), load(i + 16)),
                                       _mm_or_si128(load(i + 32), load(i + 48)));
      if (_mm_movemask_epi8(any) != 0) break;
      i += 64;
    }
    while (i + 16 <= n) {
      if (const unsigned high = first_high(i); high != 0) {
        return i + static_cast<std::size_t>(std::countr_zero(high));
      }
      i += 16;
    }
  }
#endif
  while (i + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

}  // namespace

int decimal_digit_value(char32_t cp) {
  if (cp < 0x80) return cp >= '0' && cp <= '9' ? static_cast<int>(cp - '0') : -1;
  const auto* end = std::end(kDecimalDigits);
  const auto* it = std::upper_bound(std::begin(kDecimalDigits), end, cp,
                                    [](char32_t c, const DigitRange& r) { return c < r.first; });
  if (it == std::begin(kDecimalDigits)) return -1;
  --it;
  return cp <= it->last ? it->value_of_first + static_cast<int>(cp - it->first) : -1;
}

bool is_white_space(char32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  for (const CodeRange& r : kWhiteSpace) {
    if (cp < r.first) return false;
    if (cp <= r.last) return true;
  }
  return false;
}

char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char c = p[i];
  if (c < 0x80) {
    ++i;
    return c;
  }
  const int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  char32_t cp = c & (0x7F >> len);
  for (int k = 1; k < len && i + static_cast<std::size_t>(k) < s.size(); ++k) {
    cp = (cp << 6) | (p[i + static_cast<std::size_t>(k)] & 0x3F);
  }
  // A sequence cut short by the end of `s` (never in valid UTF-8) stops there.
  i = std::min(i + static_cast<std::size_t>(len), s.size());
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  char buf[4];
  std::size_t n;
  if (cp < 0x80) {
    buf[0] = static_cast<char>(cp);
    n = 1;
  } else if (cp < 0x800) {
    buf[0] = static_cast<char>(0xC0 | (cp >> 6));
    buf[1] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp < 0x10000) {
    buf[0] = static_cast<char>(0xE0 | (cp >> 12));
    buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    buf[2] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 3;
  } else {
    buf[0] = static_cast<char>(0xF0 | (cp >> 18));
    buf[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    buf[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    buf[3] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 4;
  }
  out.append(buf, n);
}

void drop_invalid_utf8(std::string& text) {
  text.resize(drop_invalid_utf8(text.data(), text.size()));
}

std::size_t drop_invalid_utf8(char* data, std::size_t n) {
  auto* p = reinterpret_cast<unsigned char*>(data);
  std::size_t i = 0;
  // Scan until the first invalid sequence; most pages have none and stay untouched.
  for (;;) {
    i = skip_ascii(p, i, n);
    if (i >= n) return n;
    const std::size_t len = valid_sequence_length(p + i, n - i);
    if (len == 0) break;
    i += len;
  }
  std::size_t out = i;
  while (i < n) {
    const std::size_t ascii_end = skip_ascii(p, i, n);
    if (ascii_end != i) {
      std::memmove(p + out, p + i, ascii_end - i);
      out += ascii_end - i;
      i = ascii_end;
      if (i >= n) break;
    }
    const std::size_t len = valid_sequence_length(p + i, n - i);
    if (len == 0) {
      ++i;  // drop one byte; continuation bytes that follow are dropped one by one
      continue;
    }
    std::memmove(p + out, p + i, len);
    out += len;
    i += len;
  }
  return out;
}

std::string_view trim_white_space_by_code_point(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t next = begin;
    if (!is_white_space(next_code_point(s, next))) break;
    begin = next;
  }
  std::size_t end = s.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t probe = start;
    if (!is_white_space(next_code_point(s, probe))) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

}  // namespace varrowby
