// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>

namespace varrowby {

// Returns the first index at or after `from` whose element of `v` is not `below`.
// The elements that are `below` must all come first. Costs the log of the distance moved.
template <class V, class Below>
std::size_t gallop(const V& v, std::size_t from, Below below) {
  std::size_t lo = from, hi = from, step = 1;
  while (hi < v.size() && below(v[hi])) {
    lo = hi + 1;
    hi += step;
    step *= 2;
  }
  if (hi > v.size()) hi = v.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (below(v[mid])) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

}  // namespace varrowby
