#ifndef QUORXML_TOOLS_SUSPICIOUS_H_
#define QUORXML_TOOLS_SUSPICIOUS_H_

// The reader takes any byte in a name or a value: a name ends only at its
// delimiter and a value only at an unescaped double quote. Damage therefore
// often reads: a run of NUL bytes that ends at a quote becomes one long
// value, bytes written over `="` join two attributes into one name, and a
// text in another encoding reads byte for byte. The writer never writes
// these bytes where they stand, so each marks a text as damaged or as made
// by other hands:
//
//   names and values   NUL and the other C0 control bytes 0x01-0x1F, except
//                      tab, line feed and carriage return in values; any
//                      byte that is not part of valid UTF-8
//   element names      white space, an unescaped double quote or '<'
//   attribute names    white space, an unescaped double quote, '<' or '>'
//
// `check` warns of each (`--strict` fails) and `recover` drops what holds
// one; both read through these functions, so a text that `check --strict`
// takes is one that `recover` keeps whole.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorxml::tool {

enum class Field { kElementName, kAttributeName, kValue };

// The first suspicious byte of `bytes`, a name or value as the text holds
// it (escapes still in it), read as `field`: its offset, or npos, with what
// it is ("a NUL byte", "the control byte 0x1b", "white space", ...) in
// `what`.
std::size_t FindSuspicious(std::string_view bytes, Field field, std::string* what);

// How a text from other hands begins, or what stands in it where a tag
// should: each is something the reader takes for an element or refuses.
enum class Foreign {
  kNone,
  kUtf8Mark,       // EF BB BF
  kUtf16Mark,      // FF FE or FE FF
  kDeclaration,    // "<?": an XML declaration or processing instruction
  kComment,        // "<!--"
  kMarkup,         // any other "<!": a document type, CDATA
  kWhiteSpace,     // space, tab, line feed or carriage return between tags
};
Foreign ForeignAt(std::string_view text, std::size_t at);

// The end of the foreign part at `at` (past "?>", "-->", the '>' of "<!",
// the mark or the run of white space), or npos when it does not end.
std::size_t ForeignEnd(std::string_view text, std::size_t at, Foreign kind);

// "a UTF-8 byte-order mark", "an XML declaration or processing instruction",
// "a comment", "white space between tags", ...
const char* ForeignName(Foreign kind);

}  // namespace quorxml::tool

#endif  // QUORXML_TOOLS_SUSPICIOUS_H_
