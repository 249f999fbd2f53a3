#include <string>

#include "tools/commands.h"
#include "tools/document.h"
#include "tools/io.h"
#include "tools/path.h"
#include "tools/rewrite.h"
#include "tools/tree_edit.h"

namespace quorxml::tool {

// Removes one attribute, or one element with everything below it. The
// exported classes have no removal operation; the tool takes the entry out
// of its parent's table itself, and the element's own destructor takes the
// subtree down, without recursion.
int Del(const DelOptions& options) {
  const Path path = ParsePath(options.path, "del");
  if (!path.has_attribute && path.elements.empty()) {
    throw ToolError{kExitUsage, "quorxml del: the PATH names the root element, which cannot be removed"};
  }
  const WriteOptions write{"del", options.file, !IsStandardInput(options.file), options.force, options.strict};
  Source source = ReadForRewrite(write);
  CQuorElement& root = *source.document.root;

  if (path.has_attribute) {
    CQuorElement& owner = Descend(root, path.elements, path.elements.size());
    if (ElementAccess::Attributes(owner).erase(path.attribute) == 0) NotFound(owner, path.attribute, true);
  } else {
    CQuorElement& parent = Descend(root, path.elements, path.elements.size() - 1);
    auto& children = ElementAccess::Children(parent);
    const auto found = children.find(path.elements.back());
    if (found == children.end()) NotFound(parent, path.elements.back(), false);
    JQuorElement* removed = found->second;
    children.erase(found);
    ElementAccess::Dispose(removed);
  }
  WriteBack(write, source, CanonicalText(root, source));
  return kExitOk;
}

}  // namespace quorxml::tool
