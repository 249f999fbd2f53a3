#ifndef QUORXML_CORE_ESCAPE_H_
#define QUORXML_CORE_ESCAPE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/reserved.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorxml::core {

inline constexpr std::size_t kNotFound = std::string_view::npos;

namespace escape_detail {

template <std::size_t kWidth>
inline void CopyEnds(char* at, const char* data, std::size_t size) {
  char head[kWidth], tail[kWidth];
  std::memcpy(head, data, kWidth);
  std::memcpy(tail, data + size - kWidth, kWidth);
  std::memcpy(at, head, kWidth);
  std::memcpy(at + size - kWidth, tail, kWidth);
}

}  // namespace escape_detail

// Copies `size` bytes to `at` and returns their end. Names, keys and most
// values are short, and a call to memcpy costs more than the copy there: up
// to 32 bytes are moved inline, as two overlapping words of the largest
// width that fits, never past either end.
inline char* CopyTo(char* at, const char* data, std::size_t size) {
  if (size >= 8) {
    if (size > 32) {
      std::memcpy(at, data, size);
    } else if (size > 16) {
      escape_detail::CopyEnds<16>(at, data, size);
    } else {
      escape_detail::CopyEnds<8>(at, data, size);
    }
  } else if (size >= 4) {
    escape_detail::CopyEnds<4>(at, data, size);
  } else if (size != 0) {
    // One to three bytes: the first, the middle and the last cover them.
    const char first = data[0], middle = data[size / 2], last = data[size - 1];
    at[0] = first;
    at[size / 2] = middle;
    at[size - 1] = last;
  }
  return at + size;
}

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
namespace escape_detail {

// The reserved characters among sixteen bytes, one bit each.
inline unsigned ReservedMask(__m128i block) {
  __m128i hits = _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'));
  hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8('/')));
  hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8('"')));
  hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8('<')));
  hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8('>')));
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}

template <class T>
inline T Load(const char* at) {
  T word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

}  // namespace escape_detail
#endif

// The position of the first reserved character in `data`, or `size`. Sixteen
// bytes at a time where SSE2 is there; a value shorter than that is read as
// two overlapping halves, never past its end.
inline std::size_t FirstReserved(const char* data, std::size_t size) {
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
  using escape_detail::Load;
  using escape_detail::ReservedMask;
  if (size >= 16) {
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
      const unsigned mask = ReservedMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)));
      if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    if (i == size) return size;
    // The last block ends at the end; its first bytes were found plain above.
    const std::size_t last = size - 16;
    const unsigned mask = ReservedMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + last)));
    return mask != 0 ? last + static_cast<std::size_t>(__builtin_ctz(mask)) : size;
  }
  if (size >= 4) {
    // The first and the last half, overlapping where the value is short:
    // bytes 0-7 of the block hold the first, bytes 8-15 the last.
    const std::size_t half = size >= 8 ? 8 : 4;
    const __m128i block =
        half == 8 ? _mm_set_epi64x(Load<long long>(data + size - 8), Load<long long>(data))
                  : _mm_set_epi32(0, Load<int>(data + size - 4), 0, Load<int>(data));
    const unsigned mask = ReservedMask(block);
    const unsigned first = mask & 0xffu;
    if (first != 0) return static_cast<std::size_t>(__builtin_ctz(first));
    if (mask == 0) return size;
    return size - half + static_cast<std::size_t>(__builtin_ctz(mask >> 8));
  }
#endif
  const CharSet& reserved = kReserved;
  std::size_t i = 0;
  while (i < size && !reserved.Contains(data[i])) ++i;
  return i;
}

// Writes `value` at `out` with a backslash before each reserved character and
// returns the end of what it wrote: at most 2 * value.size() bytes. The
// writer's hot path; AppendEscaped is the same on a string.
inline char* EscapeTo(char* out, std::string_view value) {
  const char* const data = value.data();
  const std::size_t size = value.size();
  // Most values hold no reserved character: they are copied whole, and the
  // rest up to their first.
  const std::size_t plain = FirstReserved(data, size);
  out = CopyTo(out, data, plain);
  const CharSet& reserved = kReserved;
  for (std::size_t i = plain; i < size; ++i) {
    // Branch-free: values with many reserved characters would otherwise
    // mispredict on every one of them.
    const char c = data[i];
    *out = '\\';
    out += reserved.Contains(c) ? 1 : 0;
    *out++ = c;
  }
  return out;
}

// Appends `value` to `out` with a backslash before each reserved character.
void AppendEscaped(std::string& out, std::string_view value);

// Drops every backslash and takes the character after it literally: \\ gives
// one backslash, \n the letter n. A lone backslash at the end is dropped.
void UnescapeInPlace(std::string& value);
std::string Unescape(std::string_view value);

// The forward pass of FindUnescapedIf below, for a `start` that no backslash
// escapes (the byte before it is not a backslash, or it is the first): the
// first position at or after `start` holding a byte that `match` accepts and
// that is not escaped, or kNotFound. `escapes` is set when a backslash was
// passed on the way. The reader calls it directly: each of its searches
// starts just after a delimiter it has matched.
//
// A backslash escapes the byte after it, whatever it is, so pairing
// backslashes from the left gives the same answer as counting each
// candidate's run backwards, in time linear in the text searched. `match`
// tests one byte; a matcher that can also test sixteen at once (AnyOf,
// below) lets the pass skip plain runs a block at a time.
template <class Match>
inline std::size_t FindUnescapedFrom(const char* data, std::size_t size, std::size_t i, const Match& match,
                                     bool& escapes) {
  if constexpr (Match::kBlocks) {
    // Nearly every name and value ends within sixteen bytes, with no
    // backslash before its end: one look at them finds it, without the
    // pass's loop. Sixteen plain bytes are passed; a backslash first, or
    // the end of the text near, goes the whole way.
    if (i + 16 <= size) {
      const unsigned mask = Match::StopMask(data + i);
      if (mask == 0) {
        i += 16;
      } else {
        const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
        if (data[at] != '\\') {
          escapes = false;
          return at;
        }
      }
    }
  }
  bool passed = false;
  for (;;) {
    if constexpr (Match::kBlocks) {
      i = match.SkipPlain(data, i, size);
    }
    if (i >= size) return kNotFound;
    const char c = data[i];
    if (match(c)) {
      escapes = passed;
      return i;
    }
    if (c == '\\') {
      passed = true;
      ++i;
    }
    ++i;
  }
}

