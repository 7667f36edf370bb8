// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "page/channel_page.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <utility>

#include "html/html_tree.h"
#include "page/decimal_to_hex.h"
#include "page/gallop.h"
#include "page/orbital_position.h"
#include "page/text_index.h"

namespace varrowby {
namespace {

// Returns the title element's text when its content is a single text, else the empty text.
// That text may sit inside a chain of elements that each hold exactly one child.
std::string_view title_text(const Document& doc, NodeId id) {
  const LargeVector<Node>& nodes = doc.nodes();
  for (;;) {
    const NodeId child = id + 1;
    if (child >= nodes[id].end() || nodes[child].end() != nodes[id].end()) return {};
    if (nodes[child].is_text()) return doc.text(nodes[child]);
    if (!nodes[child].is_element()) return {};
    id = child;
  }
}

bool is_channel_table(const Document& doc, NodeId table) {
  const auto width = doc.attribute(table, "width");
  const auto border = doc.attribute(table, "border");
  return width && *width == "720" && (!border || border->empty());
}

// A row with four cells whose first reads as a service ID.
struct UsableRow {
  std::size_t rows_before;  // how many tr elements come before it in the page
  NodeId id;
  NodeId sid_cell, name_cell;
  std::uint32_t sid_digits;  // how many decimal digits the SID has
  std::uint64_t sid;         // the SID, or kLongSid when it has more digits than 64 bits hold
};
static_assert(sizeof(UsableRow) == 32, "a row's digit count sits in what was padding");

constexpr std::uint64_t kLongSid = ~std::uint64_t{0};  // above any number of 19 digits

// A channel table and where its rows start and end among the tr elements.
struct ChannelTable {
  NodeId id;
  std::size_t first_row;
  std::size_t rows_end = 0;
};

constexpr NodeId kNoTitle = 0xFFFFFFFF;

// What one walk over the nodes finds.
struct FoundRows {
  NodeId title = kNoTitle;  // the first title element
  std::vector<ChannelTable> tables;
  LargeVector<UsableRow> rows;  // in document order
};

// A row inside a channel table that has not yet met its first four cells.
struct RowAwaitingCells {
  std::size_t rows_before;
  NodeId id, end;
  std::uint32_t cells;
  NodeId first_cell;
};

// Gives the td element `cell` to each row of `awaiting`, dropping the rows it lies outside.
// A row is done at its fourth cell and goes to `rows` when its first cell reads as a SID.
// Rows are done in document order, as older rows never hold fewer cells.
void give_cell(NodeId cell, std::vector<RowAwaitingCells>& awaiting, TextIndex& texts,
               LargeVector<UsableRow>& rows) {
  std::size_t kept = 0;
  for (std::size_t k = 0; k < awaiting.size(); ++k) {
    RowAwaitingCells& row = awaiting[k];
    if (cell >= row.end) continue;
    if (row.cells++ == 0) row.first_cell = cell;
    if (row.cells == 4) {
      const auto sid = texts.sid_summary(row.first_cell);
      if (sid.all_digits && sid.digits != 0 && sid.digits <= kMaxSidDigits) {
        rows.push_back({row.rows_before, row.id, row.first_cell, cell,
                        static_cast<std::uint32_t>(sid.digits),
                        sid.digits <= kDigitsIn64Bits ? sid.value : kLongSid});
      }
      continue;
    }
    if (kept != k) awaiting[kept] = row;
    ++kept;
  }
  awaiting.resize(kept);
}

// Returns the first title, the channel tables and the usable rows inside them, in one walk.
// A row is usable when the next four td elements lie inside it and the first reads as a SID.
FoundRows find_rows(const Document& doc, TextIndex& texts) {
  const LargeVector<Node>& nodes = doc.nodes();
  FoundRows found;
  // A row takes five elements unless nested rows share cells.
  found.rows.reserve(nodes.size() / 5 + 16);
  std::vector<RowAwaitingCells> awaiting;
  std::size_t rows_seen = 0;
  NodeId tables_end = 0;  // the end of the channel tables seen so far
  // The channel tables around the walk, innermost last: where each ends, and its index.
  std::vector<std::pair<NodeId, std::size_t>> open_tables;
  // Tables that end before `id` have seen all their rows.
  const auto close_tables = [&](NodeId id) {
    while (!open_tables.empty() && open_tables.back().first <= id) {
      found.tables[open_tables.back().second].rows_end = rows_seen;
      open_tables.pop_back();
    }
  };
  for (NodeId id = 0; id < nodes.size(); ++id) {
    const Node& n = nodes[id];
    if (!n.is_element()) continue;
    switch (n.tag()) {
      case kTagTd:
        if (!awaiting.empty()) give_cell(id, awaiting, texts, found.rows);
        break;
      case kTagTr:
        close_tables(id);
        // A row outside every channel table is never read.
        if (id < tables_end) awaiting.push_back({rows_seen, id, n.end(), 0, 0});
        ++rows_seen;
        break;
      case kTagTable:
        if (is_channel_table(doc, id)) {
          close_tables(id);
          open_tables.push_back({n.end(), found.tables.size()});
          found.tables.push_back({id, rows_seen});
          tables_end = std::max(tables_end, n.end());
        }
        break;
      case kTagTitle:
        if (found.title == kNoTitle) found.title = id;
        break;
      default:
        break;
    }
  }
  close_tables(static_cast<NodeId>(nodes.size()));
  return found;
}

}  // namespace

// The channel tables of a page, and for each the range of usable rows inside it.
// A row of a table nested in other channel tables is in each table's range.
class PageChannels::TableRows {
 public:
  explicit TableRows(const Document& doc) : doc_(doc), texts_(doc) {
    const LargeVector<Node>& nodes = doc.nodes();
    FoundRows found = find_rows(doc, texts_);
    if (found.tables.empty()) return;
    tables_ = found.tables.size();
    for (const ChannelTable& table : found.tables) {
      table_rows_ += std::max<std::size_t>(table.rows_end - table.first_row, 2) - 2;
    }
    if (found.title != kNoTitle) {
      sat_pos_ = find_orbital_position(title_text(doc, found.title));
    }
    usable_ = std::move(found.rows);
    ranges_.reserve(found.tables.size());
    // Tables come in document order, so rows_from only moves forward.
    std::size_t rows_from = 0;
    for (const ChannelTable& table : found.tables) {
      // The table's rows are the tr elements inside it; the first two are skipped.
      rows_from = gallop(usable_, rows_from,
                         [&](const UsableRow& x) { return x.rows_before < table.first_row + 2; });
      const NodeId table_end = nodes[table.id].end();
      const std::size_t rows_to =
          gallop(usable_, rows_from, [&](const UsableRow& x) { return x.id < table_end; });
      if (rows_from != rows_to) ranges_.push_back({rows_from, rows_to});
    }
    // Names are read from the name cells of rows that some table reads.
    std::vector<std::pair<NodeId, NodeId>> name_cells;
    name_cells.reserve(usable_.size());
    std::vector<std::int32_t> starts(usable_.size() + 1, 0);  // ranges that start minus end
    for (const auto& [begin, end] : ranges_) {
      ++starts[begin];
      --starts[end];
    }
    std::int32_t tables_reading = 0;
    for (std::size_t u = 0; u < usable_.size(); ++u) {
      tables_reading += starts[u];
      const NodeId cell = usable_[u].name_cell;
      if (tables_reading > 0) name_cells.push_back({cell, nodes[cell].end()});
    }
    texts_.index_names(std::move(name_cells));
  }

