// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "lines/srvid_merge.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "lines/srvid_entry.h"

namespace varrowby {
namespace {

using srvid::CaidItem;
using srvid::Entry;
using srvid::EntryStore;
using srvid::kUnlistedProvid;
using srvid::Reading;

constexpr std::int32_t kNone = -1;
constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view error_text(SrvidFileError::Kind kind) {
  switch (kind) {
    case SrvidFileError::Kind::not_text:
      return "the file holds a NUL byte: it is not text";
    case SrvidFileError::Kind::too_large:
      return "the file is larger than 64 MiB";
  }
  return "";
}

// One line of the old file: its bytes without the line end, then the line end.
struct OldLine {
  std::uint32_t begin = 0, size = 0;
  std::uint8_t end_size = 0;   // 0, 1 ("\n") or 2 ("\r\n")
  std::int32_t entry = kNone;  // the named entry it holds
};

// Returns the number of lines of `text`, the last one with or without its line end.
std::size_t count_lines(std::string_view text) {
  std::size_t count = 1;
  for (const char c : text) count += c == '\n';
  return count;
}

// One CAID of one entry, keyed by CAID and SID.
struct Ref {
  std::uint32_t key = 0;  // SID << 16 | CAID
  std::uint32_t entry = 0, item = 0;
  // What the lookups need of the item and its entry, here so that walking the refs in key
  // order does not jump about the items and entries.
  std::uint32_t fields_size = 0;  // of the entry: texts of other sizes differ
  bool plain = false;             // no PROVID list, or PROVID 0 in it
  bool listed = false;            // it has a PROVID list
  bool only_item = false;         // the entry holds no other item
};

// Sorts `refs` by key, keeping the file order of equal keys: two passes of a counting sort.
void sort_refs(std::vector<Ref>& refs) {
  std::vector<Ref> other(refs.size());
  std::vector<std::uint32_t> start(std::size_t{1} << 16);
  for (const int shift : {0, 16}) {
    std::fill(start.begin(), start.end(), 0);
    for (const Ref& ref : refs) ++start[(ref.key >> shift) & 0xFFFF];
    std::uint32_t sum = 0;
    for (std::uint32_t& count : start) sum += std::exchange(count, sum);
    for (const Ref& ref : refs) other[start[(ref.key >> shift) & 0xFFFF]++] = ref;
    refs.swap(other);
  }
}

// Which entries Oscam's lookups find among the entries of one CAID and SID, as the refs of
// their items (nullptr: none). An item is "plain" when it has no PROVID list or lists PROVID 0.
struct Lookups {
  const Ref* first_plain = nullptr;
  const Ref* last_plain = nullptr;
  const Ref* last = nullptr;
  std::vector<std::pair<std::uint32_t, const Ref*>> first_listing;  // PROVID, ref

