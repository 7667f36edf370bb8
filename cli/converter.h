// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lines/compose.h"

namespace varrowby {

// What a command line asks of the converter.
struct ConverterOptions {
  std::string caid = "0B00";
  SymbolTexts symbols;
  Slots slots;                        // set from the default layout by parse_arguments
  std::optional<std::string> output;  // "-": standard output
  std::vector<std::string> pages;     // "-": standard input
  bool quiet = false;                 // no warnings
  bool output_limit = true;           // refuse a page whose lines pass the output limit
  bool help = false;
  bool version = false;
};

// Returns the options of `args` (the arguments after the program name), or throws
// std::invalid_argument whose what() is a one-line description of the problem.
ConverterOptions parse_arguments(const std::vector<std::string>& args);

// Returns the usage text shown by --help.
std::string usage_text();

// Runs the converter on `args` and returns the exit code: 0 on success, 1 when a page or
// the output fails or memory runs out, 2 for a usage error. Messages go to standard error.
int run_converter(const std::vector<std::string>& args);

}  // namespace varrowby