  std::uint64_t count() const {
    std::uint64_t total = 0;
    for (const auto& [begin, end] : ranges_) total += end - begin;
    return total;
  }

  PageStats stats() const { return {tables_, table_rows_, count()}; }

  // Returns the bytes of each field over the records; with `at_most`, a bound found faster.
  // Then a long SID counts as the most hex digits its decimal digits can make, and on a
  // flat page the names count as the page's text bytes.
  FieldBytes field_bytes(bool at_most) {
    FieldBytes bytes{};
    const auto add = [&bytes](std::string ChannelRecord::*field, std::uint64_t size) {
      bytes[field_index(field)] += size;
    };
    const bool names_counted = !at_most || !is_flat();
    for (const auto& [begin, end] : ranges_) {
      for (std::size_t u = begin; u < end; ++u) {
        const std::uint64_t sid = usable_[u].sid;
        std::uint64_t hex_digits = std::max<std::uint64_t>(1, (std::bit_width(sid) + 3) / 4);
        if (sid == kLongSid) {
          // 16^h > 10^d once h > d * log16(10) = d * 0.83048...
          hex_digits = at_most ? std::uint64_t{usable_[u].sid_digits} * 830483 / 1000000 + 1
                               : decimal_to_hex(texts_.sid_digits(usable_[u].sid_cell)).size();
        }
        add(&ChannelRecord::SrvID, hex_digits);
        if (names_counted) add(&ChannelRecord::name, texts_.clean_size(usable_[u].name_cell));
      }
    }
    if (!names_counted) add(&ChannelRecord::name, doc_.text_bytes());
    add(&ChannelRecord::type, count() * sat_pos_.size());
    add(&ChannelRecord::description, count() * sat_pos_.size());
    return bytes;
  }