  // Takes the refs of one key, in file order.
  void take(const Ref* begin, const Ref* end, const EntryStore& store) {
    first_plain = last_plain = last = nullptr;
    first_listing.clear();
    for (const Ref* ref = begin; ref != end; ++ref) {
      if (ref->listed) {
        const CaidItem& item = store.items[ref->item];
        for (std::uint32_t p = 0; p < item.provid_count; ++p) {
          const std::uint32_t provid = store.provids[item.provid_begin + p];
          if (!lists(provid)) first_listing.emplace_back(provid, ref);
        }
      }
      if (ref->plain) {
        if (first_plain == nullptr) first_plain = ref;
        last_plain = ref;
      }
      last = ref;
    }
  }
  bool lists(std::uint32_t provid) const {
    return std::any_of(first_listing.begin(), first_listing.end(),
                       [provid](const auto& listing) { return listing.first == provid; });
  }
  // Returns the ref of the entry that a lookup of `provid` finds, or nullptr.
  const Ref* find(std::uint32_t provid) const {
    if (provid == 0) return first_plain != nullptr ? first_plain : last;
    for (const auto& [listed, ref] : first_listing) {
      if (listed == provid) return ref;
    }
    return last_plain;
  }
};

// Takes the entry last read out of `store` again.
void drop_last_entry(EntryStore& store) {
  const Entry& entry = store.entries.back();
  const std::uint32_t provids = entry.item_count == 0
                                    ? static_cast<std::uint32_t>(store.provids.size())
                                    : store.items[entry.item_begin].provid_begin;
  store.provids.resize(provids);
  store.items.resize(entry.item_begin);
  store.entries.pop_back();
}

// Returns true when entries `x` and `y` of `store` hold the same CAIDs, PROVIDs and SID.
bool same_numbers(const EntryStore& store, const Entry& x, const Entry& y) {
  if (x.sid != y.sid || x.item_count != y.item_count) return false;
  for (std::uint32_t i = 0; i < x.item_count; ++i) {
    const CaidItem& p = store.items[x.item_begin + i];
    const CaidItem& q = store.items[y.item_begin + i];
    if (p.caid != q.caid || !std::equal(store.provids.begin() + p.provid_begin,
                                        store.provids.begin() + p.provid_begin + p.provid_count,
                                        store.provids.begin() + q.provid_begin,
                                        store.provids.begin() + q.provid_begin + q.provid_count)) {
      return false;
    }
  }
  return true;
}

// One CAID and SID that the new lines hold.
struct Group {
  std::uint32_t old_begin = 0, old_end = 0;  // into the old refs
  std::uint32_t new_begin = 0, new_end = 0;  // into the new refs
  // A plain new item answers every PROVID; else only the listed PROVIDs (and PROVID 0 where no
  // old entry is plain) follow the new lines.
  bool new_plain = false;
  bool old_plain = false;
  bool rewrite = false;  // the old entries make way for the new ones
  std::int32_t first_old_line = kNone, last_old_line = kNone;
  std::int64_t last_anchor = 0;  // where the last new entry written for it goes
};

class Merger {
 public:
  Merger(std::string_view old_bytes, SrvidFormat format, const MergeOptions& options,
         MergeReport& report)
      : old_(old_bytes), format_(format), options_(options), report_(report) {}

  std::string run(std::string_view new_lines) {
    // Room for every line at once: growing the arrays would copy them again and again.
    const std::size_t old_count = count_lines(old_);
    const std::size_t new_count = count_lines(new_lines);
    lines_.reserve(old_count);
    store_.entries.reserve(old_count + new_count);
    store_.items.reserve(old_count + new_count);
    old_refs_.reserve(old_count);
    new_refs_.reserve(new_count);
    read_old();
    read_new(new_lines);
    match_groups();
    find_duplicates();
    write_through();
    edit_old();
    place_new();
    return write();
  }

 private:
  void read_old();
  void read_new(std::string_view new_lines);
  void add_refs(std::uint32_t e, std::vector<Ref>& refs);
  void remove_item(std::uint32_t e, std::uint32_t item) {
    item_removed_[item] = true;
    entry_edited_[e] = true;
  }
  void match_groups();
  void find_duplicates();
  void write_through();
  void edit_old();
  void place_new();
  std::string write();
  std::string rewritten_line(const OldLine& line) const;
  void note_change(std::string_view old_text, std::string_view new_text) {
    for (const auto& [sign, text] : {std::pair{"- ", old_text}, std::pair{"+ ", new_text}}) {
      if (text.empty()) continue;
      report_.changes += sign;
      report_.changes += text;
      report_.changes += '\n';
    }
  }
  // Returns the trimmed line of entry `e`, out of the buffer it was read from.
  std::string_view entry_text(std::uint32_t e) const {
    return store_.entries[e].text(e < old_entries_ ? old_ : new_);
  }
  std::string_view entry_fields(std::uint32_t e) const {
    return store_.entries[e].fields(entry_text(e));
  }
  // Returns true when the entries of old ref `a` and new ref `b`, either of which may be
  // nullptr, show the same text fields.
  bool same_answer(const Ref* a, const Ref* b) const {
    if (a == nullptr || b == nullptr) return a == b;
    return a->fields_size == b->fields_size && entry_fields(a->entry) == entry_fields(b->entry);
  }
  // Returns true when the entries of refs `a` and `b` have the same text.
  bool same_text(const Ref& a, const Ref& b) const {
    return a.fields_size == b.fields_size && entry_text(a.entry) == entry_text(b.entry);
  }
  std::string_view line_text(const OldLine& line) const {
    return old_.substr(line.begin, line.size);
  }
  std::string_view line_end(const OldLine& line) const {
    return old_.substr(line.begin + line.size, line.end_size);
  }

