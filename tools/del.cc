/*
 * Deletes the attribute or element that a path names. The path is parsed and checked before the
 * file is read, the tree is changed in memory, and its canonical text is written back last.
 */
#include <string>

#include "quorxml/values.h"

#include "tools/commands.h"
#include "tools/document.h"
#include "tools/io.h"
#include "tools/path.h"
#include "tools/rewrite.h"
#include "tools/tree_edit.h"

namespace quorxml::tool {

// Removes one attribute, or one element with everything below it, through
// the library's editing operations.
int Del(const DelOptions& options) {
  const Path path = ParsePath(options.path, "del");
  if (!path.has_attribute && path.elements.empty()) {
    throw ToolError{kExitUsage, "quorxml del: the PATH names the root element, which cannot be removed"};
  }
  const WriteOptions write{"del", options.file, !IsStandardInput(options.file), options.force, options.strict,
                          options.lock_timeout};
  Source source = ReadForRewrite(write);
  CQuorElement& root = *source.document.root;

  if (path.has_attribute) {
    CQuorElement& owner = Descend(root, path.elements, path.elements.size());
    if (!quorxml::RemoveAttribute(&owner, path.attribute)) NotFound(owner, path.attribute, true);
  } else {
    // The root check above keeps the list of names non-empty here, so size() - 1 cannot wrap. For
    // the names a and b the count is 1, and b is removed from the element reached.
    CQuorElement& parent = Descend(root, path.elements, path.elements.size() - 1);
    if (!quorxml::RemoveElement(&parent, path.elements.back())) NotFound(parent, path.elements.back(), false);
  }
  WriteBack(write, source, CanonicalText(root, source));
  return kExitOk;
}

}  // namespace quorxml::tool
