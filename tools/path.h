#ifndef QUORXML_TOOLS_PATH_H_
#define QUORXML_TOOLS_PATH_H_

// Paths name one element or one attribute of a tree: child elements from the
// root down, separated by slashes, then optionally @ and an attribute name
// (Section/Item@title). In element names a backslash takes the next
// character literally (\/ \@ \\); the attribute name runs from the first
// unescaped @ to the end, exactly as written. The empty path is the root.

#include <string>
#include <string_view>
#include <vector>

namespace quorxml::tool {

struct Path {
  std::vector<std::string> elements;
  bool has_attribute = false;
  std::string attribute;
};

// Throws ToolError (a wrong command line) naming `command` when the path
// ends in a lone backslash.
Path ParsePath(const std::string& text, const char* command);

// Appends one element name to a path in the syntax above: a slash before it
// unless the path is empty, and a backslash before each /, @ and \ of it.
void AppendSegment(std::string& path, std::string_view name);

// How messages name an element: the root by its name, in double quotes and
// with display escapes (the root is never part of a path), any other by its
// path from the root. Both already made visible.
std::string RootLabel(std::string_view root_name);     // the root element "doc"
std::string ElementLabel(std::string_view path);       // element Section/Item
std::string Label(std::string_view root_name, bool is_root, std::string_view path);

}  // namespace quorxml::tool

#endif  // QUORXML_TOOLS_PATH_H_