  std::string_view old_, new_;
  SrvidFormat format_;
  const MergeOptions& options_;
  MergeReport& report_;

  std::string_view file_end_ = "\n";
  std::vector<OldLine> lines_;
  EntryStore store_;
  std::uint32_t old_entries_ = 0, old_items_ = 0;
  std::vector<std::int32_t> entry_line_;  // the old line of each old entry
  std::vector<Ref> old_refs_, new_refs_;
  std::vector<Group> groups_;
  std::vector<std::uint32_t> item_group_;  // the group of each new item
  std::vector<bool> caid_is_new_ = std::vector<bool>(std::size_t{1} << 16);
  std::vector<bool> new_needed_, new_written_;  // needed: no copy of the entry before it
  std::vector<bool> old_read_;
  std::vector<bool> item_removed_, provid_removed_;
  std::vector<bool> entry_edited_;  // an old entry with an item or a PROVID removed
  std::vector<std::int32_t> last_line_of_caid_ =
      std::vector<std::int32_t>(std::size_t{1} << 16, kNone);
  std::vector<bool> line_removed_, line_edited_;
  struct Placed {
    std::uint32_t slot = 0;
    bool replaces = false;  // it takes the place of old entries of its pair
    Entry entry;            // a copy, so that writing reads the new entries in slot order
  };
  std::vector<Placed> placed_;
};

void Merger::read_old() {
  for (std::size_t begin = 0; begin < old_.size();) {
    const std::size_t newline = old_.find('\n', begin);
    OldLine line;
    line.begin = static_cast<std::uint32_t>(begin);
    std::size_t end = newline == std::string_view::npos ? old_.size() : newline;
    if (newline != std::string_view::npos) {
      line.end_size = end > begin && old_[end - 1] == '\r' ? 2 : 1;
      if (line.end_size == 2) --end;
    }
    line.size = static_cast<std::uint32_t>(end - begin);
    if (lines_.empty() && line.end_size == 2) file_end_ = "\r\n";
    if (line.size > kMaxSrvidLineBytes) {
      report_.long_lines.push_back(lines_.size() + 1);
    } else if (srvid::read_entry(line_text(line), line.begin, format_, false, store_) ==
               Reading::entry) {
      if (store_.entries.back().named) {
        const auto e = static_cast<std::uint32_t>(store_.entries.size() - 1);
        line.entry = static_cast<std::int32_t>(e);
        add_refs(e, old_refs_);
        const Entry& entry = store_.entries[e];
        for (std::uint32_t i = entry.item_begin; i < entry.item_begin + entry.item_count; ++i) {
          last_line_of_caid_[store_.items[i].caid] = static_cast<std::int32_t>(lines_.size());
        }
      } else {
        drop_last_entry(store_);
      }
    }
    lines_.push_back(line);
    begin = end + line.end_size;
  }
  old_entries_ = static_cast<std::uint32_t>(store_.entries.size());
  old_items_ = static_cast<std::uint32_t>(store_.items.size());
  entry_line_.resize(old_entries_);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].entry != kNone)
      entry_line_[static_cast<std::size_t>(lines_[i].entry)] = static_cast<std::int32_t>(i);
  }
}

void Merger::read_new(std::string_view new_lines) {
  new_ = new_lines;
  std::uint64_t number = 0;
  for (std::size_t begin = 0; begin < new_lines.size();) {
    const std::size_t newline = new_lines.find('\n', begin);
    const std::size_t end = newline == std::string_view::npos ? new_lines.size() : newline;
    const std::string_view line = new_lines.substr(begin, end - begin);
    const std::size_t offset = begin;
    begin = end + 1;
    ++number;
    if (srvid::trim_line(line).empty()) continue;
    if (srvid::read_entry(line, offset, format_, true, store_) != Reading::entry) {
      throw SrvidLineError(number, std::string(srvid::trim_line(line)));
    }
    if (store_.entries.back().named) {
      const auto e = static_cast<std::uint32_t>(store_.entries.size() - 1);
      add_refs(e, new_refs_);
    } else {
      drop_last_entry(store_);
    }
  }
}

