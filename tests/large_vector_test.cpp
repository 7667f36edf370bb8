// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/large_vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace varrowby {
namespace {

// Values that tell every element from the others.
std::uint32_t value_at(std::size_t i) { return static_cast<std::uint32_t>(i * 2654435761u); }

bool holds_values(const LargeVector<std::uint32_t>& v, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (v[i] != value_at(i)) return false;
  }
  return true;
}

// Growing one element at a time crosses from the usual allocator to mapped blocks (from
// 1 MiB on Linux) and moves mapped blocks; nothing may be lost on the way, and trimming
// afterwards keeps every element.
TEST(large_vector, growing_and_trimming_across_block_kinds_keeps_every_element) {
  for (const std::size_t count :
       {std::size_t{1}, std::size_t{1000}, std::size_t{300'000}, std::size_t{3'000'000}}) {
    SCOPED_TRACE(count);
    LargeVector<std::uint32_t> v;
    for (std::size_t i = 0; i < count; ++i) v.push_back(value_at(i));
    ASSERT_EQ(v.size(), count);
    EXPECT_TRUE(holds_values(v, 0, count));
    // Down to a size on the other side of the threshold, then to nothing.
    v.resize(count / 3);
    v.shrink_to_fit();
    EXPECT_EQ(v.capacity(), count / 3);
    EXPECT_TRUE(holds_values(v, 0, count / 3));
    v.resize(0);
    v.shrink_to_fit();
    EXPECT_EQ(v.data(), nullptr);
  }
}

// push_back takes a reference, which may be to an element of the vector itself: the value
// must be read before regrowing frees or moves the block it lies in. The pushes that regrow
// alternate between the first element, where a freed small block gets the allocator's own
// pointers, and the last, and go on past 1 MiB, where blocks are mapped and move by whole
// pages (unmapping the old ones on Linux). The values are checked, not only run under the
// sanitizers: a plain build that reads the old block mostly sees other values there.
TEST(large_vector, pushing_an_element_of_its_own_while_regrowing_pushes_its_value) {
  constexpr std::size_t kCount = 2u << 20;  // 16 MiB of elements
  LargeVector<std::uint64_t> v;
  std::vector<std::uint64_t> expected;
  std::size_t regrowths = 0;
  while (v.size() < kCount) {
    if (v.size() != v.capacity() || v.empty()) {
      const std::uint64_t value = 0x5A5A'0000'0000'0000u | value_at(v.size());
      v.push_back(value);
      expected.push_back(value);
      continue;
    }
    const bool first = regrowths++ % 2 == 0;
    expected.push_back(first ? expected.front() : expected.back());
    v.push_back(first ? v.front() : v.back());
    ASSERT_EQ(v.back(), expected.back()) << "regrowth " << regrowths << " at " << v.size();
  }
  EXPECT_GE(regrowths, 17u);  // from 16 elements to 2 Mi, doubling
  EXPECT_TRUE(std::equal(v.begin(), v.end(), expected.begin(), expected.end()));
}

TEST(large_vector, giving_memory_back_keeps_what_lies_outside_the_range) {
  constexpr std::size_t kCount = 8u << 20;  // 32 MiB: mapped, several huge pages
  LargeVector<std::uint32_t> v;
  v.reserve(kCount);
  for (std::size_t i = 0; i < kCount; ++i) v.push_back(value_at(i));
  const std::size_t from = 1'000'003, to = 7'000'001;
  v.release(from, to);
  EXPECT_TRUE(holds_values(v, 0, from));
  EXPECT_TRUE(holds_values(v, to, kCount));
  // The range can be written again.
  for (std::size_t i = from; i < to; ++i) v[i] = value_at(i);
  EXPECT_TRUE(holds_values(v, 0, kCount));
}

TEST(large_vector, copies_and_moves_own_their_elements) {
  const std::string text(3u << 20, 'x');
  PageBytes original(text.begin(), text.end());
  PageBytes copy = original;
  original[0] = 'y';
  EXPECT_EQ(copy[0], 'x');
  EXPECT_EQ(copy.size(), text.size());
  PageBytes moved = std::move(copy);
  EXPECT_EQ(copy.size(), 0u);  // a moved-from array is empty
  EXPECT_EQ(std::string(moved.begin(), moved.end()), text);
}

}  // namespace
}  // namespace varrowby
