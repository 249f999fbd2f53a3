#include <string>
#include <vector>

#include "quorxml/result.h"
#include "tools/commands.h"
#include "tools/document.h"
#include "tools/io.h"
#include "tools/visible.h"

namespace quorxml::tool {
namespace {

// A path names child elements from the root down, separated by slashes, and
// may end in @ and an attribute name: Section/Item@title. In element names a
// backslash takes the next character literally (\/ \@ \\); the attribute name
// runs from the first unescaped @ to the end, exactly as written. The empty
// path is the root itself.
struct Path {
  std::vector<std::string> elements;
  bool has_attribute = false;
  std::string attribute;
};

Path Parse(const std::string& text) {
  Path path;
  if (text.empty()) return path;
  std::string segment;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      if (++i == text.size()) throw ToolError{kExitUsage, "quorxml get: the PATH ends in a lone backslash"};
      segment.push_back(text[i]);
    } else if (c == '/') {
      path.elements.push_back(std::move(segment));
      segment.clear();
    } else if (c == '@') {
      path.has_attribute = true;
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

}  // namespace

int Get(const GetOptions& options) {
  const Path path = Parse(options.path);
  Document document;
  {
    const std::string text = ReadInput(options.file);
    document = Load(text);
  }

  // The walk goes through the loader role, as a client's code would.
  JQuorLoader* at = document.root.get();
  std::string value;
  try {
    for (const std::string& name : path.elements) at->GetElement(name, &at);
    if (path.has_attribute) {
      at->GetAttribute(path.attribute, &value);
    } else {
      dynamic_cast<JQuorElement*>(at)->Persist(&value);
    }
  } catch (const QuorResult& failure) {
    throw ToolError{kExitInvalid, VisibleMessage(failure.what())};
  }
  value.push_back('\n');
  Output out;
  out.Put(value);
  out.Flush();
  return kExitOk;
}

}  // namespace quorxml::tool