// Appends a ref for each CAID of entry `e`, just read, while its items are at hand.
void Merger::add_refs(std::uint32_t e, std::vector<Ref>& refs) {
  const Entry& entry = store_.entries[e];
  for (std::uint32_t i = entry.item_begin; i < entry.item_begin + entry.item_count; ++i) {
    const CaidItem& item = store_.items[i];
    const auto provids = store_.provids.begin() + item.provid_begin;
    const bool plain = item.provid_count == 0 || std::find(provids, provids + item.provid_count,
                                                           0u) != provids + item.provid_count;
    refs.push_back({std::uint32_t{entry.sid} << 16 | item.caid, e, i, entry.fields_size, plain,
                    item.provid_count > 0, entry.item_count == 1});
  }
}

void Merger::match_groups() {
  for (const Ref& ref : new_refs_) caid_is_new_[ref.key & 0xFFFF] = true;
  sort_refs(old_refs_);
  sort_refs(new_refs_);
  item_group_.resize(store_.items.size() - old_items_);
  new_needed_.resize(store_.entries.size());
  item_removed_.resize(old_items_);
  entry_edited_.resize(old_entries_);
  provid_removed_.resize(store_.provids.size());

  Lookups old_lookups, new_lookups;
  std::vector<std::uint32_t> provids;
  std::size_t o = 0;
  for (std::size_t n = 0; n < new_refs_.size();) {
    const std::uint32_t key = new_refs_[n].key;
    Group group;
    group.new_begin = static_cast<std::uint32_t>(n);
    while (n < new_refs_.size() && new_refs_[n].key == key) {
      item_group_[new_refs_[n].item - old_items_] = static_cast<std::uint32_t>(groups_.size());
      ++n;
    }
    group.new_end = static_cast<std::uint32_t>(n);
    // Old pairs before this one hold SIDs no new line holds.
    for (; o < old_refs_.size() && old_refs_[o].key < key; ++o) {
      const Ref& ref = old_refs_[o];
      if (!caid_is_new_[ref.key & 0xFFFF]) continue;
      if (o == 0 || old_refs_[o - 1].key != ref.key) ++report_.not_on_pages;
      if (options_.prune) remove_item(ref.entry, ref.item);
    }
    group.old_begin = static_cast<std::uint32_t>(o);
    while (o < old_refs_.size() && old_refs_[o].key == key) ++o;
    group.old_end = static_cast<std::uint32_t>(o);

    const Ref* old_refs = old_refs_.data();
    const Ref* new_refs = new_refs_.data();
    old_lookups.take(old_refs + group.old_begin, old_refs + group.old_end, store_);
    new_lookups.take(new_refs + group.new_begin, new_refs + group.new_end, store_);
    group.new_plain = new_lookups.first_plain != nullptr;
    group.old_plain = old_lookups.first_plain != nullptr;
    if (group.old_begin != group.old_end) {
      group.first_old_line = entry_line_[old_refs_[group.old_begin].entry];
      group.last_old_line = entry_line_[old_refs_[group.old_end - 1].entry];
    }

    // The PROVIDs whose lookups must follow the new lines.
    provids.clear();
    for (const auto& listing : new_lookups.first_listing) provids.push_back(listing.first);
    if (group.new_plain) {
      for (const auto& listing : old_lookups.first_listing) provids.push_back(listing.first);
      provids.push_back(kUnlistedProvid);
    }
    if (group.new_plain || !group.old_plain) provids.push_back(0);
    const bool same = std::all_of(provids.begin(), provids.end(), [&](std::uint32_t provid) {
      return same_answer(old_lookups.find(provid), new_lookups.find(provid));
    });
    group.rewrite = !same;
    if (group.old_begin == group.old_end) {
      ++report_.added;
    } else if (same) {
      ++report_.unchanged;
    } else {
      ++report_.changed;
    }

    // A copy of the new line just before it in a pair says nothing that line does not.
    for (std::uint32_t r = group.new_begin, previous = group.new_begin; r < group.new_end; ++r) {
      const std::uint32_t e = new_refs_[r].entry;
      if (r == group.new_begin) continue;
      // An entry that holds the CAID twice comes twice in a row.
      if (new_refs_[r - 1].entry == e) continue;
      if (!same_text(new_refs_[previous], new_refs_[r])) {
        new_needed_[e] = true;
      }
      previous = r;
    }
    new_needed_[new_refs_[group.new_begin].entry] = true;
    groups_.push_back(group);
  }
  for (; o < old_refs_.size(); ++o) {
    const Ref& ref = old_refs_[o];
    if (!caid_is_new_[ref.key & 0xFFFF]) continue;
    if (o == 0 || old_refs_[o - 1].key != ref.key) ++report_.not_on_pages;
    if (options_.prune) remove_item(ref.entry, ref.item);
  }
  report_.pruned = options_.prune;
}