// The first position at or after `start` holding a byte that `match` accepts
// and that is not escaped, that is, not preceded by an odd number of
// backslashes. A match at `start` itself is returned as it stands. kNotFound
// if there is none. If `escapes` is given, it is set when a backslash was
// passed on the way, before the position returned.
//
// Only a run of backslashes that ends just before `start` has to be counted
// back, once; the rest is the forward pass.
template <class Match>
std::size_t FindUnescapedIf(std::string_view text, std::size_t start, const Match& match,
                            bool* escapes = nullptr) {
  const std::size_t size = text.size();
  if (start >= size) return kNotFound;
  const char* const data = text.data();
  std::size_t i = start;
  std::size_t before = 0;
  while (before < start && data[start - 1 - before] == '\\') ++before;
  bool passed = false;
  if (before % 2 == 1) {
    // The byte at `start` is escaped: taken if it matches, and it escapes
    // nothing itself.
    if (match(data[i])) {
      if (escapes) *escapes = false;
      return i;
    }
    passed = data[i] == '\\';
    ++i;
  }
  bool later = false;
  const std::size_t found = FindUnescapedFrom(data, size, i, match, later);
  if (escapes) *escapes = passed || later;
  return found;
}

// Matches the bytes of a CharSet, one at a time.
struct InSet {
  static constexpr bool kBlocks = false;
  const CharSet& set;
  bool operator()(char c) const { return set.Contains(c); }
};

// Matches a few bytes fixed at compile time. SkipPlain moves past bytes that
// are neither one of them nor a backslash, sixteen at a time where SSE2 is
// there, and returns the first position that needs a look (or `size`).
template <char... Cs>
struct AnyOf {
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
  static constexpr bool kBlocks = true;
  // The bytes among the sixteen at `at` that are one of Cs or a backslash,
  // one bit each.
  static unsigned StopMask(const char* at) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i hits = _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'));
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8(Cs)))), ...);
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
  }
  static std::size_t SkipPlain(const char* data, std::size_t i, std::size_t size) {
    while (i + 16 <= size) {
      const unsigned mask = StopMask(data + i);
      if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
      i += 16;
    }
    while (i < size && !Stops(data[i])) ++i;
    return i;
  }
#else
  static constexpr bool kBlocks = false;
  static std::size_t SkipPlain(const char*, std::size_t i, std::size_t) { return i; }
#endif
  static bool Stops(char c) { return c == '\\' || ((c == Cs) || ...); }
  bool operator()(char c) const { return ((c == Cs) || ...); }
};

// Whether the build has PlainAttributeAt's look (SSE2): without it, the
// function always answers false.
inline constexpr bool kPlainAttributeLook =
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
    true;
#else
    false;
#endif

// An attribute whose name starts at `at`, found in one look at the 32 bytes
// from there: the position of its '=' and of the '"' that closes its value,
// where both lie among those bytes, a '"' follows the '=' and no backslash
// comes before the closing quote (so that the name and the value hold no
// escape, and the two searches FindUnescapedFrom would make find the same).
// False otherwise, and those searches take it from the start.
//
// Searched one after the other, the name and the value are two links of the
// chain that runs through a tag, each search starting where the one before
// it stopped: a load, a compare, a mask and a count each. Here both hang on
// one load, and the second is a shift and a count of bits.
inline bool PlainAttributeAt(const char* data, std::size_t size, std::size_t at, std::size_t& equals,
                             std::size_t& end) {
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
  if (at > size || size - at < 32) return false;
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 16));
  const auto bits = [&](char c) {
    const __m128i wanted = _mm_set1_epi8(c);
    const auto l = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, wanted)));
    const auto h = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, wanted)));
    return std::uint64_t{l} | std::uint64_t{h} << 16;
  };
  const std::uint64_t equals_bits = bits('='), quotes = bits('"'), backslashes = bits('\\');
  if (equals_bits == 0) return false;
  const auto e = static_cast<unsigned>(__builtin_ctzll(equals_bits));
  // e + 2 is at most 33: the shifts stay within the word.
  if (((quotes >> (e + 1)) & 1) == 0) return false;
  const std::uint64_t closing = quotes >> (e + 2);
  if (closing == 0) return false;
  const unsigned g = e + 2 + static_cast<unsigned>(__builtin_ctzll(closing));
  if ((backslashes & ((std::uint64_t{1} << g) - 1)) != 0) return false;
  equals = at + e;
  end = at + g;
  return true;
#else
  (void)data;
  (void)size;
  (void)at;
  (void)equals;
  (void)end;
  return false;
#endif
}

inline std::size_t FindUnescaped(std::string_view text, const CharSet& set, std::size_t start) {
  return FindUnescapedIf(text, start, InSet{set});
}

}  // namespace quorxml::core

#endif  // QUORXML_CORE_ESCAPE_H_
