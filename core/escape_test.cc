// EscapeTo and FirstReserved against the reserved set byte by byte: every
// byte value at every position of values on both sides of each width the
// scan reads at once (4, 8 and 16 bytes). UnescapeInPlace against the rule
// byte by byte, with backslashes at every pair of positions on both sides
// of the sixteen bytes it reads at once. PlainAttributeAt against a search
// byte by byte, from every position of texts dense in delimiters.

#include "core/escape.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using quorxml::core::EscapeTo;
using quorxml::core::FirstReserved;
using quorxml::core::kReserved;
using quorxml::core::kPlainAttributeLook;
using quorxml::core::PlainAttributeAt;
using quorxml::core::UnescapeInPlace;

std::string Escaped(const std::string& value) {
  std::string out(2 * value.size(), '\0');
  out.resize(static_cast<std::size_t>(EscapeTo(&out[0], value) - out.data()));
  return out;
}

// The escaped form one byte at a time.
std::string Expected(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (kReserved.Contains(c)) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::size_t ExpectedFirst(const std::string& value) {
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (kReserved.Contains(value[i])) return i;
  }
  return value.size();
}

TEST(Escape, EveryByteAtEveryPosition) {
  for (std::size_t size = 0; size <= 40; ++size) {
    const std::string plain(size, 'a');
    ASSERT_EQ(FirstReserved(plain.data(), size), size);
    ASSERT_EQ(Escaped(plain), plain);
    for (std::size_t at = 0; at < size; ++at) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string value = plain;
        value[at] = static_cast<char>(byte);
        ASSERT_EQ(FirstReserved(value.data(), size), ExpectedFirst(value)) << size << " " << at << " " << byte;
        ASSERT_EQ(Escaped(value), Expected(value)) << size << " " << at << " " << byte;
      }
    }
  }
}

TEST(Escape, ValuesWithManyReservedBytes) {
  const std::vector<std::string> cases = {
      "\\",
      "\\\\\\\\",
      "<</>>\"\"",
      std::string(17, '/'),
      std::string(33, '"') + "x",
      "plain text of more than sixteen bytes, then \\ and / and \" and < and >",
      std::string("\0<\0>\0", 5),
  };
  for (const std::string& value : cases) {
    EXPECT_EQ(FirstReserved(value.data(), value.size()), ExpectedFirst(value)) << value;
    EXPECT_EQ(Escaped(value), Expected(value)) << value;
  }
}

// The unescaped form one byte at a time: a backslash takes the byte after
// it literally, and a lone one at the end is dropped.
std::string ExpectedUnescaped(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      out.push_back(value[i]);
    } else if (i + 1 < value.size()) {
      out.push_back(value[++i]);
    }
  }
  return out;
}

std::string Unescaped(std::string value) {
  UnescapeInPlace(value);
  return value;
}

TEST(Unescape, BackslashesAtEveryPairOfPositions) {
  for (std::size_t size = 0; size <= 40; ++size) {
    std::string plain(size, 'a');
    for (std::size_t i = 0; i < size; ++i) plain[i] = static_cast<char>('a' + i % 26);
    ASSERT_EQ(Unescaped(plain), plain);
    for (std::size_t at = 0; at < size; ++at) {
      for (std::size_t second = at; second < size; ++second) {
        std::string value = plain;
        value[at] = '\\';
        value[second] = '\\';
        ASSERT_EQ(Unescaped(value), ExpectedUnescaped(value)) << size << " " << at << " " << second;
      }
    }
  }
}

TEST(Unescape, RunsAndDenseEscapes) {
  std::vector<std::string> cases = {
      "",
      "\\",
      "\\\\",
      "\\\\\\",
      std::string(15, '\\'),
      std::string(16, '\\'),
      std::string(17, '\\'),
      std::string(33, '\\'),
      std::string("\\\0\\\"x\\<\0", 9),
      "text of more than sixteen bytes \\\" and \\/ and \\\\ and then \\",
  };
  // One byte in five escaped, as the bench's values are, at lengths across
  // several blocks.
  for (std::size_t size : {31, 32, 33, 64, 100}) {
    std::string value;
    for (std::size_t i = 0; value.size() < size; ++i) {
      if (i % 4 == 3) value.push_back('\\');
      value.push_back(static_cast<char>("<>/\"\\q"[i % 6]));
    }
    cases.push_back(value);
  }
  for (const std::string& value : cases) EXPECT_EQ(Unescaped(value), ExpectedUnescaped(value)) << value;
}

// What PlainAttributeAt must find, byte by byte: the '=' ending the name
// and the '"' ending the value, both within 32 bytes, a '"' after the '=',
// no backslash on the way; nothing otherwise.
bool ExpectedAttribute(const std::string& text, std::size_t at, std::size_t& equals, std::size_t& end) {
  if (text.size() - at < 32) return false;
  std::size_t i = at;
  while (i < at + 32 && text[i] != '=') {
    if (text[i] == '\\') return false;
    ++i;
  }
  if (i + 1 >= at + 32 || text[i + 1] != '"') return false;
  equals = i;
  i += 2;
  while (i < at + 32 && text[i] != '"') {
    if (text[i] == '\\') return false;
    ++i;
  }
  if (i == at + 32) return false;
  end = i;
  return true;
}

// Texts dense in the bytes that matter, read from every position: the
// one-look answer must be the byte-by-byte one, positions included, and
// must not be missed where it exists.
TEST(PlainAttribute, AgreesWithTheBytesFromEveryPosition) {
  const char kBytes[] = "aaaaaaaaaa=\"\\ >";
  std::uint64_t state = 0x9e3779b97f4a7c15u;
  const auto next = [&] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::size_t>(state >> 33);
  };
  std::size_t found = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text(32 + next() % 48, 'a');
    for (char& c : text) c = kBytes[next() % (sizeof kBytes - 1)];
    for (std::size_t at = 0; at <= text.size(); ++at) {
      std::size_t equals = 0, end = 0, expected_equals = 0, expected_end = 0;
      const bool plain = PlainAttributeAt(text.data(), text.size(), at, equals, end);
      const bool expected = ExpectedAttribute(text, at, expected_equals, expected_end);
      ASSERT_EQ(plain, expected && kPlainAttributeLook) << text << " from " << at;
      if (!plain) continue;
      ++found;
      EXPECT_EQ(equals, expected_equals) << text << " from " << at;
      EXPECT_EQ(end, expected_end) << text << " from " << at;
    }
  }
  // The texts give both answers many times over.
  if (kPlainAttributeLook) {
    EXPECT_GT(found, 1000u);
  }
}

}  // namespace
