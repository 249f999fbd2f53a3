#include <string>

#include "quorxml/enumerate.h"
#include "quorxml/result.h"
#include "quorxml/values.h"
#include "tools/commands.h"
#include "tools/document.h"
#include "tools/io.h"
#include "tools/path.h"
#include "tools/rewrite.h"
#include "tools/tree_edit.h"
#include "tools/visible.h"

namespace quorxml::tool {

// Sets one attribute, adding or replacing it (and with --create adding the
// elements on the way) through the library's editing operations, so that
// their naming rules and messages apply to every name that is stored. A value is any bytes: the writer
// escapes what needs it.
int Set(const SetOptions& options) {
  const Path path = ParsePath(options.path, "set");
  if (!path.has_attribute) {
    throw ToolError{kExitUsage,
                    "quorxml set: the PATH names an element, and set changes an attribute: end the PATH in @ and the "
                    "attribute's name (Section/Item@title)"};
  }
  const WriteOptions write{"set", options.file, !IsStandardInput(options.file), options.force, options.strict,
                          options.lock_timeout};
  Source source = ReadForRewrite(write);
  CQuorElement& root = *source.document.root;

  CQuorElement* at = &root;
  std::string where;  // the path so far, for messages
  for (const std::string& name : path.elements) {
    AppendSegment(where, name);
    if (JQuorLoader* found = CQuorChildren(at).Find(name)) {
      at = ElementRole(found).element();
      continue;
    }
    if (!options.create) NotFound(*at, name, false, "--create adds the elements that are missing on the way");
    JQuorSaver* added = nullptr;
    try {
      at->AddElement(name, &added);
    } catch (const QuorResult& failure) {
      Refused(failure, "adding " + ElementLabel(where) + ", as the PATH asks");
    }
    at = ElementRole(added).element();
  }

  auto RootName = [&root] {
    std::string name;
    root.GetName(&name);
    return name;
  };
  try {
    quorxml::Set(at, path.attribute, options.value);
  } catch (const QuorResult& failure) {
    Refused(failure, "adding attribute " + VisibleName(path.attribute) + " to " +
                         Label(RootName(), path.elements.empty(), where));
  }
  WriteBack(write, source, CanonicalText(root, source));
  return kExitOk;
}

}  // namespace quorxml::tool
