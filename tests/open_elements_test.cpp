// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "html/open_elements.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace varrowby {
namespace {

// A plain stack of what is open, for the split stack to agree with.
struct ModelElement {
  std::uint32_t tag;
  bool kept;
  NodeId id;  // the node of an element in the tree
};

// Opens and closes at random, the two kinds of element mixed and nested up to `depth`,
// and checks every answer against the plain stack: which element closes, where the
// subtree of an element in the tree ends, and which tags are open.
void agree_with_a_plain_stack(std::uint32_t seed, int depth, int kept_percent) {
  SCOPED_TRACE(testing::Message() << "seed " << seed << ", depth " << depth);
  std::mt19937 random(seed);
  LargeVector<Node> nodes;
  OpenElements open(nodes);
  std::vector<ModelElement> model;
  std::vector<int> model_count(8, 0);
  const auto close_one = [&] {
    const ModelElement innermost = model.back();
    model.pop_back();
    --model_count[innermost.tag];
    ASSERT_EQ(open.close_innermost(), innermost.tag);
    if (innermost.kept) {
      ASSERT_EQ(nodes[innermost.id].end(), nodes.size());
    }
  };
  for (int step = 0; step < 20'000; ++step) {
    const std::uint32_t tag = random() % 8;
    const bool opens = model.empty() || (static_cast<int>(model.size()) < depth && random() % 2);
    if (opens) {
      const bool kept = static_cast<int>(random() % 100) < kept_percent;
      NodeId id = 0;
      if (kept) {
        id = open.open_in_tree(tag);
        ASSERT_EQ(id, nodes.size() - 1);
        EXPECT_EQ(nodes[id].tag(), tag);
      } else {
        open.open_outside_tree(tag);
      }
      model.push_back({tag, kept, id});
      ++model_count[tag];
    } else {
      close_one();
    }
    for (std::uint32_t t = 0; t < 8; ++t) ASSERT_EQ(open.has_open(t), model_count[t] > 0) << t;
    ASSERT_EQ(open.empty(), model.empty());
  }
  while (!model.empty()) close_one();
  EXPECT_TRUE(open.empty());
  EXPECT_FALSE(open.has_open(99));  // a tag never seen
}

TEST(open_elements, agrees_with_a_plain_stack_whatever_mix_of_kept_and_left_out) {
  struct Case {
    int depth, kept_percent;
  };
  for (const Case c : {Case{1, 50}, Case{3, 50}, Case{40, 50}, Case{40, 0}, Case{40, 100},
                       Case{40, 10}, Case{40, 90}}) {
    SCOPED_TRACE(testing::Message() << "kept " << c.kept_percent << " %");
    for (std::uint32_t seed = 1; seed <= 5; ++seed)
      agree_with_a_plain_stack(seed, c.depth, c.kept_percent);
  }
}

// Left-out elements on both sides of a kept one, and one left out directly inside another:
// the split stack must tell which part holds the innermost element.
TEST(open_elements, outside_tree_elements_around_a_kept_one_close_in_nesting_order) {
  LargeVector<Node> nodes;
  OpenElements open(nodes);
  const NodeId table = open.open_in_tree(1);
  open.open_outside_tree(2);
  open.open_outside_tree(3);
  const NodeId td = open.open_in_tree(4);
  open.open_outside_tree(5);
  open.open_in_tree(6);  // a leaf: closed at once
  EXPECT_EQ(open.close_innermost(), 6u);
  EXPECT_EQ(open.close_innermost(), 5u);
  EXPECT_EQ(open.close_innermost(), 4u);
  EXPECT_EQ(nodes[td].end(), 3u);
  EXPECT_EQ(open.close_innermost(), 3u);
  EXPECT_TRUE(open.has_open(2));
  EXPECT_FALSE(open.has_open(3));
  EXPECT_EQ(open.close_innermost(), 2u);
  EXPECT_EQ(open.close_innermost(), 1u);
  EXPECT_EQ(nodes[table].end(), 3u);
  EXPECT_TRUE(open.empty());
}

}  // namespace
}  // namespace varrowby
