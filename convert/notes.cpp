// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "convert/notes.h"

#include "lines/layouts.h"

namespace varrowby {

NoteTaker::NoteTaker(std::string_view caid, const Slots& slots)
    : caid_(caid), oscam_form_(srvid_format(slots).has_value()) {}

PageOptions NoteTaker::next_page() {
  limits_.emplace(caid_);
  PageOptions options;
  if (oscam_form_) options.oscam_limits = &*limits_;
  options.lines_before = lines_;
  return options;
}

std::vector<Note> NoteTaker::end_page(const ConvertedPage& page) {
  lines_ += page.stats.channels;
  std::vector<Note> notes;
  if (is_of_another_design(page.stats)) {
    notes.push_back({NoteKind::another_design, page.stats.channels, page.stats.table_rows});
  }
  if (limits_) {
    for (std::size_t i = 0; i < kOscamLimitCount; ++i) {
      const auto limit = static_cast<OscamLimit>(i);
      const OscamLimitCount::Passed& passed = limits_->passed(limit);
      if (passed.lines != 0) {
        notes.push_back({NoteKind::oscam_limit, passed.lines, 0, passed.first_line, limit});
      }
    }
    limits_.reset();
  }
  return notes;
}

std::vector<Note> NoteTaker::end_run() const {
  if (!oscam_form_ || lines_ <= kOscamManyLines) return {};
  return {{NoteKind::many_lines, lines_}};
}

}  // namespace varrowby
