#ifndef QUORXML_CORE_WRITER_H_
#define QUORXML_CORE_WRITER_H_

#include <cstddef>
#include <string>
#include <vector>

#include "core/binding.h"
#include "core/escape.h"

namespace quorxml::core {

// Writes `root` and its subtree in the text form, appending to `out`:
//
//   <name attr="escaped value" ...>children...</name>    with children
//   <name attr="escaped value" .../>                       without
//
// attributes and children in ascending order of their names, nothing between
// the pieces. Every element's text is exactly the run of bytes it would write
// on its own, so one buffer serves the whole tree: the cost is linear in the
// output at every depth, and an explicit stack replaces recursion. The tree
// is not changed.
template <class B>
void Write(typename B::Node& root, std::string& out) {
  using Node = typename B::Node;
  using Iterator = typename std::decay_t<decltype(B::Children(std::declval<Node&>()))>::const_iterator;

  struct Frame {
    Iterator next, end;
    std::size_t name_at, name_size;  // where the start tag put the name in `out`
  };
  std::vector<Frame> open;

  // Writes the start tag; pushes a frame when children follow.
  auto start = [&](Node& node) {
    out.push_back('<');
    const std::size_t name_at = out.size();
    B::AppendName(out, node);
    const std::size_t name_size = out.size() - name_at;
    for (const auto& [name, value] : B::Attributes(node)) {
      out.push_back(' ');
      out.append(name);
      out.append("=\"", 2);
      AppendEscaped(out, value);
      out.push_back('"');
    }
    const auto& children = B::Children(node);
    if (children.empty()) {
      // The short form of an unnamed element without attributes is "</>",
      // which is also the end tag of an unnamed parent: read back, it would
      // end the parent and lose what follows. There, and only there, the
      // long form "<></>" keeps the tree.
      const bool looks_like_end_tag =
          name_size == 0 && B::Attributes(node).empty() && !open.empty() && open.back().name_size == 0;
      out.append(looks_like_end_tag ? "></>" : "/>");
    } else {
      out.push_back('>');
      open.push_back(Frame{children.begin(), children.end(), name_at, name_size});
    }
  };

  start(root);
  while (!open.empty()) {
    Frame& top = open.back();
    if (top.next == top.end) {
      const Frame done = top;
      open.pop_back();
      out.append("</", 2);
      out.append(out, done.name_at, done.name_size);
      out.push_back('>');
      continue;
    }
    Node& child = B::Deref(top.next->second);
    ++top.next;
    start(child);  // may push, so `top` is not used after this
  }
}

}  // namespace quorxml::core

#endif  // QUORXML_CORE_WRITER_H_
