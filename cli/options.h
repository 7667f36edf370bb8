// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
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
  std::optional<std::string> update;  // the oscam.srvid or oscam.srvid2 to merge the lines into
  bool prune = false;                 // --update removes the pairs the pages no longer hold
  bool dry_run = false;               // --update shows its changes and writes nothing
  bool help = false;
  bool version = false;
};

// A command line the converter cannot take; what() describes the problem in one line.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Returns the options of `args` (the arguments after the program name). Throws UsageError.
ConverterOptions parse_arguments(const std::vector<std::string>& args);

// Returns the usage text shown by --help.
std::string usage_text();

}  // namespace varrowby
