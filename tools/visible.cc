/*
 * Turns arbitrary bytes into text that can be printed on a terminal without disturbing it.
 * AppendVisible does the central work: it copies printable ASCII in runs, sends other bytes
 * through DecodeUtf8, and escapes what fails to decode or what Reorders picks out. AppendName
 * decides on quotes before calling it, and VisibleName and VisibleMessage wrap these calls to
 * return a new string. Palette supplies the colour sequences placed around escapes; its empty
 * strings make the same code produce plain output.
 */
#include "tools/visible.h"

#include <cstdlib>
#include <cstring>

#include "tools/platform.h"

namespace quorxml::tool {
namespace {

constexpr char kHex[] = "0123456789abcdef";

bool Reorders(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

void AppendHexByte(std::string& out, unsigned char byte) {
  out.append("\\x");
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 15]);
}

void AppendCodePoint(std::string& out, char32_t c) {
  out.append("\\u{");
  char digits[8];
  int n = 0;
  do {
    digits[n++] = kHex[c & 15];
    c >>= 4;
  } while (c != 0);
  while (n < 4) digits[n++] = '0';
  while (n > 0) out.push_back(digits[--n]);
  out.push_back('}');
}

}  // namespace

// `at` must be less than text.size(), because the lead byte is read before any length check.
// `code_point` is written only on success.
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t* code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(at);
  if (b0 < 0x80) {
    *code_point = b0;
    return 1;
  }
  std::size_t length;
  char32_t c;
  char32_t minimum;
  // C0 and C1 are left out since they could only start overlong forms of ASCII; leads above F4
  // would pass U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, c = b0 & 0x1F, minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, c = b0 & 0x0F, minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, c = b0 & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(at + i);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 80 AE goes 0x2, 0x80, 0x202E.
    c = (c << 6) | (b & 0x3F);
  }
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *code_point = c;
  return length;
}

// The result points at the start of the bad sequence, not the byte that broke it: for E2 80 41 it
// is the offset of E2.
std::size_t FindInvalidUtf8(std::string_view text) {
  std::size_t i = 0;
  char32_t c;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = DecodeUtf8(text, i, &c);
    if (length == 0) return i;
    i += length;
  }
  return std::string_view::npos;
}

// Does no range check, so `c` must be a valid code point, not a surrogate. 0xE9 becomes C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

Palette Palette::Colour() {
  Palette p;
  p.element = "\x1b[1;34m";
  p.attribute = "\x1b[36m";
  p.value = "\x1b[32m";
  p.escape = "\x1b[35m";
  p.marker = "\x1b[2m";
  p.reset = "\x1b[0m";
  return p;
}

// Any one of the three tests is enough to turn colour off; an unset TERM does not.
Palette Palette::For(int fd) {
  if (!platform::IsColourTerminal(fd)) return Plain();
  const char* no_color = std::getenv("NO_COLOR");
  if (no_color != nullptr && no_color[0] != '\0') return Plain();
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return Plain();
  return Colour();
}

void AppendVisible(std::string& out, std::string_view text, Quoting quoting, const Palette& palette,
                   const char* colour) {
  const bool quoted = quoting == Quoting::kQuoted;
  auto escape_begin = [&] { out.append(palette.escape); };
  auto escape_end = [&] {
    // A reset also ends the surrounding colour, so `colour` has to be sent again.
    if (palette.escape[0] != '\0') {
      out.append(palette.reset);
      out.append(colour);
    }
  };

  std::size_t i = 0;
  while (i < text.size()) {
    // Runs of plain printable ASCII go in one piece.
    std::size_t run = i;
    while (run < text.size()) {
      const auto b = static_cast<unsigned char>(text[run]);
      if (b < 0x20 || b >= 0x7F || (quoted && (b == '"' || b == '\\'))) break;
      ++run;
    }
    out.append(text.substr(i, run - i));
    i = run;
    if (i == text.size()) break;

    const auto b = static_cast<unsigned char>(text[i]);
    // Reached only when quoted; otherwise the run above has already taken these two characters.
    if (b == '"' || b == '\\') {
      escape_begin();
      out.push_back('\\');
      out.push_back(static_cast<char>(b));
      escape_end();
      ++i;
      continue;
    }
    if (b < 0x80) {
      escape_begin();
      switch (b) {
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default: AppendHexByte(out, b); break;
      }
      escape_end();
      ++i;
      continue;
    }
    char32_t c;
    const std::size_t length = DecodeUtf8(text, i, &c);
    // Only one byte is consumed, so decoding restarts at the next one: E2 41 prints as \xe2A and
    // the A survives.
    if (length == 0) {
      escape_begin();
      AppendHexByte(out, b);
      escape_end();
      ++i;
    } else if (Reorders(c)) {
      escape_begin();
      AppendCodePoint(out, c);
      escape_end();
      i += length;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
}

void AppendName(std::string& out, std::string_view name, const Palette& palette, const char* colour) {
  // A backslash forces quotes so that it is doubled: a name holding a real backslash and n prints
  // as "\\n", while a line feed prints as \n without quotes.
  const bool quote = name.empty() || name.find_first_of(" =\"\\") != std::string_view::npos;
  if (!quote) {
    AppendVisible(out, name, Quoting::kNone, palette, colour);
    return;
  }
  out.push_back('"');
  AppendVisible(out, name, Quoting::kQuoted, palette, colour);
  out.push_back('"');
}

std::string VisibleName(std::string_view name) {
  std::string out;
  AppendName(out, name);
  return out;
}

std::string VisibleMessage(std::string_view message) {
  std::string out;
  // A lower bound, as no escape is shorter than the bytes it replaces.
  out.reserve(message.size());
  AppendVisible(out, message, Quoting::kNone);
  return out;
}

std::size_t Columns(std::string_view visible) {
  std::size_t columns = 0;
  for (char c : visible) {
    // Continuation bytes are skipped, so C3 A9 counts once.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;
  }
  return columns;
}

}  // namespace quorxml::tool
