#include "page/page_file.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "page/page_error.h"

namespace varrowby {
namespace {

[[noreturn]] void fail_with_errno(int error) {
  const std::error_code code(error, std::generic_category());
  throw PageError(code, code.message());
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Returns true when some name in `path` ends with a space or a dot. Windows drops those
// when it resolves a path, so "page.html " would open "page.html"; such a name cannot be
// a file's own, so the path names no file.
[[maybe_unused]] bool has_name_that_windows_trims(const std::filesystem::path& path) {
  for (const auto& part : path) {
    const auto name = part.native();
    if (name.empty() || part == "." || part == "..") continue;
    if (name.back() == ' ' || name.back() == '.') return true;
  }
  return false;
}

std::FILE* open_for_reading(const std::filesystem::path& path) {
#ifdef _WIN32
  return _wfopen(path.c_str(), L"rb");
#else
  return std::fopen(path.c_str(), "rb");
#endif
}

}  // namespace

std::filesystem::path path_from_utf8(std::string_view utf8) {
  // Each byte becomes a char8_t by value: char8_t may not alias the bytes in place.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

PageBytes read_page_file(std::string_view path_text) {
  // A NUL would cut the path short in the system call and name another file.
  if (path_text.empty() || path_text.find('\0') != std::string_view::npos) {
    throw PageError(std::make_error_code(std::errc::no_such_file_or_directory), kPageNotFound);
  }
  const std::filesystem::path path = path_from_utf8(path_text);
  std::error_code ec;
#ifdef _WIN32
  const bool trimmed_name = has_name_that_windows_trims(path);
#else
  const bool trimmed_name = false;
#endif
  if (trimmed_name || !std::filesystem::is_regular_file(path, ec)) {
    throw PageError(std::make_error_code(std::errc::no_such_file_or_directory), kPageNotFound);
  }
  errno = 0;
  const std::unique_ptr<std::FILE, FileCloser> file(open_for_reading(path));
  if (!file) fail_with_errno(errno ? errno : EIO);

  // Read straight into the result; one byte more than the size tells that the file ended.
  const std::uintmax_t size_hint = std::filesystem::file_size(path, ec);
  if (!ec && size_hint > kMaxPageBytes) throw page_too_large();
  PageBytes bytes(!ec ? size_hint + 1 : 1 << 16);
  std::size_t length = 0;
  for (;;) {
    if (length == bytes.size()) {
      if (length > kMaxPageBytes) throw page_too_large();
      bytes.resize(length * 2);
    }
    const std::size_t want = bytes.size() - length;
    const std::size_t got = std::fread(bytes.data() + length, 1, want, file.get());
    length += got;
    if (got < want) break;
  }
  if (std::ferror(file.get())) fail_with_errno(errno ? errno : EIO);
  if (length > kMaxPageBytes) throw page_too_large();
  bytes.resize(length);
  return bytes;
}

}  // namespace varrowby
