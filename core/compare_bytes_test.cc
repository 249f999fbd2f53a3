// CompareBytes against memcmp's rule byte by byte: one difference at every
// position of every size from 0 to 40 (both sides of the one, two, four and
// eight bytes it reads at once), with bytes on both sides of 0x80, so that
// a signed comparison shows, and at every offset of a word. SameBytes and
// SameAsHeld (a head against its held string) with one byte differing at
// every position of every size up to past the head's 16 bytes.

#include "core/compare_bytes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace {

using quorxml::core::CompareBytes;
using quorxml::core::Head;
using quorxml::core::HeadOf;
using quorxml::core::SameAsHeld;
using quorxml::core::SameBytes;

// memcmp's rule, one byte at a time.
int Expected(const unsigned char* a, const unsigned char* b, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

int Sign(int value) { return (value > 0) - (value < 0); }

TEST(CompareBytes, OneDifferenceAtEveryPositionOfEverySize) {
  const std::vector<std::pair<unsigned char, unsigned char>> differences = {
      {0x00, 0x01}, {0x7f, 0x80}, {0x01, 0xff}, {'A', 'a'}, {0xfe, 0xff}};
  std::vector<unsigned char> a(64), b(64);
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::size_t size = 0; size <= 40; ++size) {
      for (std::size_t i = 0; i < size; ++i) a[offset + i] = b[offset + i] = static_cast<unsigned char>('a' + i % 26);
      unsigned char* x = a.data() + offset;
      unsigned char* y = b.data() + offset;
      ASSERT_EQ(CompareBytes(x, y, size), 0) << "size " << size << " offset " << offset;
      for (std::size_t at = 0; at < size; ++at) {
        for (const auto& [low, high] : differences) {
          const unsigned char kept = x[at];
          x[at] = low;
          y[at] = high;
          ASSERT_EQ(Sign(CompareBytes(x, y, size)), Expected(x, y, size)) << "size " << size << " at " << at;
          ASSERT_EQ(Sign(CompareBytes(y, x, size)), Expected(y, x, size)) << "size " << size << " at " << at;
          // A second, later difference the other way does not change it.
          if (at + 1 < size) {
            const unsigned char last = x[size - 1];
            x[size - 1] = 0xff;
            y[size - 1] = 0x00;
            ASSERT_EQ(Sign(CompareBytes(x, y, size)), -1) << "size " << size << " at " << at;
            x[size - 1] = y[size - 1] = last;
          }
          x[at] = y[at] = kept;
        }
      }
    }
  }
}

TEST(SameBytes, OneDifferenceAtEveryPositionOfEverySize) {
  for (std::size_t size = 0; size <= 40; ++size) {
    // Bytes around both sides, so that a comparison reaching past either
    // end would see them differ.
    std::string a(size + 16, 'x'), b(size + 16, 'y');
    for (std::size_t i = 0; i < size; ++i) a[8 + i] = b[8 + i] = static_cast<char>('a' + i % 26);
    EXPECT_TRUE(SameBytes(a.data() + 8, b.data() + 8, size)) << size;
    for (std::size_t at = 0; at < size; ++at) {
      std::string c = b;
      c[8 + at] = static_cast<char>(c[8 + at] ^ 0x80);
      EXPECT_FALSE(SameBytes(a.data() + 8, c.data() + 8, size)) << size << " " << at;
    }
  }
}

// A name's head with every other name of its size: equal only where the
// two agree in every byte, the bytes past the head read from the held name.
TEST(SameAsHeld, OneDifferenceAtEveryPositionOfEverySize) {
  for (std::size_t size = 0; size <= 40; ++size) {
    std::string held(size + 16, 'x'), text(size + 16, 'y');
    for (std::size_t i = 0; i < size; ++i) held[8 + i] = text[8 + i] = static_cast<char>('a' + i % 26);
    const Head head = HeadOf(held.data() + 8, size);
    EXPECT_TRUE(SameAsHeld(text.data() + 8, head, held.data() + 8, size)) << size;
    for (std::size_t at = 0; at < size; ++at) {
      std::string other = text;
      other[8 + at] = static_cast<char>(other[8 + at] ^ 0x80);
      EXPECT_FALSE(SameAsHeld(other.data() + 8, head, held.data() + 8, size)) << size << " " << at;
    }
  }
}

}  // namespace
