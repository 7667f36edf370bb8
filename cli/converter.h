// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>
#include <vector>

#include "cli/options.h"

namespace varrowby {

// Runs the converter on `args` and returns the exit code.
// The code is 0 on success, 1 when a page or the output fails or memory runs out, and 2 for
// a usage error. Messages go to standard error.
int run_converter(const std::vector<std::string>& args);

// Reports the failure being handled and returns its exit code; call it from a catch block.
// For failures before the converter runs, such as prepare_process's.
int report_start_failure() noexcept;

}  // namespace varrowby
