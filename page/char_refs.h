#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace varrowby {

// Where a character reference stands; attribute values keep "&name" that is not closed by
// ';' when '=' or a letter or digit follows, as browsers do.
enum class RefContext { text, attribute };

// Decodes the character reference at the start of `in` (in[0] == '&'): appends its
// characters to `out` and returns how many bytes it took. Returns 0, appending nothing,
// when no reference starts there (the '&' is then plain text).
std::size_t decode_char_ref(std::string_view in, RefContext context, std::string& out);

// Appends `in` to `out` with every character reference decoded.
void decode_char_refs(std::string_view in, RefContext context, std::string& out);

}  // namespace varrowby
