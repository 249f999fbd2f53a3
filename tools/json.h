#ifndef QUORXML_TOOLS_JSON_H_
#define QUORXML_TOOLS_JSON_H_

// The JSON form of a tree. Each element is one object:
//
//   {"name": "Scene", "attributes": {"Title": "...", "units": "mm"}, "children": [ ... ]}
//
// attributes in the order of the text (ascending byte order of their names),
// children likewise. Names and values are JSON strings: by default the UTF-8
// text they hold, so that any text whose names and values are valid UTF-8
// maps one to one; with the byte mapping, each byte 0x00-0xFF is the
// character U+0000-U+00FF, which fits any text whatever its bytes.

#include <memory>
#include <string>

#include "quorxml/element.h"
#include "tools/io.h"

namespace quorxml::tool::json {

enum class Strings {
  kUtf8,   // names and values are UTF-8 text
  kBytes,  // each byte is one character U+0000-U+00FF
};

// Appends `bytes` as a JSON string. With kUtf8, `bytes` must be valid UTF-8.
void AppendString(std::string& out, const std::string& bytes, Strings strings);

// Writes the tree as JSON, one member a line when `pretty`. With kUtf8, a
// name or value that is not valid UTF-8 is refused (ToolError naming it)
// before anything is written.
void WriteTree(Output& out, const CQuorElement& root, Strings strings, bool pretty);

// Builds the tree that the JSON describes through the building operations.
// Throws ToolError saying what is wrong, where in the JSON, and for a
// refused name which element it belongs to.
std::unique_ptr<JQuorElement> BuildTree(const std::string& text, Strings strings);

}  // namespace quorxml::tool::json

#endif  // QUORXML_TOOLS_JSON_H_
