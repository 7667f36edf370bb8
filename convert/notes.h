// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What a user should hear of the lines a run made: a page of another design, and lines
// that Oscam reads otherwise than written. The converter and the window tell the same
// notes, each in its own words.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/pipeline.h"
#include "lines/compose.h"
#include "lines/oscam_limits.h"
#include "page/channel_page.h"

namespace varrowby {

enum class NoteKind {
  another_design,  // lines: rows that gave a channel, of: the tables' rows after their first two
  oscam_limit,     // limit: which; lines: how many pass it; first_line: the first of them
  many_lines,      // lines: the run's lines, over kOscamManyLines
};

struct Note {
  NoteKind kind;
  std::uint64_t lines = 0;
  std::uint64_t of = 0;
  std::uint64_t first_line = 0;  // counted from 1 over the whole run
  OscamLimit limit = OscamLimit::long_texts;
};

// Takes the notes of a run's pages, one page at a time. Oscam's limits are noted only for
// lines of an Oscam form (srvid or srvid2).
class NoteTaker {
 public:
  NoteTaker(std::string_view caid, const Slots& slots);
  NoteTaker(NoteTaker&&) = default;
  NoteTaker& operator=(NoteTaker&&) = default;

  // Returns the options that count the next page's lines against Oscam's limits; this
  // object must outlive that page's conversion.
  PageOptions next_page();
  // Takes what the page made; returns its notes, in the order they are told.
  std::vector<Note> end_page(const ConvertedPage& page);
  // Returns the notes of the whole run so far.
  std::vector<Note> end_run() const;
  // The lines of every page so far.
  std::uint64_t lines() const { return lines_; }

 private:
  std::string caid_;
  bool oscam_form_;
  std::optional<OscamLimitCount> limits_;
  std::uint64_t lines_ = 0;
};

}  // namespace varrowby
