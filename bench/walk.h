#ifndef QUORXML_BENCH_WALK_H_
#define QUORXML_BENCH_WALK_H_

// The two traversals that every library's build and lookup run: the same
// order, the same calls per element, an explicit stack so that the deep
// chain needs no recursion of ours. Only the per-library calls differ.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "documents.h"

namespace bench {

// Adds every attribute and child of the document below `root`:
// add_attribute(handle, const Attribute&), add_child(handle, const std::string&) -> handle.
template <class Handle, class AddAttribute, class AddChild>
void BuildWalk(const Document& doc, Handle root, AddAttribute add_attribute, AddChild add_child) {
  std::vector<std::pair<std::uint32_t, Handle>> todo{{0, root}};
  while (!todo.empty()) {
    const auto [index, handle] = todo.back();
    todo.pop_back();
    const Node& node = doc.nodes[index];
    for (const Attribute& a : node.attributes) add_attribute(handle, a);
    for (std::uint32_t child : node.children) todo.emplace_back(child, add_child(handle, doc.nodes[child].name));
  }
}

// Looks every attribute and every child_stride-th child up by name, and walks
// on into the children found: attribute(handle, const std::string&) -> bool,
// child(handle, const std::string&) -> handle (false when not found). Returns
// the number of lookups that found their target.
template <class Handle, class FindAttribute, class FindChild>
std::size_t LookupWalk(const Document& doc, Handle root, FindAttribute attribute, FindChild child) {
  std::size_t found = 0;
  std::vector<std::pair<std::uint32_t, Handle>> todo{{0, root}};
  while (!todo.empty()) {
    const auto [index, handle] = todo.back();
    todo.pop_back();
    const Node& node = doc.nodes[index];
    for (const Attribute& a : node.attributes) found += attribute(handle, a.name) ? 1 : 0;
    for (std::size_t i = 0; i < node.children.size(); i += doc.child_stride) {
      const std::uint32_t c = node.children[i];
      Handle h = child(handle, doc.nodes[c].name);
      if (!h) continue;
      ++found;
      todo.emplace_back(c, h);
    }
  }
  return found;
}

}  // namespace bench

#endif  // QUORXML_BENCH_WALK_H_
