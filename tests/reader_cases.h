#ifndef QUORXML_TESTS_READER_CASES_H_
#define QUORXML_TESTS_READER_CASES_H_

// The texts the reader takes and the texts it refuses, with what each gives:
// one table, run through the class library (natively and as the Windows
// DLL) and through the COM server. Narrow ASCII text, so that positions are
// the same in both.

#include <climits>
#include <string>

namespace quorxml_test {

// The worked example: 135 bytes on one line, as the writer puts it.
inline const char kSceneText[] =
    "<Scene Title=\"A \\\"quoted\\\" \\<b\\>\" file=\"C:\\\\tmp\\/x\" units=\"mm\">"
    "<Light/><group><shape kind=\"sphere\"/></group><shape kind=\"box\"/></Scene>";

struct Accepted {
  std::string text;
  unsigned int start;
  std::string tree;  // the text the element writes afterwards
  unsigned int end;
};

const Accepted kAccepted[] = {
    {"<a/>", 0, "<a/>", 4},
    {"<a x=\"1\" y=\"2\"/>", 0, "<a x=\"1\" y=\"2\"/>", 16},
    {"<a></a>", 0, "<a/>", 7},
    {"<a><b/></a>more", 0, "<a><b/></a>", 11},
    {"<a><b/>", 0, "<a><b/></a>", 7},
    {"<a>", 0, "<a/>", 3},
    {"<a x=\"1\" x=\"2\"/>", 0, "<a x=\"2\"/>", 16},
    {"<a><b x=\"1\"/><b y=\"2\"/></a>", 0, "<a><b y=\"2\"/></a>", 27},
    {"<a v=\"x\\\"y\"/>", 0, "<a v=\"x\\\"y\"/>", 13},
    {"<a v=\"\\n\\\\\"/>", 0, "<a v=\"n\\\\\"/>", 13},
    {"<a x=\"\" y=\"\"/>", 0, "<a x=\"\" y=\"\"/>", 14},
    {"<>", 0, "</>", 2},
    {"<a  x=\"1\"/>", 0, "<a  x=\"1\"/>", 11},
    {"<a/><b/>", 0, "<a/>", 4},
    {kSceneText, 0, kSceneText, 135},
    {"<a><b><c/></b><d/></a>", 0, "<a><b><c/></b><d/></a>", 22},
    {"xxxxx<a/>", 5, "<a/>", 9},
    {"<a/><b><c/></b>", 4, "<b><c/></b>", 15},
    // Delimiters escaped with a backslash belong to the name.
    {"<a\\ b/>", 0, "<a\\ b/>", 7},
    {"<a\\>>", 0, "<a\\>/>", 5},
    {"<a\\\\/>", 0, "<a\\\\/>", 6},
    {"<a x\\=\"1\" y=\"2\"/>", 0, "<a x\\=\"1\" y=\"2\"/>", 17},
    // The end tag is recognised only as </name>; others are children.
    {"<a><b><c></c></b></a>", 0, "<a><b><c/></b></a>", 21},
    {"<a><a><a/></a></a>", 0, "<a><a><a/></a></a>", 18},
    {"<a></><b/>", 0, "<a></><b/></a>", 10},
    {"<></>", 0, "</>", 5},
};

// Every failure keeps the start position. A start past what a COM position
// (a long) holds is tried only through the class library.
struct Rejected {
  std::string text;
  unsigned int start;
  std::string message;
};

const Rejected kRejected[] = {
    {"", 0, "Cannot LoadElement from beyond the end of the string."},
    {"<a/>", 4, "Cannot LoadElement from beyond the end of the string."},
    {"<a/>", UINT_MAX, "Cannot LoadElement from beyond the end of the string."},
    {"<a/>", 2, "XML expected character '<' at position 2."},
    {" <a/>", 0, "XML expected character '<' at position 0."},
    {"<a> <b/></a>", 0, "XML expected character '<' at position 3."},
    {"<a>text</a>", 0, "XML expected character '<' at position 3."},
    {"<", 0, "Failed to find end of element name"},
    {"<a", 0, "Failed to find end of element name"},
    {"<a\\>", 0, "Failed to find end of element name"},
    {"<a x>", 0, "Failed to find end of attriubte name"},
    {"<a x=\"1\" />", 0, "Failed to find end of attriubte name"},
    {"<a x\\=\"1\"/>", 0, "Failed to find end of attriubte name"},
    {"<a x='1'/>", 0, "XML expected character '\"' at position 5."},
    {"<a x = \"1\"/>", 0, "XML expected character '\"' at position 6."},
    {"<a x=", 0, "XML expected character '\"' at position 5."},
    {"<a x=\"1/>", 0, "Failed to find end of attriubte value"},
    {"<a x=\"\\\"/>", 0, "Failed to find end of attriubte value"},
    {"<a/", 0, "XML String improperly terminated"},
    {"<a x=\"1\"", 0, "XML String improperly terminated"},
    {"<a/x", 0, "Expected '>' character at end of element"},
    {"<a><b></a>x", 0, "Expected '>' character at end of element"},
    {"<a><b></a>", 0, "Expected '>' character at end of element"},
    {"<a></ab>", 0, "Expected '>' character at end of element"},
    {"<a x=\"1\"x>", 0, "Expected '>' character at end of element declaration"},
    {"<?xml version=\"1.0\"?><a/>", 0, "Expected '>' character at end of element declaration"},
    // Positions in messages count from the start of the whole text.
    {"xxxxxxx<a><b> <c/></b></a>", 7, "XML expected character '<' at position 13."},
    {"<a><b><c><d x='1'/></c></b></a>", 0, "XML expected character '\"' at position 14."},
    {"<a><b><c x='1'/></b></a>", 0, "XML expected character '\"' at position 11."},
    {"<a><b/><c> </c></a>", 0, "XML expected character '<' at position 10."},
};

// LoadElement is all or nothing: a failure at each stage of reading, into an
// element that already holds kHeldText (a child of it held by the caller),
// leaves the element, the child and the position as they were. Each text
// starts at position 2, after "..".
inline const char kHeldText[] = "<x keep=\"0\"><keep z=\"9\"/><other/></x>";

struct LoadFailure {
  std::string text;
  std::string message;
  std::string child_message;  // the same text into the held child "keep"
};

inline std::string Renames(const std::string& name) {
  return "Cannot LoadElement an element named " + name +
         " into a child of another name: its parent holds the child under its present name.";
}

const LoadFailure kLoadFailures[] = {
    // the element's name
    {"..<y", "Failed to find end of element name", "Failed to find end of element name"},
    {"..</G", "Expected '>' character at end of element", Renames("")},
    // an attribute
    {"..<x a=\"1\" b=", "XML expected character '\"' at position 13.", Renames("x")},
    {"..<x a=\"1\" keep=\"1\" b", "Failed to find end of attriubte name", Renames("x")},
    {"..<x a=\"1\"x>", "Expected '>' character at end of element declaration", Renames("x")},
    // a child, after one that replaces a child held
    {"..<x a=\"1\"><keep/><y b", "Failed to find end of attriubte name", Renames("x")},
    {"..<x><keep><c/><d x></keep></x>", "Failed to find end of attriubte name", Renames("x")},
    {"..<keep><c/><d x></keep>", "Failed to find end of attriubte name", "Failed to find end of attriubte name"},
    // the end tag
    {"..<x><other/></x", "Expected '>' character at end of element", Renames("x")},
    {"..<x><other/></y>", "Expected '>' character at end of element", Renames("x")},
};

}  // namespace quorxml_test

#endif  // QUORXML_TESTS_READER_CASES_H_