void Merger::find_duplicates() {
  old_read_.resize(old_entries_);
  Lookups lookups;
  for (std::size_t begin = 0; begin < old_refs_.size();) {
    std::size_t end = begin;
    while (end < old_refs_.size() && old_refs_[end].key == old_refs_[begin].key) ++end;
    lookups.take(old_refs_.data() + begin, old_refs_.data() + end, store_);
    const auto mark = [this](const Ref* ref) {
      if (ref != nullptr) old_read_[ref->entry] = true;
    };
    mark(lookups.find(0));
    mark(lookups.last_plain);
    for (const auto& listing : lookups.first_listing) mark(listing.second);
    begin = end;
  }
  for (std::uint32_t e = 0; e < old_entries_; ++e) {
    // SID 0 is never looked up: such a line is no later copy of another.
    if (old_read_[e] || store_.entries[e].sid == 0) continue;
    ++report_.duplicates;
    if (options_.prune) {
      const Entry& entry = store_.entries[e];
      for (std::uint32_t i = 0; i < entry.item_count; ++i) remove_item(e, entry.item_begin + i);
    }
  }
}

// A new entry written for one of its pairs is written for all of them, and every pair it
// holds then gives way to the new lines.
void Merger::write_through() {
  new_written_.resize(store_.entries.size());
  std::vector<std::uint32_t> work;
  for (std::uint32_t g = 0; g < groups_.size(); ++g) {
    if (groups_[g].rewrite) work.push_back(g);
  }
  while (!work.empty()) {
    const Group& group = groups_[work.back()];
    work.pop_back();
    for (std::uint32_t r = group.new_begin; r < group.new_end; ++r) {
      const std::uint32_t e = new_refs_[r].entry;
      if (new_written_[e] || !new_needed_[e]) continue;
      new_written_[e] = true;
      if (new_refs_[r].only_item) continue;  // its only pair is this one
      const Entry& entry = store_.entries[e];
      for (std::uint32_t i = entry.item_begin; i < entry.item_begin + entry.item_count; ++i) {
        Group& other = groups_[item_group_[i - old_items_]];
        if (!other.rewrite) {
          other.rewrite = true;
          work.push_back(item_group_[i - old_items_]);
        }
      }
    }
  }
}

