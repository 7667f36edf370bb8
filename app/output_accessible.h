// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace varrowby {

// Lets screen readers meet the output area's text as lines, each ending in a line break,
// also where several lines share a text block (see OutputArea): Qt's own text of a plain
// text edit hands on the line separators between them, which Windows' UI Automation does
// not take for the end of a line, and its paragraphs would be whole blocks. Once per
// process.
void install_output_accessibility();

}  // namespace varrowby
