#ifndef QUORXML_TOOLS_VISIBLE_H_
#define QUORXML_TOOLS_VISIBLE_H_

// Names and values are arbitrary bytes. Before any of them reaches a
// terminal, everything that could move the cursor, change colours, reorder
// the line or decode as garbage is replaced by a visible escape:
//
//   \n \r \t            line feed, carriage return, tab
//   \xHH                any other control byte (0x00-0x1F, 0x7F), and each
//                       byte that is not part of valid UTF-8
//   \u{HHHH}            C1 controls U+0080-U+009F, and the characters that
//                       reorder or break a line: U+200E, U+200F,
//                       U+2028-U+202E, U+2066-U+2069
//
// Everything else, valid UTF-8 included, is shown as it is.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorxml::tool {

// The length of the valid UTF-8 sequence at `at` (1 to 4), storing its code
// point, or 0 when the bytes there are not valid UTF-8 (overlong forms,
// surrogates and values past U+10FFFF included).
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t* code_point);

// The offset of the first byte that is not part of valid UTF-8, or npos.
std::size_t FindInvalidUtf8(std::string_view text);

void AppendUtf8(std::string& out, char32_t code_point);

// Terminal colours, or empty strings when output is plain.
struct Palette {
  const char* element = "";
  const char* attribute = "";
  const char* value = "";
  const char* escape = "";
  const char* marker = "";
  const char* reset = "";

  static Palette Plain() { return Palette{}; }
  static Palette Colour();
  // Colour for a terminal, unless NO_COLOR is set (to anything but the
  // empty string) or the terminal is "dumb".
  static Palette For(int fd);
};

enum class Quoting {
  kNone,    // messages: only the escapes above
  kQuoted,  // inside double quotes: \" and \\ as well
};

// Appends `text` with the escapes above. With a palette, each escape is
// coloured and `colour` resumes after it.
void AppendVisible(std::string& out, std::string_view text, Quoting quoting, const Palette& palette = Palette{},
                   const char* colour = "");

// A name as `show` and the messages print it: as it is, or in double quotes
// (with \" and \\) when it is empty or holds a space, an equals sign, a
// double quote or a backslash, so that it cannot be mistaken for a neighbour.
void AppendName(std::string& out, std::string_view name, const Palette& palette = Palette{},
                const char* colour = "");
std::string VisibleName(std::string_view name);

// A message that may hold names or values from the input.
std::string VisibleMessage(std::string_view message);

// The number of terminal columns that `visible` (text already escaped, no
// colours) takes: one per character.
std::size_t Columns(std::string_view visible);

}  // namespace quorxml::tool

#endif  // QUORXML_TOOLS_VISIBLE_H_
