// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "lines/srvid_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/test_support.h"

namespace varrowby {
namespace {

// Checks merge_srvid in two ways. Fixed cases pin down its bytes, summary counts, change report,
// size limits and refusals. Generated cases compare it with a small model of how Oscam answers a
// lookup: generate makes an old file and new lines, oscam_reads parses both inputs and the merged
// result, and expected_lookup works out from the inputs alone what lookup must find in the result.
// The generators share one random engine by reference, so a draw added anywhere shifts the cases
// after it.
constexpr SrvidFormat kSrvid = SrvidFormat::srvid;
// In srvid2 lines the SID stands before the colon and the CAIDs after it, and the name is the
// first text field instead of the second.
constexpr SrvidFormat kSrvid2 = SrvidFormat::srvid2;

TEST(srvid_merge, worked_merges) {
  struct Case {
    const char* name;
    SrvidFormat format;
    bool prune;
    std::string old_file, new_lines, expected, summary;
  };
  // The summaries count pairs of a CAID and a SID, not lines. One new line for 0B00,0B01 that
  // replaces two old lines is 2 changed, and three old lines of one pair are 1 duplicates. A pair
  // counts as not on the pages only if the new lines hold its CAID. The byte-order mark is a
  // literal of its own because a hex escape would otherwise take in the digits of the 0B00 that
  // follows.
  const Case cases[] = {
      {"lines Oscam skips stay where they are", kSrvid, false,
       "# comment\n\n1:2|a\n0B00:0001 no bar\n0B00|no colon\n  \t\n#0B00:0001|p|N|TV|\n",
       "0B00:0001|p|N|TV|d\n",
       "# comment\n\n1:2|a\n0B00:0001 no bar\n0B00|no colon\n  \t\n#0B00:0001|p|N|TV|\n"
       "0B00:0001|p|N|TV|d\n",
       "1 added, 0 changed, 0 unchanged, 0 not on the pages (kept)"},
      {"a line that says the same stays as it is written", kSrvid, false,
       "0b00:00ff|p|Name|TV|d  \n", "0B00:FF|p|Name|TV|d\n", "0b00:00ff|p|Name|TV|d  \n",
       "0 added, 0 changed, 1 unchanged, 0 not on the pages (kept)"},
      {"a changed line is replaced where it stands", kSrvid, false,
       "0B00:0001|p|A|TV|\n# keep\n0B00:0002|p|Old|TV|\n1830:0001|p|X|TV|\n",
       "0B00:0002|p|New|TV|\n0B00:0001|p|A|TV|\n",
       "0B00:0001|p|A|TV|\n# keep\n0B00:0002|p|New|TV|\n1830:0001|p|X|TV|\n",
       "0 added, 1 changed, 1 unchanged, 0 not on the pages (kept)"},
      {"an old line of several CAIDs keeps the others", kSrvid, false,
       "0B00,0B01:00FF|p|Old|TV|d\n", "0B00:FF|p|New|TV|d\n",
       "0B00:FF|p|New|TV|d\n0B01:00FF|p|Old|TV|d\n",
       "0 added, 1 changed, 0 unchanged, 0 not on the pages (kept)"},
      {"a new line of several CAIDs replaces the old lines of each", kSrvid, false,
       "0B00:0001|p|Old|TV|\n1830:0009|p|Z|TV|\n0B01:0001|p|Old|TV|\n",
       "0B00,0B01:0001|p|New|TV|\n", "0B00,0B01:0001|p|New|TV|\n1830:0009|p|Z|TV|\n",
       "0 added, 2 changed, 0 unchanged, 0 not on the pages (kept)"},
      {"a new pair goes after the last line of its CAID", kSrvid, false,
       "0B00:0001|p|A|TV|\n1830:0001|p|X|TV|\n0B00:0002|p|B|TV|\n# end\n",
       "0B00:0003|p|C|TV|\n0B00:0004|p|D|TV|\n",
       "0B00:0001|p|A|TV|\n1830:0001|p|X|TV|\n0B00:0002|p|B|TV|\n0B00:0003|p|C|TV|\n"
       "0B00:0004|p|D|TV|\n# end\n",
       "2 added, 0 changed, 0 unchanged, 2 not on the pages (kept)"},
      {"a pair of a CAID no line holds goes at the end, after a line end", kSrvid, false,
       "0B00:0001|p|A|TV|", "0500:0001|p|V|TV|\n", "0B00:0001|p|A|TV|\n0500:0001|p|V|TV|\n",
       "1 added, 0 changed, 0 unchanged, 0 not on the pages (kept)"},
      {"a file of CR LF lines gets CR LF lines", kSrvid, false,
       "0B00:0001|p|A|TV|\r\n0B00:0002|p|B|TV|", "0B00:0002|p|C|TV|\r\n0B00:3|p|D|TV|",
       "0B00:0001|p|A|TV|\r\n0B00:0002|p|C|TV|\r\n0B00:3|p|D|TV|\r\n",
       "1 added, 1 changed, 0 unchanged, 1 not on the pages (kept)"},
      {"an empty file takes the new lines", kSrvid, false, "", "\n0B00:0001|p|A|TV|\n\n",
       "0B00:0001|p|A|TV|\n", "1 added, 0 changed, 0 unchanged, 0 not on the pages (kept)"},
      {"a byte-order mark is removed", kSrvid, false,
       "\xEF\xBB\xBF"
       "0B00:0001|p|A|TV|\n",
       "0B00:0001|p|A|TV|\n", "0B00:0001|p|A|TV|\n",
       "0 added, 0 changed, 1 unchanged, 0 not on the pages (kept)"},
      {"lines Oscam wrote and bytes that are not UTF-8 stay", kSrvid, false,
       "0B00:0005||Learned|TV\n0B00:0006|p|Caf\xE9|TV|\n", "0B00:0001|p|A|TV|\n",
       "0B00:0005||Learned|TV\n0B00:0006|p|Caf\xE9|TV|\n0B00:0001|p|A|TV|\n",
       "1 added, 0 changed, 0 unchanged, 2 not on the pages (kept)"},
      {"a line without a name is no entry, old or new", kSrvid, false, "0B00:0001|p||TV|\n",
       "0B00:0001|p||TV|x\n0B00:0002|p|B|TV|\n", "0B00:0001|p||TV|\n0B00:0002|p|B|TV|\n",
       "1 added, 0 changed, 0 unchanged, 0 not on the pages (kept)"},
      {"a new line given twice is written once", kSrvid, false, "",
       "0B00:0001|p|A|TV|\n0B00:0001|p|A|TV|\n", "0B00:0001|p|A|TV|\n",
       "1 added, 0 changed, 0 unchanged, 0 not on the pages (kept)"},
      {"later lines of a pair are duplicates, kept without pruning", kSrvid, false,
       "0B00:0001|p|A|TV|\n0B00:0001|p|B|TV|\n0B00:0001|p|C|TV|\n1830:1|p|X|TV|\n",
       "1830:0001|p|X|TV|\n",
       "0B00:0001|p|A|TV|\n0B00:0001|p|B|TV|\n0B00:0001|p|C|TV|\n1830:1|p|X|TV|\n",
       "0 added, 0 changed, 1 unchanged, 0 not on the pages (kept), 1 duplicates"},
      {"pruning removes duplicates and the pairs of the new CAIDs not on the pages", kSrvid, true,
       "0B00:0001|p|A|TV|\n0B00:0001|p|B|TV|\n0B00:0001|p|C|TV|\n0B00,1830:0002|p|Y|TV|\n"
       "1830:0003|p|Z|TV|\n# note\n",
       "0B00:0001|p|A|TV|\n", "0B00:0001|p|A|TV|\n1830:0002|p|Y|TV|\n1830:0003|p|Z|TV|\n# note\n",
       "0 added, 1 changed, 0 unchanged, 1 not on the pages (removed), 1 duplicates (removed)"},
      {"a plain new CAID answers every PROVID, so old PROVID lines give way", kSrvid, false,
       "0500@032830:0001|p|Old|TV|\n0500:0001|p|Old|TV|\n", "0500:0001|p|New|TV|\n",
       "0500:0001|p|New|TV|\n", "0 added, 1 changed, 0 unchanged, 0 not on the pages (kept)"},
      {"a new PROVID line leaves a plain old line for the other PROVIDs", kSrvid, false,
       "0500:0001|p|Plain|TV|\n0500@032830@032940:0001|p|Old|TV|\n", "0500@032830:0001|p|New|TV|\n",
       "0500@032830:0001|p|New|TV|\n0500:0001|p|Plain|TV|\n0500@032940:0001|p|Old|TV|\n",
       "0 added, 1 changed, 0 unchanged, 0 not on the pages (kept)"},
      {"without a plain line the last entry answers PROVID 0, so the new line goes last", kSrvid,
       false, "0500@032940:0001|p|Other|TV|\n# end\n", "0500@032830:0001|p|New|TV|\n",
       "0500@032940:0001|p|Other|TV|\n0500@032830:0001|p|New|TV|\n# end\n",
       "0 added, 1 changed, 0 unchanged, 0 not on the pages (kept)"},
      {"srvid2 lines are read SID first", kSrvid2, false,
       "0001:0B00,0B01|Old|TV||p\n0002:0B00|B|TV||p\n",
       "0001:0B00|New|TV|d|p\n0002:0B00|B|TV||p\n0003:0B00|C|TV||p\n",
       "0001:0B00|New|TV|d|p\n0001:0B01|Old|TV||p\n0002:0B00|B|TV||p\n0003:0B00|C|TV||p\n",
       "1 added, 1 changed, 1 unchanged, 0 not on the pages (kept)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MergeResult result = merge_srvid(c.old_file, c.new_lines, c.format, {c.prune});
    EXPECT_EQ(result.bytes, c.expected);
    EXPECT_EQ(merge_summary(result.report), c.summary);
  }
}

// When a new line takes one CAID of an old line, the report shows the new line, the removal of the
// whole old line, and the old text again for the CAIDs left. Here 0B00 leaves 0B00,0B01:0001, so
// 0B01:0001 is added back. The comment line stands in no change.
TEST(srvid_merge, the_report_lists_every_change_in_file_order) {
  const MergeResult result =
      merge_srvid("\xEF\xBB\xBF# x\n0B00,0B01:0001|p|A|TV|\n0B00:0002|p|B|TV|\n0B00:0009|p|Z|TV|\n",
                  "0B00:0001|p|N|TV|\n0B00:0002|p|B2|TV|\n0B00:0003|p|C|TV|\n", kSrvid, {true});
  EXPECT_EQ(result.report.changes,
            "+ 0B00:0001|p|N|TV|\n"
            "- 0B00,0B01:0001|p|A|TV|\n"
            "+ 0B01:0001|p|A|TV|\n"
            "- 0B00:0002|p|B|TV|\n"
            "+ 0B00:0002|p|B2|TV|\n"
            "- 0B00:0009|p|Z|TV|\n"
            "+ 0B00:0003|p|C|TV|\n");
  EXPECT_TRUE(result.report.bom_removed);
  EXPECT_TRUE(result.report.pruned);
  // Only 0B00:0009 counts. 0B01:0001 is not among the new lines either, but they hold no line of
  // CAID 0B01, so pruning leaves it alone.
  EXPECT_EQ(result.report.not_on_pages, 1u);
}

TEST(srvid_merge, long_old_lines_are_kept_and_numbered) {
  // The text around the name takes 12 bytes before it and 4 after, so this line is 16 bytes over
  // the limit.
  const std::string long_line = "0B00:0001|p|" + std::string(kMaxSrvidLineBytes, 'x') + "|TV|";
  const std::string old_file = "# a\n" + long_line + "\n0B00:0002|p|B|TV|\n";
  const MergeResult result = merge_srvid(old_file, "0B00:0001|p|A|TV|\n", kSrvid);
  EXPECT_EQ(result.report.long_lines, std::vector<std::uint64_t>{2});
  EXPECT_EQ(result.bytes, old_file + "0B00:0001|p|A|TV|\n");
  // A line of exactly the limit is read.
  const std::string at_limit = "0B00:0001|p|" + std::string(kMaxSrvidLineBytes - 16, 'x') + "|TV|";
  EXPECT_TRUE(merge_srvid(at_limit, "", kSrvid).report.long_lines.empty());
}

TEST(srvid_merge, new_lines_that_are_no_entries_are_refused_by_number) {
  struct Case {
    SrvidFormat format;
    std::string new_lines, message;
  };
  const Case cases[] = {
      {kSrvid, "0B00:0001|p|A|TV|\n\nno separators here\n",
       "line 3 is not an entry: no separators here"},
      {kSrvid, "0B00:0001 A TV\n", "line 1 is not an entry: 0B00:0001 A TV"},
      {kSrvid, "0B00|0001:p|A|TV|\n", "line 1 is not an entry: 0B00|0001:p|A|TV|"},
      {kSrvid, "0B00:46o2|p|A|TV|\n", "line 1 is not an entry: 0B00:46o2|p|A|TV|"},
      {kSrvid, "0B00:1234567|p|A|TV|\n", "line 1 is not an entry: 0B00:1234567|p|A|TV|"},
      {kSrvid, "0B00,:0001|p|A|TV|\n", "line 1 is not an entry: 0B00,:0001|p|A|TV|"},
      {kSrvid, "0B00@:0001|p|A|TV|\n", "line 1 is not an entry: 0B00@:0001|p|A|TV|"},
      {kSrvid, "0B00:0001|p|A|TV|d|extra\r\n", "line 1 is not an entry: 0B00:0001|p|A|TV|d|extra"},
      {kSrvid, "# 0B00:0001|p|A|TV|\n", "line 1 is not an entry: # 0B00:0001|p|A|TV|"},
      {kSrvid, "1:2|a\n", "line 1 is not an entry: 1:2|a"},
      {kSrvid2, "0B00,0B01:0001|A|TV||p\n", "line 1 is not an entry: 0B00,0B01:0001|A|TV||p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.new_lines);
    expect_throw_msg<SrvidLineError>([&] { merge_srvid("", c.new_lines, c.format); }, c.message);
  }
  // The number and the text are also read straight from the exception. The text comes without the
  // spaces around it, and the two blank lines count towards the number.
  try {
    merge_srvid("", "\n\n bad line \n", kSrvid);
    ADD_FAILURE() << "no exception";
  } catch (const SrvidLineError& error) {
    EXPECT_EQ(error.line(), 3u);
    EXPECT_EQ(error.text(), "bad line");
  }
}

TEST(srvid_merge, old_files_it_cannot_take_are_refused) {
  // Gives the kind of the refusal, or nothing when the merge succeeds, so that accepted and
  // refused files can be compared in the same way.
  const auto kind_of = [](std::string_view old_file) {
    try {
      merge_srvid(old_file, "0B00:0001|p|A|TV|", kSrvid);
    } catch (const SrvidFileError& error) {
      return std::optional(error.kind());
    }
    return std::optional<SrvidFileError::Kind>();
  };
  // The length is given because a view made from the pointer alone would end at the NUL. The line
  // with its LF is 18 bytes; the NUL, the second LF and the literal's own terminator make 21.
  EXPECT_EQ(kind_of(std::string_view("0B00:0001|p|A|TV|\n\0\n", 21)),
            SrvidFileError::Kind::not_text);
  std::string large(kMaxSrvidFileBytes, '#');
  // A file of exactly the limit is accepted, and the single byte added next tips it over.
  EXPECT_EQ(kind_of(large), std::nullopt);
  large += '\n';
  EXPECT_EQ(kind_of(large), SrvidFileError::Kind::too_large);
}

// --- Merges of generated files, held to what Oscam's lookup shows ---

// Oscam's reading of a service-ID file, as its lookup sees it.
struct OscamEntry {
  // A SID that cannot be read is stored as FFFF, so it shares its lookups with a real FFFF.
  unsigned sid = 0;
  // In the order of the line, and a CAID may occur more than once. An empty PROVID list marks a
  // plain CAID.
  std::vector<std::pair<unsigned, std::vector<unsigned>>> caids;  // CAID, PROVIDs
  std::string fields;  // the text fields, each followed by '|'
};

// Reads 1 to 6 hex digits; anything else is -1, kept to `mask`.
unsigned oscam_number(std::string_view text, unsigned mask) {
  if (text.empty() || text.size() > 6) return mask;
  unsigned value = 0;
  for (const char c : text) {
    // Both halves of the table hold 16 characters, so the remainder gives the value in either
    // case: 'A' is found at 26 and 26 % 16 is 10.
    const std::size_t digit = std::string_view("0123456789abcdef0123456789ABCDEF").find(c);
    if (digit == std::string_view::npos) return mask;
    value = value * 16 + static_cast<unsigned>(digit % 16);
  }
  // Digits above the mask are dropped, not refused: 12345 under FFFF becomes 2345.
  return value & mask;
}

// Splits without dropping empty parts: "a,,b" gives three, a separator at the end gives an empty
// last part, and empty text gives one empty part. Callers can therefore use the first part
// unchecked. The parts are views, so the text must outlive them.
std::vector<std::string_view> parted(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t begin = 0;
  for (std::size_t at; (at = text.find(separator, begin)) != std::string_view::npos;) {
    parts.push_back(text.substr(begin, at - begin));
    begin = at + 1;
  }
  parts.push_back(text.substr(begin));
  return parts;
}

// Reads a file by this test's own rules, without help from the merge code, so that an error in the
// merge's parser cannot hide itself. Numbers that cannot be read do not drop a line; they become
// the mask value.
std::vector<OscamEntry> oscam_reads(std::string_view file, SrvidFormat format) {
  std::vector<OscamEntry> entries;
  for (std::string_view line : parted(file, '\n')) {
    const std::size_t first = line.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) continue;
    // Trimming also takes the CR of a CR LF line end, so both kinds of file give the same entries.
    // It comes before the length test: a line counts as too short by its trimmed size.
    line = line.substr(first, line.find_last_not_of(" \t\r\n") + 1 - first);
    if (line.size() < 6 || line[0] == '#') continue;
    const std::size_t bar = line.find('|');
    if (bar == std::string_view::npos || line.substr(0, bar).find(':') == std::string_view::npos) {
      continue;
    }
    const std::vector<std::string_view> head = parted(line.substr(0, bar), ':');
    // Only the first colon divides the head. A further one stays in the rest, so in srvid the head
    // 0B00:0001: has the SID text "0001:", which is no number and reads as FFFF.
    const std::string_view head_rest = line.substr(head[0].size() + 1, bar - head[0].size() - 1);
    const std::string_view caids = format == kSrvid ? head[0] : head_rest;
    const std::string_view sid = format == kSrvid ? head_rest : head[0];
    std::vector<std::string_view> fields = parted(line.substr(bar + 1), '|');
    std::string joined;
    // Four fields are always written out, missing ones as empty, so lines that differ only in a
    // missing last separator compare equal: p|A|TV and p|A|TV| both become p|A|TV||.
    for (std::size_t i = 0; i < 4; ++i) {
      std::string field;
      if (i < 3 && i < fields.size()) field = fields[i];
      // The fourth field takes the rest of the line.
      for (std::size_t j = 3; i == 3 && j < fields.size(); ++j) {
        field += (j > 3 ? "|" : "") + std::string(fields[j]);
      }
      // The name is field 1 in srvid and field 0 in srvid2. The marker cannot be mistaken for real
      // fields, since those end in '|', and once it is set no later field is added to it.
      if (i == (format == kSrvid ? 1u : 0u) && field.empty()) joined = "unnamed";
      if (joined != "unnamed") joined += field + "|";
    }
    if (joined == "unnamed") continue;
    OscamEntry entry{oscam_number(sid, 0xFFFF), {}, joined};
    for (const std::string_view item : parted(caids, ',')) {
      const std::vector<std::string_view> numbers = parted(item, '@');
      std::vector<unsigned> provids;
      for (std::size_t i = 1; i < numbers.size(); ++i) {
        provids.push_back(oscam_number(numbers[i], 0xFFFFFF));
      }
      entry.caids.emplace_back(oscam_number(numbers[0], 0xFFFF), provids);
    }
    entries.push_back(entry);
  }
  return entries;
}

// Without a PROVID, any item of the CAID will do. PROVID 0 is held by a plain CAID as well as by
// one that lists 0. A plain CAID does not hold other PROVIDs here; lookup falls back to it in a
// later step.
bool holds(const OscamEntry& entry, unsigned caid, std::optional<unsigned> provid) {
  for (const auto& [c, provids] : entry.caids) {
    if (c != caid) continue;
    if (!provid) return true;
    if (*provid == 0 && provids.empty()) return true;
    if (std::find(provids.begin(), provids.end(), *provid) != provids.end()) return true;
  }
  return false;
}

// Returns the text fields Oscam shows for the service, or nothing.
std::optional<std::string> lookup(const std::vector<OscamEntry>& entries, unsigned caid,
                                  unsigned provid, unsigned sid) {
  if (sid == 0) return std::nullopt;
  std::vector<const OscamEntry*> found;
  for (const OscamEntry& entry : entries) {
    if (entry.sid == sid && holds(entry, caid, std::nullopt)) found.push_back(&entry);
  }
  // An exact match wins, and among several the first in the file.
  for (const OscamEntry* entry : found) {
    if (holds(*entry, caid, provid)) return entry->fields;
  }
  if (provid == 0) {
    // With no exact match for PROVID 0, the last entry of the pair answers, whatever PROVIDs it
    // lists. This is why the place of a merged line matters: with @032940 first and @032830 after
    // it, PROVID 0 shows the second.
    if (!found.empty()) return found.back()->fields;
    return std::nullopt;
  }
  // An unlisted PROVID falls back to entries that hold PROVID 0, now from the end. With two plain
  // lines of a pair, PROVID 0 thus shows the first and PROVID 032830 the last.
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    if (holds(**it, caid, 0u)) return (*it)->fields;
  }
  return std::nullopt;
}

// Returns a number below `n`.
unsigned roll(std::mt19937& random, std::size_t n) { return static_cast<unsigned>(random() % n); }

// Draws from very short lists so that old and new lines often meet on the same pair, also in
// different spellings such as 0B00 and 0b00, or 0001 and 1. With `only_entries` set it leaves out
// the odd lines, but the name can still be empty.
std::string random_line(std::mt19937& random, SrvidFormat format, bool only_entries) {
  const auto pick = [&](const auto& list) { return list[roll(random, std::size(list))]; };
  const auto chance = [&](unsigned percent) { return roll(random, 100) < percent; };
  static const char* const kOddLines[] = {"# 0B00:0001|p|Note|TV|",
                                          "",
                                          "  ",
                                          "1:2|a",
                                          "0B00:0001 no bar",
                                          "0B00|p|no colon",
                                          "0B0G:0001|p|Bad|TV|",
                                          "0B00:0001:|p|Colon|TV|"};
  if (!only_entries && chance(20)) return pick(kOddLines);
  static const char* const kCaids[] = {"0B00", "0b00", "0B01", "1830", "00500"};
  static const char* const kSids[] = {"0001", "1", "0002", "00FF", "ff", "0000"};
  static const char* const kProvids[] = {"0", "032830", "32940", "000000"};
  static const char* const kNames[] = {"A", "B", "Caf\xE9", ""};
  std::string caids;
  // Three lines in four have one CAID; the others have two or three, possibly the same one twice.
  const unsigned items = 1 + (chance(25) ? 1 + roll(random, 2) : 0);
  for (unsigned i = 0; i < items; ++i) {
    if (i > 0) caids += ',';
    caids += pick(kCaids);
    for (unsigned p = chance(25) ? 1 + roll(random, 2) : 0; p > 0; --p) {
      caids += std::string("@") + pick(kProvids);
    }
  }
  const std::string sid = pick(kSids);
  const std::string name = only_entries && chance(90) ? "A" : pick(kNames);
  const std::string type = chance(50) ? "TV" : "Radio";
  std::string line =
      (chance(10) ? " " : "") + (format == kSrvid ? caids + ":" + sid : sid + ":" + caids);
  if (format == kSrvid) {
    // Some old srvid lines take the shape of those Oscam writes itself, with an empty provider and
    // no separator at the end.
    line +=
        (!only_entries && chance(10)) ? "||" + name + "|" + type : "|p|" + name + "|" + type + "|";
  } else {
    line += "|" + name + "|" + type + "||p";
  }
  return line;
}

struct Generated {
  std::string old_file, new_lines;
};

// The old file may be empty, and it keeps one kind of line end throughout, sometimes missing after
// the last line. The new lines choose LF or CR LF one by one.
Generated generate(std::mt19937& random, SrvidFormat format) {
  Generated g;
  const std::string end = roll(random, 4) == 0 ? "\r\n" : "\n";
  const unsigned old_lines = roll(random, 12);
  std::vector<std::string> old;
  for (unsigned i = 0; i < old_lines; ++i) old.push_back(random_line(random, format, false));
  for (unsigned i = 0; i < old_lines; ++i) {
    g.old_file += old[i];
    if (i + 1 < old_lines || roll(random, 5) != 0) g.old_file += end;
  }
  for (unsigned i = roll(random, 7); i > 0; --i) {
    // Some new lines copy old ones, or change only their name.
    std::string line = random_line(random, format, true);
    if (!old.empty() && roll(random, 3) == 0) {
      line = old[roll(random, old.size())];
      // The x lands in the last field: 0B00:0001|p|A|TV| becomes 0B00:0001|p|A|TV|x, which is the
      // same pair with other text.
      if (roll(random, 2) == 0) line += "x";
      std::string probe = line;
      // A copied old line may be a comment or another odd line, which the merge refuses as a new
      // line. A trial merge finds these and a fresh line takes their place; otherwise the
      // exception would end the generated test.
      try {
        merge_srvid("", probe, format);
      } catch (const SrvidLineError&) {
        line = random_line(random, format, true);
      }
    }
    g.new_lines += line + (roll(random, 2) ? "\n" : "\r\n");
  }
  return g;
}

// Returns what the merge must show for one lookup, as the rules of the merge say.
std::optional<std::string> expected_lookup(const std::vector<OscamEntry>& old,
                                           const std::vector<OscamEntry>& fresh, bool prune,
                                           unsigned caid, unsigned provid, unsigned sid) {
  // Collects the new entries of this CAID and SID, whatever their PROVIDs. If there are none, the
  // old answer stands, unless pruning is on and the new lines hold the CAID for some other SID.
  std::vector<const OscamEntry*> group;
  bool caid_is_new = false;
  for (const OscamEntry& entry : fresh) {
    if (holds(entry, caid, std::nullopt)) caid_is_new = true;
    if (entry.sid == sid && holds(entry, caid, std::nullopt)) group.push_back(&entry);
  }
  if (group.empty()) {
    if (prune && caid_is_new) return std::nullopt;
    return lookup(old, caid, provid, sid);
  }
  const auto any_in = [&](const std::vector<OscamEntry>& entries, std::optional<unsigned> p) {
    return std::any_of(entries.begin(), entries.end(), [&](const OscamEntry& entry) {
      return entry.sid == sid && holds(entry, caid, p);
    });
  };
  const bool new_plain = std::any_of(
      group.begin(), group.end(), [&](const OscamEntry* entry) { return holds(*entry, caid, 0u); });
  // A plain new line answers every PROVID; one with PROVIDs answers those it lists, and
  // PROVID 0 unless an old line answers it first.
  if (new_plain || std::any_of(group.begin(), group.end(), [&](const OscamEntry* entry) {
        return provid != 0 && holds(*entry, caid, provid);
      })) {
    return lookup(fresh, caid, provid, sid);
  }
  // Say the old file has a plain 0500:0001 and the new line is 0500@032830:0001. PROVID 032830 was
  // answered above by the new line, while PROVID 0 and 032940 get the old answer below. Had the
  // old line been 0500@032940 only, no old entry would hold PROVID 0 and the new line would answer
  // it here.
  if (provid == 0 && !any_in(old, 0u)) return lookup(fresh, caid, provid, sid);
  return lookup(old, caid, provid, sid);
}

// Returns true when `part` is `whole` with some lines left out; a line of `part` may gain the
// CR of a CR LF line end (the last line of a file, when a line is appended after it).
bool is_subsequence(const std::vector<std::string_view>& part,
                    const std::vector<std::string_view>& whole) {
  // Taking the earliest match for each line is enough, because it leaves the most lines for the
  // rest of `part`.
  std::size_t i = 0;
  for (const std::string_view line : whole) {
    if (i < part.size() &&
        (line == part[i] || (line.ends_with('\r') && line.substr(0, line.size() - 1) == part[i]))) {
      ++i;
    }
  }
  return i == part.size();
}

TEST(srvid_merge, generated_merges_keep_every_lookup_oscam_makes) {
  // The seed is fixed, so a failure comes back on the next run.
  std::mt19937 random(20260214);
  // The loop stops after the first failing case, so its files are not buried under later ones.
  // Remainders by 2 and 3 bring both formats together with and without pruning in every six
  // rounds.
  for (int iteration = 0; iteration < 4000 && !::testing::Test::HasFailure(); ++iteration) {
    const SrvidFormat format = iteration % 2 ? kSrvid2 : kSrvid;
    const bool prune = iteration % 3 == 0;
    const Generated g = generate(random, format);
    SCOPED_TRACE("old file:\n" + g.old_file + "\nnew lines:\n" + g.new_lines +
                 (prune ? "\npruned" : ""));
    const MergeResult result = merge_srvid(g.old_file, g.new_lines, format, {prune});
    SCOPED_TRACE("result:\n" + result.bytes);

    const std::vector<OscamEntry> old = oscam_reads(g.old_file, format);
    const std::vector<OscamEntry> fresh = oscam_reads(g.new_lines, format);
    const std::vector<OscamEntry> merged = oscam_reads(result.bytes, format);
    // CAID 0777 and PROVID 777777 are in none of the generator's lists, so lookups that should
    // find nothing, or only a plain line, are tried too.
    std::set<unsigned> caids = {0x0777}, provids = {0, 0x777777}, sids;
    for (const auto* entries : {&old, &fresh}) {
      for (const OscamEntry& entry : *entries) {
        sids.insert(entry.sid);
        for (const auto& [caid, listed] : entry.caids) {
          caids.insert(caid);
          provids.insert(listed.begin(), listed.end());
        }
      }
    }
    for (const unsigned caid : caids) {
      for (const unsigned provid : provids) {
        for (const unsigned sid : sids) {
          EXPECT_EQ(lookup(merged, caid, provid, sid),
                    expected_lookup(old, fresh, prune, caid, provid, sid))
              << std::hex << "CAID " << caid << " PROVID " << provid << " SID " << sid;
        }
      }
    }

    // Lines that are no entries, and entries of CAIDs the new lines do not hold, stay as
    // they are and in their order.
    std::vector<std::string_view> untouched;
    // `untouched` keeps views into this copy until the comparison below.
    const std::string old_copy = g.old_file;
    for (const std::string_view line : parted(old_copy, '\n')) {
      // A single line gives one entry or none, so looking at read[0] is enough.
      const std::vector<OscamEntry> read = oscam_reads(line, format);
      const bool other_caids =
          !read.empty() &&
          std::none_of(read[0].caids.begin(), read[0].caids.end(), [&](auto& item) {
            return std::any_of(fresh.begin(), fresh.end(), [&](const OscamEntry& entry) {
              return holds(entry, item.first, std::nullopt);
            });
          });
      // The empty part after the last line end is left out along with empty lines. When pruning,
      // only lines that are no entries are held to this check.
      if (!line.empty() && (read.empty() || (other_caids && !prune))) untouched.push_back(line);
    }
    const std::vector<std::string_view> result_lines = parted(result.bytes, '\n');
    EXPECT_TRUE(is_subsequence(untouched, result_lines));
  }
}

}  // namespace
}  // namespace varrowby
