#include <string>

#include "quorxml/result.h"
#include "tools/commands.h"
#include "tools/document.h"
#include "tools/io.h"
#include "tools/path.h"
#include "tools/visible.h"

namespace quorxml::tool {

int Get(const GetOptions& options) {
  const Path path = ParsePath(options.path, "get");
  Document document;
  {
    const std::string text = ReadInput(options.file);
    document = LoadReported(text, options.file, options.strict, "get");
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
    // The library's message names one element or attribute; the user asked
    // for a path in a file, which the message names too. A path starts below
    // the root, which is a common slip.
    std::string message = "quorxml get: " + DisplayName(options.file) + ", " + VisibleName(options.path) + ": " +
                          VisibleMessage(failure.what());
    std::string root_name;
    document.root->GetName(&root_name);
    if (!path.elements.empty() && path.elements.front() == root_name) {
      message += "\n(paths start below the root element " + VisibleName(path.elements.front()) + ")";
    }
    throw ToolError{kExitInvalid, message};
  }
  value.push_back('\n');
  Output out;
  out.Put(value);
  out.Flush();
  return kExitOk;
}

}  // namespace quorxml::tool
