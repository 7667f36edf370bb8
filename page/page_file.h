#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "page/large_vector.h"

namespace varrowby {

// Returns the file-system path named by the UTF-8 text `utf8`, unchanged (no trimming).
std::filesystem::path path_from_utf8(std::string_view utf8);

// Returns the bytes of the file at `path` (UTF-8 text, used exactly as given). Throws
// PageError with kPageNotFound when the path names no existing regular file (the empty
// text, a folder and a path with a NUL character included), with the operating system's
// description when the file cannot be opened or read, and page_too_large() when the file
// holds more than kMaxPageBytes.
PageBytes read_page_file(std::string_view path);

}  // namespace varrowby
