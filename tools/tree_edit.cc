/*
 * Turns failed lookups, which arrive as QuorResult exceptions, into ToolErrors that carry the
 * lookup's own message and kExitInvalid.
 */
#include "tools/tree_edit.h"

#include "quorxml/result.h"
#include "tools/io.h"
#include "tools/visible.h"

namespace quorxml::tool {

CQuorElement& Descend(CQuorElement& root, const std::vector<std::string>& names, std::size_t count) {
  JQuorLoader* at = &root;
  try {
    // A count of 0 yields the root itself; count must not exceed names.size(), since the indexing
    // is unchecked.
    for (std::size_t i = 0; i < count; ++i) at->GetElement(names[i], &at);
  } catch (const QuorResult& failure) {
    throw ToolError{kExitInvalid, VisibleMessage(failure.what())};
  }
  // Every element of a tree the class library reads is a CQuorElement.
  return *static_cast<CQuorElement*>(at);
}

void NotFound(CQuorElement& at, const std::string& name, bool attribute, const std::string& hint) {
  // The lookup is repeated just for the exception it throws, whose text becomes the message.
  try {
    if (attribute) {
      std::string value;
      at.GetAttribute(name, &value);
    } else {
      JQuorLoader* element = nullptr;
      at.GetElement(name, &element);
    }
  } catch (const QuorResult& failure) {
    if (hint.empty()) throw ToolError{kExitInvalid, VisibleMessage(failure.what())};
    Refused(failure, hint);
  }
  // Reached when the lookup succeeds after all; a [[noreturn]] function must still throw here.
  throw ToolError{kExitInvalid, "quorxml: internal error: the lookup of " + VisibleName(name) + " did not fail"};
}

void Refused(const QuorResult& failure, const std::string& context) {
  throw ToolError{kExitInvalid, VisibleMessage(failure.what()) + "\n  " + context};
}

}  // namespace quorxml::tool
