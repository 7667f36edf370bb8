// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <vector>

#include "common/large_vector.h"
#include "html/html_tree.h"

namespace varrowby {

// The elements still open while a page is parsed into a tree, innermost last. An open
// element either has a node in the tree or was left out of it (the channel reader's tree
// keeps few elements, but every element nests).
//
// The stack lives in two parts, so that deep nesting costs no memory beyond its nodes.
// Those in the tree are chained through their nodes: while an element is open, its node's
// end holds the innermost open element in the tree when it opened (or kNone). Those
// outside the tree stand on a stack of their own, each with the innermost open element in
// the tree when it opened. The innermost open element of all is the top of that stack when
// the innermost in the tree is still the one it opened inside, and the innermost in the
// tree otherwise.
class OpenElements {
 public:
  explicit OpenElements(LargeVector<Node>& nodes) : nodes_(nodes) {}

  bool empty() const { return innermost_in_tree_ == kNone && outside_tree_.empty(); }

  // Returns true when an element of this tag is open.
  bool has_open(std::uint32_t tag) const {
    return tag < open_count_.size() && open_count_[tag] != 0;
  }

  // Adds an element node to the end of the tree and opens it; returns its id.
  NodeId open_in_tree(std::uint32_t tag) {
    const auto id = static_cast<NodeId>(nodes_.size());
    nodes_.push_back(Node(NodeKind::element, innermost_in_tree_, tag));
    innermost_in_tree_ = id;
    count(tag);
    return id;
  }

  // Opens an element that has no node in the tree.
  void open_outside_tree(std::uint32_t tag) {
    outside_tree_.push_back({tag, innermost_in_tree_});
    count(tag);
  }

  // Closes the innermost open element and returns its tag. The subtree of an element in
  // the tree ends at the end of the tree as it stands now.
  std::uint32_t close_innermost() {
    std::uint32_t tag;
    if (!outside_tree_.empty() && outside_tree_.back().innermost_in_tree == innermost_in_tree_) {
      tag = outside_tree_.back().tag;
      outside_tree_.pop_back();
    } else {
      Node& node = nodes_[innermost_in_tree_];
      innermost_in_tree_ = node.end();
      node.set_end(static_cast<NodeId>(nodes_.size()));
      tag = node.tag();
    }
    --open_count_[tag];
    return tag;
  }

 private:
  // No open element in the tree.
  static constexpr NodeId kNone = Node::kEndMask;

  void count(std::uint32_t tag) {
    if (tag >= open_count_.size()) open_count_.resize(tag + 1, 0);
    ++open_count_[tag];
  }

  struct OutsideTree {
    std::uint32_t tag;
    NodeId innermost_in_tree;  // the innermost open element in the tree when this one opened
  };

  LargeVector<Node>& nodes_;
  NodeId innermost_in_tree_ = kNone;  // the innermost open element in the tree
  LargeVector<OutsideTree> outside_tree_;
  std::vector<std::uint32_t> open_count_;  // open elements by tag id
};

}  // namespace varrowby
