#ifndef QUORXML_TESTS_NAME_CASES_H_
#define QUORXML_TESTS_NAME_CASES_H_

// Names the building operations refuse because their written form would not
// read back as the same name, with the message each gets. One table for the
// class library and the COM server; the status in the COM build is
// E_INVALIDARG. Plain narrow text, so that both reach the same bytes.

#include <string>

namespace quorxml_test {

struct UnreadableName {
  const char* name;
  const char* message;
};

// Element names: past the naming rule only a space can cut a name.
inline const UnreadableName kUnreadableElementNames[] = {
    {"a b", "Element name a b holds a space, where the reader would end the name: the text would not read back."},
    {" ", "Element name   holds a space, where the reader would end the name: the text would not read back."},
    {"r ", "Element name r  holds a space, where the reader would end the name: the text would not read back."},
    {" r", "Element name  r holds a space, where the reader would end the name: the text would not read back."},
    {"my root x=1",
     "Element name my root x=1 holds a space, where the reader would end the name: the text would not read back."},
};

// Attribute names: an equals sign that no backslash escapes, or an odd run of
// backslashes at the end.
inline const UnreadableName kUnreadableAttributeNames[] = {
    {"k=x",
     "Attribute name k=x holds an equals sign that the reader would take for the end of the name: the text would "
     "not read back."},
    {"=",
     "Attribute name = holds an equals sign that the reader would take for the end of the name: the text would not "
     "read back."},
    {"a\\\\=b",
     "Attribute name a\\\\=b holds an equals sign that the reader would take for the end of the name: the text "
     "would not read back."},
    {"a\\=b=c",
     "Attribute name a\\=b=c holds an equals sign that the reader would take for the end of the name: the text "
     "would not read back."},
    {"k\\",
     "Attribute name k\\ ends in a backslash that would hide the equals sign after it from the reader: the text "
     "would not read back."},
    {"\\\\\\",
     "Attribute name \\\\\\ ends in a backslash that would hide the equals sign after it from the reader: the text "
     "would not read back."},
};

// Attribute names that read back, and so are stored: escaped equals signs,
// even runs of backslashes, spaces and reserved characters.
inline const char* const kReadableAttributeNames[] = {
    "a<b", "q\"", "/", ">", "", "sp ace", "a\\ b", "a\\=b", "\\\\", "x\\\\y", "x\\=",
};

}  // namespace quorxml_test

#endif  // QUORXML_TESTS_NAME_CASES_H_