  void for_each(const ChannelSink& sink) {
    ChannelRecord record{"", "", "", sat_pos_, sat_pos_};
    for (const auto& [begin, end] : ranges_) {
      for (std::size_t u = begin; u < end; ++u) {
        if (usable_[u].sid == kLongSid) {
          record.SrvID = decimal_to_hex(texts_.sid_digits(usable_[u].sid_cell));
        } else {
          record.SrvID.clear();
          append_hex(usable_[u].sid, record.SrvID);
        }
        texts_.clean_text(usable_[u].name_cell, record.name);
        if (!sink(record)) return;
      }
    }
  }

 private:
  // Returns true when every row is read by one table only and no name cell holds another.
  // Then the names together take no more than the page's text.
  bool is_flat() const {
    const LargeVector<Node>& nodes = doc_.nodes();
    std::size_t read_to = 0;
    NodeId names_end = 0;
    for (const auto& [begin, end] : ranges_) {
      if (begin < read_to) return false;
      read_to = end;
      for (std::size_t u = begin; u < end; ++u) {
        if (usable_[u].name_cell < names_end) return false;
        names_end = nodes[usable_[u].name_cell].end();
      }
    }
    return true;
  }

  const Document& doc_;
  TextIndex texts_;
  std::uint64_t tables_ = 0, table_rows_ = 0;
  std::string sat_pos_;
  LargeVector<UsableRow> usable_;                            // in document order
  std::vector<std::pair<std::size_t, std::size_t>> ranges_;  // of usable_, one per table
};

bool is_of_another_design(const PageStats& stats) {
  return stats.table_rows >= 20 && stats.channels * 10 < stats.table_rows;
}

PageChannels::PageChannels(const Document& doc) : rows_(std::make_unique<TableRows>(doc)) {}
PageChannels::PageChannels(PageChannels&&) noexcept = default;
PageChannels& PageChannels::operator=(PageChannels&&) noexcept = default;
PageChannels::~PageChannels() = default;

std::uint64_t PageChannels::count() const { return rows_->count(); }

PageStats PageChannels::stats() const { return rows_->stats(); }

void PageChannels::for_each(const ChannelSink& sink) { rows_->for_each(sink); }

FieldBytes PageChannels::field_bytes() { return rows_->field_bytes(false); }

FieldBytes PageChannels::field_bytes_at_most() { return rows_->field_bytes(true); }

}  // namespace varrowby
