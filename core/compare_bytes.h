#ifndef QUORXML_CORE_COMPARE_BYTES_H_
#define QUORXML_CORE_COMPARE_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorxml::core {

namespace compare_detail {

template <class Word>
inline Word LoadWord(const unsigned char* at) noexcept {
  Word word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// A word's bytes as a number whose order is the order of the bytes, first
// byte most significant.
template <class Word>
inline Word InOrder(Word word) noexcept {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return word;
#else
  if constexpr (sizeof(Word) == 8) {
    return __builtin_bswap64(word);
  } else if constexpr (sizeof(Word) == 4) {
    return __builtin_bswap32(word);
  } else {
    static_assert(sizeof(Word) == 2, "a word of two, four or eight bytes");
    return __builtin_bswap16(word);
  }
#endif
}

// The first `size` bytes (a word's to two words') at each side as one number
// in byte order: the first word and the last, which overlap below two words.
// Where the first words differ, they decide; where they agree, the last word
// holds every byte after them.
template <class Word>
inline std::uint64_t Ends(const unsigned char* at, std::size_t size) noexcept {
  constexpr int kBits = 8 * sizeof(Word);
  return (std::uint64_t{InOrder(LoadWord<Word>(at))} << kBits) | InOrder(LoadWord<Word>(at + size - sizeof(Word)));
}

inline int Sign(std::uint64_t a, std::uint64_t b) noexcept { return a == b ? 0 : a < b ? -1 : 1; }

}  // namespace compare_detail

// memcmp: the sign of the first difference between the `size` bytes at `a`
// and at `b`, as unsigned bytes, or 0.
//
// Table keys are short, and the tables compare a key just after it was
// copied into its node. On processors with AVX-512, glibc's memcmp reads a
// key shorter than 32 bytes with one masked 32-byte load; on the bench's
// machine (AMD Zen 5) that load waited for the key's stores to reach the
// cache, at every hinted insertion: a tenth of a parse of fixed-width
// records. Plain loads of one to eight bytes, at the first and the last
// position as the copy stored them, take their bytes from those stores.
inline int CompareBytes(const void* a, const void* b, std::size_t size) noexcept {
  using namespace compare_detail;
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  if (size >= 8) {
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
      const std::uint64_t u = LoadWord<std::uint64_t>(x + at);
      const std::uint64_t v = LoadWord<std::uint64_t>(y + at);
      if (u != v) return Sign(InOrder(u), InOrder(v));
    }
    if (at == size) return 0;
    // The bytes left, and some already equal before them, in one last word.
    return Sign(InOrder(LoadWord<std::uint64_t>(x + size - 8)), InOrder(LoadWord<std::uint64_t>(y + size - 8)));
  }
  if (size >= 4) return Sign(Ends<std::uint32_t>(x, size), Ends<std::uint32_t>(y, size));
  if (size >= 2) return Sign(Ends<std::uint16_t>(x, size), Ends<std::uint16_t>(y, size));
  return size == 0 ? 0 : Sign(x[0], y[0]);
}

// The first 16 bytes of a string, or all of a shorter one, as two words
// that equal those of another string of the same size exactly when the two
// agree in those bytes: the first word and the last, overlapping, of the
// widest size that fits, as CopyTo (escape.h) copies them. An open element
// keeps its name's this way, beside it: the end tag that closes a deep nest
// is checked against the name of a start tag that may lie megabytes back in
// the text, out of the caches, and a name of 16 bytes or fewer is then
// checked with no read of it at all.
struct Head {
  std::uint64_t first, last;
};
inline constexpr std::size_t kHeadBytes = 16;

inline Head HeadOf(const void* a, std::size_t size) noexcept {
  using namespace compare_detail;
  const auto* x = static_cast<const unsigned char*>(a);
  if (size >= 8) {
    const std::size_t end = size < kHeadBytes ? size : kHeadBytes;
    return Head{LoadWord<std::uint64_t>(x), LoadWord<std::uint64_t>(x + end - 8)};
  }
  if (size >= 4) return Head{LoadWord<std::uint32_t>(x), LoadWord<std::uint32_t>(x + size - 4)};
  if (size == 0) return Head{0, 0};
  return Head{x[0], std::uint64_t{x[size / 2]} << 8 | std::uint64_t{x[size - 1]} << 16};
}

inline bool SameHead(const Head& a, const Head& b) noexcept {
  return ((a.first ^ b.first) | (a.last ^ b.last)) == 0;
}

// Whether the `size` bytes at `a` and at `b` are the same: CompareBytes(a,
// b, size) == 0 without the order, up to 16 bytes as their heads.
inline bool SameBytes(const void* a, const void* b, std::size_t size) noexcept {
  if (size > kHeadBytes) return CompareBytes(a, b, size) == 0;
  return SameHead(HeadOf(a, size), HeadOf(b, size));
}

// Whether the `size` bytes at `a` are those of the string `b` of the same
// size, whose head is `head`: beyond the head, `b` itself is read.
inline bool SameAsHeld(const void* a, const Head& head, const void* b, std::size_t size) noexcept {
  return SameHead(HeadOf(a, size), head) &&
         (size <= kHeadBytes || SameBytes(static_cast<const unsigned char*>(a) + kHeadBytes,
                                          static_cast<const unsigned char*>(b) + kHeadBytes, size - kHeadBytes));
}

}  // namespace quorxml::core

#endif  // QUORXML_CORE_COMPARE_BYTES_H_
