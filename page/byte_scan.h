#pragma once

// Finding the next '<' of a page while noting whether a '&' came first, so that a text
// run is found and known to hold character references (or not) in one pass over its bytes.
// The SSE2 form serves every x86-64 build; the portable form serves the rest and is always
// compiled, so that tests can hold the two against each other.

#include <bit>
#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VARROWBY_SSE2 1
#endif

namespace varrowby {

// Returns the index of the first '<' in p[i, n), or n; sets `amp` when p[i, that index)
// holds a '&' (and leaves it as it was otherwise).
inline std::size_t find_lt_portable(const char* p, std::size_t i, std::size_t n, bool& amp) {
  bool seen = false;
  for (; i < n; ++i) {
    if (p[i] == '<') break;
    seen |= p[i] == '&';
  }
  amp |= seen;
  return i;
}

#if defined(VARROWBY_SSE2)
inline std::size_t find_lt_sse2(const char* p, std::size_t i, std::size_t n, bool& amp) {
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i ampersand = _mm_set1_epi8('&');
  unsigned amp_bits = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const auto lt_bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lt)));
    const auto amps = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, ampersand)));
    if (lt_bits != 0) {
      const int at = std::countr_zero(lt_bits);
      amp |= (amp_bits | (amps & ((1u << at) - 1))) != 0;
      return i + static_cast<std::size_t>(at);
    }
    amp_bits |= amps;
  }
  amp |= amp_bits != 0;
  return find_lt_portable(p, i, n, amp);
}
#endif

inline std::size_t find_lt(const char* p, std::size_t i, std::size_t n, bool& amp) {
#if defined(VARROWBY_SSE2)
  return find_lt_sse2(p, i, n, amp);
#else
  return find_lt_portable(p, i, n, amp);
#endif
}

}  // namespace varrowby
