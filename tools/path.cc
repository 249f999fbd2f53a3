/*
 * Turns a PATH argument into element names and an optional attribute name, and writes element
 * names back in the same syntax. ParsePath takes out the backslashes that AppendSegment puts in,
 * so the two have to agree on which characters are special. The label functions word an element
 * for messages from its name or finished path.
 */
#include "tools/path.h"

#include "tools/io.h"
#include "tools/visible.h"

namespace quorxml::tool {

Path ParsePath(const std::string& text, const char* command) {
  Path path;
  if (text.empty()) return path;
  std::string segment;
  // For example, a\/b/c@d/e gives the elements a/b and c and the attribute d/e.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      if (++i == text.size()) {
        throw ToolError{kExitUsage, std::string("quorxml ") + command + ": the PATH ends in a lone backslash"};
      }
      segment.push_back(text[i]);
    } else if (c == '/') {
      path.elements.push_back(std::move(segment));
      // A moved-from string has unspecified content, so it is emptied before the next name.
      segment.clear();
    } else if (c == '@') {
      path.has_attribute = true;
      // A trailing @ gives the empty attribute name.
      path.attribute = text.substr(i + 1);
      break;
    } else {
      segment.push_back(c);
    }
  }
  // "@name" alone is an attribute of the root; "a/@name" one of a's child
  // with the empty name.
  if (!(path.has_attribute && path.elements.empty() && segment.empty())) path.elements.push_back(std::move(segment));
  return path;
}

void AppendSegment(std::string& path, std::string_view name) {
  if (!path.empty()) path.push_back('/');
  for (char c : name) {
    if (c == '/' || c == '@' || c == '\\') path.push_back('\\');
    path.push_back(c);
  }
}

std::string RootLabel(std::string_view root_name) {
  std::string label = "the root element \"";
  AppendVisible(label, root_name, Quoting::kQuoted);
  label.push_back('"');
  return label;
}

std::string ElementLabel(std::string_view path) {
  // Only the root's child with the empty name has the empty path.
  return path.empty() ? std::string("element \"\"") : "element " + VisibleMessage(path);
}

std::string Label(std::string_view root_name, bool is_root, std::string_view path) {
  return is_root ? RootLabel(root_name) : ElementLabel(path);
}

}  // namespace quorxml::tool
