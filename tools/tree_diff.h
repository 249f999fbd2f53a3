#ifndef QUORXML_TOOLS_TREE_DIFF_H_
#define QUORXML_TOOLS_TREE_DIFF_H_

// The walk of two trees in step that finds what differs between them, once
// for every command that needs it: diff prints each change, edit merges
// the changes of two hands.

#include <cstddef>
#include <string>
#include <vector>

#include "classlib/element_access.h"
#include "quorxml/element.h"
#include "tools/path.h"

namespace quorxml::tool {

// Calls, in text order (attributes before children, names in ascending byte
// order), with paths in the syntax of `get`:
//   sink.RootName(from, to)                      the roots' names differ
//   sink.Attribute(sign, path, name, value, at)  '-': only in a, '+': only in b
//   sink.Changed(path, name, from, to, at)       an attribute of both, other value
//   sink.Subtree(sign, path, element, at)        an element only one side holds;
//                                                `path` is its parent's, which the
//                                                sink may extend and must restore
// where `at` is the element of a that the change is made at: the owner of
// the attribute, the parent of the element.
// Without recursion: one frame per pair of elements of one path, its two
// child tables merged by name.
template <class Sink>
void CompareTrees(Sink& sink, const CQuorElement& a, const CQuorElement& b) {
  using Children = quorxml::ChildTable;
  using Attributes = quorxml::AttributeTable;
  if (ElementAccess::Name(a) != ElementAccess::Name(b)) sink.RootName(ElementAccess::Name(a), ElementAccess::Name(b));
  struct Frame {
    const CQuorElement* at;  // of a
    Children::const_iterator a, a_end, b, b_end;
    std::size_t path_size;  // of the parent's path
  };
  std::string path;
  std::vector<Frame> open;
  auto attributes = [&](const CQuorElement& at, const Attributes& x, const Attributes& y) {
    auto i = x.begin(), j = y.begin();
    while (i != x.end() || j != y.end()) {
      if (j == y.end() || (i != x.end() && i->first < j->first)) {
        sink.Attribute('-', path, i->first, i->second, at);
        ++i;
      } else if (i == x.end() || j->first < i->first) {
        sink.Attribute('+', path, j->first, j->second, at);
        ++j;
      } else {
        if (i->second != j->second) sink.Changed(path, i->first, i->second, j->second, at);
        ++i;
        ++j;
      }
    }
  };
  auto enter = [&](const CQuorElement& x, const CQuorElement& y, std::size_t parent_path) {
    attributes(x, ElementAccess::Attributes(x), ElementAccess::Attributes(y));
    const Children& cx = ElementAccess::Children(x);
    const Children& cy = ElementAccess::Children(y);
    open.push_back(Frame{&x, cx.begin(), cx.end(), cy.begin(), cy.end(), parent_path});
  };
  enter(a, b, 0);
  while (!open.empty()) {
    Frame& top = open.back();
    const bool more_a = top.a != top.a_end, more_b = top.b != top.b_end;
    if (!more_a && !more_b) {
      path.resize(top.path_size);
      open.pop_back();
      continue;
    }
    const std::size_t here = path.size();
    if (!more_b || (more_a && top.a->first < top.b->first)) {
      const CQuorElement& only = ElementAccess::Deref(top.a->second);
      ++top.a;
      sink.Subtree('-', path, only, *top.at);
    } else if (!more_a || top.b->first < top.a->first) {
      const CQuorElement& only = ElementAccess::Deref(top.b->second);
      ++top.b;
      sink.Subtree('+', path, only, *top.at);
    } else {
      const CQuorElement& x = ElementAccess::Deref(top.a->second);
      const CQuorElement& y = ElementAccess::Deref(top.b->second);
      ++top.a;
      ++top.b;
      AppendSegment(path, ElementAccess::Name(x));
      enter(x, y, here);  // invalidates `top`
    }
  }
}

}  // namespace quorxml::tool

#endif  // QUORXML_TOOLS_TREE_DIFF_H_
