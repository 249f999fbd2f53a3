#ifndef QUORXML_TESTS_STRICT_CASES_H_
#define QUORXML_TESTS_STRICT_CASES_H_

// Damaged texts and what the strict restore says of each: one table, run
// through the class library's RestoreStrict (natively and as the Windows DLL)
// and through the COM server's RestoreElementStrict, and by the tool's tests
// through check and recover. Narrow ASCII text, so that positions are the
// same everywhere.

#include <string>

namespace quorxml_test {

// The text every cut below is taken from: 86 bytes.
inline const char kStrictWhole[] =
    "<Document><Shapes count=\"3\"><Shape0000 x=\"1\"/><Shape0001 x=\"2\"/></Shapes></Document>";

struct Damaged {
  const char* kind;
  std::string text;
  std::string strict;  // the strict restore's message
  bool lenient;        // whether RestoreElement takes it
  std::string recovered;  // what the tool's recover writes: the intact tree, canonical
  int recover_exit;       // 0: recover dropped nothing
};

const Damaged kDamaged[] = {
    // Cuts, in text order.
    {"inside the root's name", "<Docu", "Failed to find end of element name", false, "", 1},
    {"inside a child's name", "<Document><Sha", "Failed to find end of element name", false, "<Document/>", 1},
    {"inside an attribute name", "<Document><Shapes cou", "Failed to find end of attriubte name", false,
     "<Document><Shapes/></Document>", 1},
    {"after an equals sign", "<Document><Shapes count=", "XML expected character '\"' at position 24.", false,
     "<Document><Shapes/></Document>", 1},
    {"inside a value", "<Document><Shapes count=\"3", "Failed to find end of attriubte value", false,
     "<Document><Shapes/></Document>", 1},
    {"between attributes", "<Document><Shapes count=\"3\"", "XML String improperly terminated", false,
     "<Document><Shapes count=\"3\"/></Document>", 0},
    {"after a slash", "<Document><Shapes count=\"3\"><Shape0000 x=\"1\"/", "XML String improperly terminated", false,
     "<Document><Shapes count=\"3\"><Shape0000 x=\"1\"/></Shapes></Document>", 1},
    {"after a start tag", "<Document><Shapes count=\"3\">",
     "XML String ends at position 28 before the end tag of element Shapes.", true,
     "<Document><Shapes count=\"3\"/></Document>", 0},
    {"after a child", "<Document><Shapes count=\"3\"><Shape0000 x=\"1\"/>",
     "XML String ends at position 46 before the end tag of element Shapes.", true,
     "<Document><Shapes count=\"3\"><Shape0000 x=\"1\"/></Shapes></Document>", 0},
    {"inside an end tag", "<Document><Shapes count=\"3\"><Shape0000 x=\"1\"/><Shape0001 x=\"2\"/></Sha",
     "Expected '>' character at end of element", false,
     "<Document><Shapes count=\"3\"><Shape0000 x=\"1\"/><Shape0001 x=\"2\"/></Shapes></Document>", 1},
    {"after an end tag's slash", "<Document><Shapes count=\"3\"><Shape0000 x=\"1\"/><Shape0001 x=\"2\"/></",
     "XML String improperly terminated", false,
     "<Document><Shapes count=\"3\"><Shape0000 x=\"1\"/><Shape0001 x=\"2\"/></Shapes></Document>", 1},
    {"before the root's end tag", "<Document><Shapes count=\"3\"><Shape0000 x=\"1\"/><Shape0001 x=\"2\"/></Shapes>",
     "XML String ends at position 73 before the end tag of element Document.", true,
     "<Document><Shapes count=\"3\"><Shape0000 x=\"1\"/><Shape0001 x=\"2\"/></Shapes></Document>", 0},
    // Names one element repeats: the later one wins in RestoreElement.
    {"a repeated attribute", "<a x=\"1\" y=\"2\" x=\"3\"/>", "XML String repeats attribute name x at position 15.",
     true, "<a x=\"3\" y=\"2\"/>", 1},
    {"a repeated child", "<a><b x=\"1\"/><c/><b/></a>", "XML String repeats element name b at position 17.", true,
     "<a><b/><c/></a>", 1},
    {"a repeated child deeper", "<a><b><c/><c/></b></a>", "XML String repeats element name c at position 10.", true,
     "<a><b><c/></b></a>", 1},
    // Whatever follows the root element.
    {"text after the root", "<a/>more", "XML String continues after the root element at position 4.", true, "<a/>", 1},
    {"an element after the root", "<a></a><b/>", "XML String continues after the root element at position 7.",
     true, "<a/>", 1},
    {"a line end after the root", "<a/>\n", "XML String continues after the root element at position 4.", true,
     "<a/>\n", 0},
};

// What the strict restore takes: what the writer could have written, in
// some order and form. The text each gives back is canonical.
struct StrictlyAccepted {
  std::string text;
  std::string tree;
};

const StrictlyAccepted kStrictlyAccepted[] = {
    {kStrictWhole, kStrictWhole},
    {"<a></a>", "<a/>"},
    {"<a><b></b></a>", "<a><b/></a>"},
    {"<a y=\"1\" x=\"2\"><c/><b/></a>", "<a x=\"2\" y=\"1\"><b/><c/></a>"},
    {"<a v=\"\\n\\\\\\q\"/>", "<a v=\"n\\\\q\"/>"},
    {"<a x=\"1\"><x/></a>", "<a x=\"1\"><x/></a>"},  // one name in both tables
    {"<></>", "</>"},
    {"</>", "</>"},
};

}  // namespace quorxml_test

#endif  // QUORXML_TESTS_STRICT_CASES_H_
