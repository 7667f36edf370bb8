#pragma once

namespace varrowby {

// The program's version, from the project's version in CMakeLists.txt.
inline constexpr const char* kVersion = VARROWBY_VERSION;

}  // namespace varrowby
