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

// Returns the exit code of the failure being handled (call it from a catch block) that
// came before the converter ran, such as prepare_process's, after saying it.
int report_start_failure() noexcept;

}  // namespace varrowby
