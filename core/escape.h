#ifndef QUORXML_CORE_ESCAPE_H_
#define QUORXML_CORE_ESCAPE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "core/reserved.h"

namespace quorxml::core {

inline constexpr std::size_t kNotFound = std::string_view::npos;

// Appends `value` to `out` with a backslash before each reserved character.
void AppendEscaped(std::string& out, std::string_view value);

// Drops every backslash and takes the character after it literally: \\ gives
// one backslash, \n the letter n.
std::string Unescape(std::string_view value);

// The first position at or after `start` holding one of `set` that is not
// escaped, that is, not preceded by an odd number of backslashes. A match at
// `start` itself is returned as it stands. kNotFound if there is none.
std::size_t FindUnescaped(std::string_view text, const CharSet& set, std::size_t start);
std::size_t FindUnescaped(std::string_view text, char c, std::size_t start);

}  // namespace quorxml::core

#endif  // QUORXML_CORE_ESCAPE_H_
