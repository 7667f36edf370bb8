#include "page/channel_page.h"

#include <algorithm>

#include "page/decimal_to_hex.h"
#include "page/html_tree.h"
#include "page/orbital_position.h"
#include "page/page_file.h"
#include "page/text_index.h"

namespace varrowby {
namespace {

// Returns the text of a title element when its content is a single text, directly or
// inside a chain of elements that each hold exactly one child; otherwise the empty text.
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

// A row with four cells, found by one walk over the nodes.
struct FourCellRow {
  std::size_t row;  // how many tr elements come before it
  NodeId id;
  NodeId sid_cell, name_cell;
};

// A channel table and where its rows start among the tr elements.
struct ChannelTable {
  NodeId id;
  std::size_t first_row;
};

// Walks the nodes once: finds the first title, the channel tables and every row whose
// first four td elements after it (in document order) lie inside it.
class RowFinder {
 public:
  explicit RowFinder(const Document& doc) {
    const LargeVector<Node>& nodes = doc.nodes();
    for (NodeId id = 0; id < nodes.size(); ++id) {
      const Node& n = nodes[id];
      if (!n.is_element()) continue;
      switch (n.tag()) {
        case kTagTd:
          add_cell(id);
          break;
        case kTagTr:
          waiting_.push_back({rows_seen_++, id, n.end(), 0, 0});
          break;
        case kTagTable:
          if (is_channel_table(doc, id)) tables.push_back({id, rows_seen_});
          break;
        case kTagTitle:
          if (title == kNoTitle) title = id;
          break;
        default:
          break;
      }
    }
  }

  static constexpr NodeId kNoTitle = 0xFFFFFFFF;
  NodeId title = kNoTitle;  // the first title element
  std::vector<ChannelTable> tables;
  LargeVector<FourCellRow> rows;  // in document order

 private:
  struct Waiting {
    std::size_t row;
    NodeId id, end;
    std::uint32_t cells;
    NodeId first_cell;
  };

  // Gives the cell to every row still waiting for cells: a row is done at its fourth
  // cell, or at a cell outside it. Older rows never hold fewer cells, so rows are done in
  // document order; each row takes at most four cells, so the walk stays linear.
  void add_cell(NodeId cell) {
    std::size_t kept = 0;
    for (Waiting& w : waiting_) {
      if (cell >= w.end) continue;
      if (w.cells++ == 0) w.first_cell = cell;
      if (w.cells == 4) {
        rows.push_back({w.row, w.id, w.first_cell, cell});
        continue;
      }
      waiting_[kept++] = w;
    }
    waiting_.resize(kept);
  }

  std::size_t rows_seen_ = 0;
  std::vector<Waiting> waiting_;
};

}  // namespace

std::vector<ChannelRecord> read_channels(std::string_view page_bytes) {
  return read_channels(PageBytes(page_bytes.begin(), page_bytes.end()));
}

std::vector<ChannelRecord> read_channels(PageBytes page_bytes) {
  return channels_of(parse_html(std::move(page_bytes), TreeDetail::channels));
}

std::vector<ChannelRecord> channels_of(const Document& doc) {
  const LargeVector<Node>& nodes = doc.nodes();
  RowFinder found(doc);
  std::vector<ChannelRecord> channels;
  if (found.tables.empty()) return channels;
  const std::string sat_pos = found.title != RowFinder::kNoTitle
                                  ? find_orbital_position(title_text(doc, found.title))
                                  : std::string();

  TextIndex texts(doc);
  // A row is usable when its first cell reads as a service ID. Usability depends on the
  // row alone, so it is found once per row; a row of a table nested in another channel
  // table then costs nothing more per table that holds it.
  struct Usable {
    FourCellRow row;
    std::size_t first_record = SIZE_MAX;  // the record this row made first, to copy
  };
  LargeVector<Usable> usable;
  for (const FourCellRow& row : found.rows) {
    const auto sid = texts.sid_summary(row.sid_cell);
    if (!sid.all_digits || sid.digits == 0 || sid.digits > kMaxSidDigits) continue;
    usable.push_back({row});
  }

  channels.reserve(usable.size());
  for (const ChannelTable& table : found.tables) {
    // The table's rows are the tr elements inside it; the first two are skipped.
    auto u = std::lower_bound(usable.begin(), usable.end(), table.first_row + 2,
                              [](const Usable& x, std::size_t r) { return x.row.row < r; });
    for (; u != usable.end() && u->row.id < nodes[table.id].end(); ++u) {
      if (u->first_record != SIZE_MAX) {
        ChannelRecord copy = channels[u->first_record];
        channels.push_back(std::move(copy));
        continue;
      }
      u->first_record = channels.size();
      channels.push_back({decimal_to_hex(texts.sid_digits(u->row.sid_cell)),
                          texts.clean_text(u->row.name_cell), "", sat_pos, sat_pos});
    }
  }
  return channels;
}

std::vector<ChannelRecord> parse_lyngsat(std::string_view html_path) {
  return read_channels(read_page_file(html_path));
}

}  // namespace varrowby
