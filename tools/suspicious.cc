/*
 * Recognises bytes that mark a text as damaged, and markup or marks that stand where a tag should.
 * FindSuspicious judges one name or value by itself. ForeignAt looks at an offset of a whole text
 * and classifies what begins there; its result is then the input of ForeignEnd, which finds where
 * that part stops, and of ForeignName, which words it for a message. Nothing is kept between
 * calls.
 */
#include "tools/suspicious.h"

#include <cstdio>

#include "tools/visible.h"

namespace quorxml::tool {
namespace {

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string ControlByte(unsigned char c) {
  if (c == 0) return "a NUL byte";
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02x", c);
  return std::string("the control byte ") + hex;
}

}  // namespace

std::size_t FindSuspicious(std::string_view bytes, Field field, std::string* what) {
  // The first suspicious byte is the one reported, whichever kind it is: the
  // scan for the others stops where the UTF-8 goes wrong.
  const std::size_t invalid = FindInvalidUtf8(bytes);
  const std::size_t scanned = invalid == std::string_view::npos ? bytes.size() : invalid;
  bool escaped = false;
  for (std::size_t i = 0; i < scanned; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    // A backslash escapes one byte, and an escaped backslash escapes nothing: in the name `a\\"`
    // the second backslash clears `escaped`, so the quote is plain and is reported at offset 3.
    const bool plain = !escaped;
    escaped = plain && c == '\\';
    if (field != Field::kValue && IsWhiteSpace(static_cast<char>(c))) {
      // An escaped space is still a space in the name.
      *what = "white space";
      return i;
    }
    if (c < 0x20 && !(field == Field::kValue && IsWhiteSpace(static_cast<char>(c)))) {
      *what = ControlByte(c);
      return i;
    }
    // Delimiters matter only in names, and only unescaped; a value has passed once its control
    // bytes are checked.
    if (!plain || field == Field::kValue) continue;
    if (c == '"' || c == '<' || (c == '>' && field == Field::kAttributeName)) {
      *what = c == '"' ? "a double quote" : c == '<' ? "a '<'" : "a '>'";
      return i;
    }
  }
  if (invalid != std::string_view::npos) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", static_cast<unsigned char>(bytes[invalid]));
    *what = std::string("a byte that is not part of valid UTF-8 (") + hex + ")";
  }
  // With nothing found this is npos, and `what` is left untouched.
  return invalid;
}

Foreign ForeignAt(std::string_view text, std::size_t at) {
  // Clamped because substr throws when it starts past the end; an offset there gives kNone.
  const std::string_view rest = text.substr(at < text.size() ? at : text.size());
  if (at == 0 && rest.substr(0, 3) == "\xEF\xBB\xBF") return Foreign::kUtf8Mark;
  if (at == 0 && (rest.substr(0, 2) == "\xFF\xFE" || rest.substr(0, 2) == "\xFE\xFF")) return Foreign::kUtf16Mark;
  if (rest.empty()) return Foreign::kNone;
  if (IsWhiteSpace(rest[0])) return Foreign::kWhiteSpace;
  if (rest.substr(0, 2) == "<?") return Foreign::kDeclaration;
  // Tested before "<!", which a comment also begins with.
  if (rest.substr(0, 4) == "<!--") return Foreign::kComment;
  if (rest.substr(0, 2) == "<!") return Foreign::kMarkup;
  return Foreign::kNone;
}

std::size_t ForeignEnd(std::string_view text, std::size_t at, Foreign kind) {
  // npos is passed on as it is: adding the length would wrap it to a small offset.
  auto past = [&](std::string_view end, std::size_t from) {
    const std::size_t found = text.find(end, from);
    return found == std::string_view::npos ? found : found + end.size();
  };
  switch (kind) {
    case Foreign::kNone:
      return at;
    case Foreign::kUtf8Mark:
      return at + 3;
    case Foreign::kUtf16Mark:
      return at + 2;
    case Foreign::kDeclaration:
      return past("?>", at + 2);
    case Foreign::kComment:
      // Starting after the opening keeps its dashes from closing it: "<!---->" ends at 7, while
      // "<!-->" does not end there.
      return past("-->", at + 4);
    case Foreign::kMarkup:
      return past(">", at + 2);
    case Foreign::kWhiteSpace:
      break;
  }
  // A run that reaches the end of the text ends there, so white space never gives npos.
  std::size_t end = at;
  while (end < text.size() && IsWhiteSpace(text[end])) ++end;
  return end;
}

const char* ForeignName(Foreign kind) {
  switch (kind) {
    case Foreign::kNone:
      break;
    case Foreign::kUtf8Mark:
      return "a UTF-8 byte-order mark";
    case Foreign::kUtf16Mark:
      return "a UTF-16 byte-order mark";
    case Foreign::kDeclaration:
      return "an XML declaration or processing instruction";
    case Foreign::kComment:
      return "a comment";
    case Foreign::kMarkup:
      return "a markup declaration (<!...>)";
    case Foreign::kWhiteSpace:
      return "white space between tags";
  }
  return "nothing";
}

}  // namespace quorxml::tool
