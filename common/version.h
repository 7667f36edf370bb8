// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Generated from version_number.h.in, in the build tree.
#include "common/version_number.h"

namespace varrowby {

// The program's version, from the project's version in CMakeLists.txt.
inline constexpr const char* kVersion = VARROWBY_VERSION;

// The lines that follow the name and version wherever a program shows its version, in
// the words GNU programs use.
inline constexpr const char* kLicenceNotice =
    "Copyright (C) 2026 The Varrowby developers\n"
    "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

}  // namespace varrowby
