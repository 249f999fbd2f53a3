#include "core/escape.h"

#include <cstring>

namespace quorxml::core {
namespace {

bool IsEscaped(std::string_view text, std::size_t pos) {
  std::size_t backslashes = 0;
  while (pos > backslashes && text[pos - 1 - backslashes] == '\\') ++backslashes;
  return backslashes % 2 == 1;
}

// The escape rule once, over any plain search. Each candidate's backslash run
// is counted once, so the whole search stays linear in the text it covers.
template <class PlainFind>
std::size_t FindUnescapedWith(std::string_view text, std::size_t start, PlainFind find) {
  for (std::size_t from = start;;) {
    std::size_t pos = find(from);
    if (pos == kNotFound || pos == start || !IsEscaped(text, pos)) return pos;
    from = pos + 1;
  }
}

}  // namespace

void AppendEscaped(std::string& out, std::string_view value) {
  const char* p = value.data();
  const char* end = p + value.size();
  const char* run = p;
  for (; p != end; ++p) {
    if (kReserved.Contains(*p)) {
      out.append(run, p);
      out.push_back('\\');
      out.push_back(*p);
      run = p + 1;
    }
  }
  out.append(run, end);
}

std::string Unescape(std::string_view value) {
  std::string result;
  result.reserve(value.size());
  std::size_t pos = 0;
  for (;;) {
    std::size_t slash = value.find('\\', pos);
    if (slash == kNotFound) break;
    result.append(value, pos, slash - pos);
    // The reader never passes a value ending in an unpaired backslash (it
    // would have escaped the closing quote), but a direct caller may: the
    // lone backslash is then dropped.
    if (slash + 1 < value.size()) result.push_back(value[slash + 1]);
    pos = slash + 2;
    if (pos >= value.size()) return result;
  }
  result.append(value, pos, kNotFound);
  return result;
}

std::size_t FindUnescaped(std::string_view text, const CharSet& set, std::size_t start) {
  return FindUnescapedWith(text, start, [&](std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i) {
      if (set.Contains(text[i])) return i;
    }
    return kNotFound;
  });
}

std::size_t FindUnescaped(std::string_view text, char c, std::size_t start) {
  return FindUnescapedWith(text, start, [&](std::size_t from) {
    if (from >= text.size()) return kNotFound;
    const void* hit = std::memchr(text.data() + from, c, text.size() - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : kNotFound;
  });
}

}  // namespace quorxml::core
