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
  // From the first backslash on, the bytes move down over the dropped
  // ones. Values with escapes often hold many (one in five bytes reserved in
  // the bench's values): each step finds the next backslash among sixteen
  // bytes at once, moves the plain bytes before it and takes the byte after
  // it literally, where a search and a move through the library per escape
  // cost four times as much. A plain block moves whole.
  std::size_t from = first, to = first;
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
  const __m128i backslash = _mm_set1_epi8('\\');
  while (from + 16 <= size) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, backslash)));
    if (mask == 0) {
      // Every byte of the block is read, so writing it lower overwrites
      // nothing still to come.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(data + to), block);
      from += 16;
      to += 16;
      continue;
    }
    const std::size_t plain = static_cast<std::size_t>(__builtin_ctz(mask));
    for (std::size_t i = 0; i < plain; ++i) data[to + i] = data[from + i];
    to += plain;
    from += plain;
    // data[from] is a backslash: the byte after it, if there is one, is kept.
    if (from + 1 < size) data[to++] = data[from + 1];
    from += 2;
  }
#endif
  while (from + 1 < size) {
    // A backslash is stepped over and the byte after it kept, whatever it
    // is; any other byte is kept. Without a branch on which.
    from += data[from] == '\\' ? 1 : 0;
    data[to++] = data[from++];
  }
  // The last byte, when no backslash before it took it: kept unless it is
  // a lone backslash, which is dropped.
  if (from < size && data[from] != '\\') data[to++] = data[from];
  value.resize(to);
}

std::string Unescape(std::string_view value) {
  std::string result(value);
  UnescapeInPlace(result);
  return result;
}

}  // namespace quorxml::core
