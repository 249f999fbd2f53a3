#ifndef QUORXML_TOOLS_TREE_EDIT_H_
#define QUORXML_TOOLS_TREE_EDIT_H_

// Walking a path down a tree that a command changes.

#include <cstddef>
#include <string>
#include <vector>

#include "quorxml/element.h"
#include "quorxml/result.h"

namespace quorxml::tool {

// The element that the first `count` names of `names` lead to from `root`,
// looked up through the loader role; a missing one ends the command with the
// lookup's own message, as `get` gives it.
CQuorElement& Descend(CQuorElement& root, const std::vector<std::string>& names, std::size_t count);

// Ends the command for an element or attribute `name` that `at` does not
// hold, with the lookup's own message (as `get` gives it) and, when given,
// `hint` on a line of its own below it.
[[noreturn]] void NotFound(CQuorElement& at, const std::string& name, bool attribute, const std::string& hint = {});

// Throws ToolError (invalid input) with the component's message, made
// visible, and `context` on a line of its own below it.
[[noreturn]] void Refused(const QuorResult& failure, const std::string& context);

}  // namespace quorxml::tool

#endif  // QUORXML_TOOLS_TREE_EDIT_H_