void Merger::edit_old() {
  std::vector<std::uint32_t> listed;
  for (const Group& group : groups_) {
    if (!group.rewrite) continue;
    listed.clear();
    if (!group.new_plain) {
      for (std::uint32_t r = group.new_begin; r < group.new_end; ++r) {
        const CaidItem& item = store_.items[new_refs_[r].item];
        listed.insert(listed.end(), store_.provids.begin() + item.provid_begin,
                      store_.provids.begin() + item.provid_begin + item.provid_count);
      }
    }
    for (std::uint32_t r = group.old_begin; r < group.old_end; ++r) {
      const CaidItem& item = store_.items[old_refs_[r].item];
      if (group.new_plain || item.provid_count == 0) {
        // A plain old item here is one of PROVID 0 that the new lines leave alone.
        if (group.new_plain) remove_item(old_refs_[r].entry, old_refs_[r].item);
        continue;
      }
      std::uint32_t left = item.provid_count;
      for (std::uint32_t p = item.provid_begin; p < item.provid_begin + item.provid_count; ++p) {
        if (std::find(listed.begin(), listed.end(), store_.provids[p]) != listed.end()) {
          provid_removed_[p] = true;
          entry_edited_[old_refs_[r].entry] = true;
          --left;
        }
      }
      if (left == 0) remove_item(old_refs_[r].entry, old_refs_[r].item);
    }
  }

  line_removed_.resize(lines_.size());
  line_edited_.resize(lines_.size());
  for (std::uint32_t e = 0; e < old_entries_; ++e) {
    if (!entry_edited_[e]) continue;
    const Entry& entry = store_.entries[e];
    const auto l = static_cast<std::size_t>(entry_line_[e]);
    std::uint32_t left = 0;
    bool edited = false;
    for (std::uint32_t i = entry.item_begin; i < entry.item_begin + entry.item_count; ++i) {
      const CaidItem& item = store_.items[i];
      if (item_removed_[i]) {
        edited = true;
        continue;
      }
      ++left;
      for (std::uint32_t p = item.provid_begin; p < item.provid_begin + item.provid_count; ++p) {
        edited = edited || provid_removed_[p];
      }
    }
    line_removed_[l] = left == 0;
    line_edited_[l] = edited && left > 0;
  }
}

// Picks each written new entry's slot (before old line `slot`; the line count for the end):
// where the old entries of its pairs were, else after the last old line sharing a CAID with
// it, else the end. The new entries of one pair keep their order.
void Merger::place_new() {
  const auto line_count = static_cast<std::int64_t>(lines_.size());
  for (std::uint32_t e = old_entries_; e < store_.entries.size(); ++e) {
    if (!new_written_[e]) continue;
    const Entry& entry = store_.entries[e];
    std::int64_t before = std::numeric_limits<std::int64_t>::max();
    std::int64_t after = 0;  // no slot before it
    std::int64_t sharing = kNone;
    bool added = false;
    for (std::uint32_t i = entry.item_begin; i < entry.item_begin + entry.item_count; ++i) {
      const Group& group = groups_[item_group_[i - old_items_]];
      if (group.first_old_line == kNone) {
        added = true;
        sharing = std::max<std::int64_t>(sharing, last_line_of_caid_[store_.items[i].caid]);
      } else if (group.new_plain || group.old_plain) {
        before = std::min<std::int64_t>(before, group.first_old_line);
      } else {
        // No old entry answers PROVID 0 first: the last entry does, so the new one goes last.
        after = std::max<std::int64_t>(after, group.last_old_line + 1);
      }
    }
    std::int64_t slot = after;
    if (before != std::numeric_limits<std::int64_t>::max()) {
      slot = before;
    } else if (added) {
      slot = sharing == kNone ? line_count : sharing + 1;
    }
    slot = std::max(slot, after);
    for (std::uint32_t i = entry.item_begin; i < entry.item_begin + entry.item_count; ++i) {
      slot = std::max(slot, groups_[item_group_[i - old_items_]].last_anchor);
    }
    for (std::uint32_t i = entry.item_begin; i < entry.item_begin + entry.item_count; ++i) {
      groups_[item_group_[i - old_items_]].last_anchor = slot;
    }
    const bool replaces = before != std::numeric_limits<std::int64_t>::max() && slot == before;
    placed_.push_back({static_cast<std::uint32_t>(slot), replaces, entry});
  }
  // In slot order, keeping the new lines' order within a slot: a counting sort.
  std::vector<std::uint32_t> start(lines_.size() + 2);
  for (const Placed& placed : placed_) ++start[placed.slot + 1];
  for (std::size_t slot = 1; slot < start.size(); ++slot) start[slot] += start[slot - 1];
  std::vector<Placed> sorted(placed_.size());
  for (const Placed& placed : placed_) sorted[start[placed.slot]++] = placed;
  placed_.swap(sorted);
}

