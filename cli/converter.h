// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>
#include <vector>

#include "cli/options.h"

namespace varrowby {

// Runs the converter on `args` and returns the exit code: 0 on success, 1 when a page or
// the output fails or memory runs out, 2 for a usage error. Messages go to standard error.
int run_converter(const std::vector<std::string>& args);

}  // namespace varrowby
