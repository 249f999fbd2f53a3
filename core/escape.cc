#include "core/escape.h"

#include <cstring>

namespace quorxml::core {

void AppendEscaped(std::string& out, std::string_view value) {
  const std::size_t at = out.size();
  out.resize(at + 2 * value.size());
  char* end = EscapeTo(&out[at], value);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

void UnescapeInPlace(std::string& value) {
  const std::size_t first = value.find('\\');
  if (first == std::string::npos) return;
  char* const data = &value[0];
  const std::size_t size = value.size();
  std::size_t from = first, to = first;
  while (from < size) {
    const char* slash = static_cast<const char*>(std::memchr(data + from, '\\', size - from));
    const std::size_t next = slash ? static_cast<std::size_t>(slash - data) : size;
    std::memmove(data + to, data + from, next - from);
    to += next - from;
    if (next == size) break;
    // The byte after the backslash is kept literally; a lone backslash at
    // the very end has none and is dropped.
    if (next + 1 < size) data[to++] = data[next + 1];
    from = next + 2;
  }
  value.resize(to);
}

std::string Unescape(std::string_view value) {
  std::string result(value);
  UnescapeInPlace(result);
  return result;
}

}  // namespace quorxml::core