std::string Merger::rewritten_line(const OldLine& line) const {
  const std::string_view text = line_text(line);
  const Entry& entry = store_.entries[static_cast<std::size_t>(line.entry)];
  const std::string_view caids = entry.caids(entry.text(old_), format_);
  const auto caids_begin = static_cast<std::size_t>(caids.data() - text.data());
  std::string out(text.substr(0, caids_begin));
  // The CAID list again, number by number beside its items and PROVIDs.
  std::uint32_t next_item = entry.item_begin, provid = 0;
  bool kept = false, first = true;
  srvid::walk_caid_list(caids, [&](std::string_view digits, bool is_caid) {
    if (is_caid) {
      const std::uint32_t item = next_item++;
      provid = store_.items[item].provid_begin;
      kept = !item_removed_[item];
      if (!kept) return;
      if (!std::exchange(first, false)) out += ',';
      out += digits;
    } else {
      if (kept && !provid_removed_[provid]) {
        out += '@';
        out += digits;
      }
      ++provid;
    }
  });
  out += text.substr(caids_begin + caids.size());
  return out;
}

std::string Merger::write() {
  std::string out;
  out.reserve(old_.size() + old_.size() / 4 + 64);
  bool open = false;  // the last line written has no line end
  const auto put = [&](std::string_view text, std::string_view end) {
    if (open) out += file_end_;
    out += text;
    out += end;
    open = end.empty();
  };
  std::size_t next = 0;
  for (std::size_t l = 0; l <= lines_.size(); ++l) {
    bool paired = false;
    for (; next < placed_.size() && placed_[next].slot == l; ++next) {
      const Entry& entry = placed_[next].entry;
      const std::string_view text = entry.text(new_);
      if (!paired && placed_[next].replaces && l < lines_.size() && line_removed_[l]) {
        // The new line takes the place of the old one it replaces, which stays as it is
        // when it says the same.
        paired = true;
        const std::string_view old_text = line_text(lines_[l]);
        const Entry& old_entry = store_.entries[static_cast<std::size_t>(lines_[l].entry)];
        // The fields first: they tell most changed lines apart without reading their items.
        if (old_entry.fields(old_entry.text(old_)) == entry.fields(text) &&
            same_numbers(store_, old_entry, entry)) {
          put(old_text, line_end(lines_[l]));
        } else {
          put(text, line_end(lines_[l]));
          note_change(old_text, text);
        }
        continue;
      }
      put(text, file_end_);
      note_change({}, text);
    }
    if (l == lines_.size()) break;
    const OldLine& line = lines_[l];
    if (line_removed_[l]) {
      if (!paired) note_change(line_text(line), {});
    } else if (line_edited_[l]) {
      std::string text = rewritten_line(line);
      put(text, line_end(line));
      note_change(line_text(line), text);
    } else {
      put(line_text(line), line_end(line));
    }
  }
  return out;
}

}  // namespace

SrvidLineError::SrvidLineError(std::uint64_t line, std::string text)
    : std::runtime_error("line " + std::to_string(line) + " is not an entry: " + text),
      line_(line),
      text_(std::move(text)) {}

SrvidFileError::SrvidFileError(Kind kind)
    : std::runtime_error(std::string(error_text(kind))), kind_(kind) {}

MergeResult merge_srvid(std::string_view old_bytes, std::string_view new_lines, SrvidFormat format,
                        const MergeOptions& options) {
  if (old_bytes.size() > kMaxSrvidFileBytes) {
    throw SrvidFileError(SrvidFileError::Kind::too_large);
  }
  if (std::memchr(old_bytes.data(), '\0', old_bytes.size())) {
    throw SrvidFileError(SrvidFileError::Kind::not_text);
  }
  MergeResult result;
  if (old_bytes.starts_with(kBom)) {
    old_bytes.remove_prefix(kBom.size());
    result.report.bom_removed = true;
  }
  Merger merger(old_bytes, format, options, result.report);
  result.bytes = merger.run(new_lines);
  return result;
}

std::string merge_summary(const MergeReport& report) {
  std::string out = std::to_string(report.added) + " added, " + std::to_string(report.changed) +
                    " changed, " + std::to_string(report.unchanged) + " unchanged, " +
                    std::to_string(report.not_on_pages) + " not on the pages" +
                    (report.pruned ? " (removed)" : " (kept)");
  if (report.duplicates > 0) {
    out += ", " + std::to_string(report.duplicates) + " duplicates";
    if (report.pruned) out += " (removed)";
  }
  return out;
}

}  // namespace varrowby
