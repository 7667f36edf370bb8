// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The words of the window's status line, which says what the last action made.

#include <QString>
#include <cstdint>
#include <vector>

#include "convert/notes.h"
#include "lines/srvid_merge.h"

namespace varrowby {

// Returns what the window says of `note`.
QString note_text(const Note& note);

// Returns the status after Generate made `lines` lines of `tables` channel tables, with
// `notes` after them.
QString generated_status(std::uint64_t lines, std::uint64_t tables, const std::vector<Note>& notes);

// Returns the status after `lines` lines were written to the file at `path` (as shown).
QString saved_status(const QString& path, std::uint64_t lines);

// Returns the counts of an update, as the window says them.
QString update_counts(const MergeReport& report);

// Returns how many lines `text`, the output area's text, holds: each line break ends one,
// and text after the last makes one more.
std::uint64_t line_count(const QString& text);

}  // namespace varrowby
