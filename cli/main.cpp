// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "cli/converter.h"
#include "files/cleanup.h"

#ifdef _WIN32
// Takes the UTF-16 command line, which holds any file name, and passes it on as UTF-8.
int wmain(int argc, wchar_t** argv) try {
  varrowby::prepare_process("varrowby-cli: out of memory\n");
  ::SetConsoleOutputCP(CP_UTF8);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    // With length -1 the count includes the terminating null: "ab" gives 3, so the string gets 2
    // bytes. An empty argument gives 1 and a failed conversion 0, and both leave the string empty.
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(static_cast<std::size_t>(bytes > 0 ? bytes - 1 : 0), '\0');
    // The second call writes bytes + 0 characters in total, its last one a null that lands on the
    // string's own terminator.
    if (bytes > 1) {
      ::WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, arg.data(), bytes, nullptr, nullptr);
    }
    // Empty arguments are passed on too, so an option's value keeps its place after its name.
    args.push_back(std::move(arg));
  }
  return varrowby::run_converter(args);
} catch (...) {
  return varrowby::report_start_failure();
}
#else
int main(int argc, char** argv) try {
  varrowby::prepare_process("varrowby-cli: out of memory\n");
  // With an argc of 0 there is no program name to skip, and both ends of the range are then argv.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return varrowby::run_converter(args);
} catch (...) {
  return varrowby::report_start_failure();
}
#endif
