#ifndef QUORXML_CLASSLIB_ELEMENT_ACCESS_H_
#define QUORXML_CLASSLIB_ELEMENT_ACCESS_H_

// How the class library holds an element, for the shared core: names as
// std::string, children as owned JQuorElement pointers, failures thrown as
// QuorResult. Internal to the library and its own tools; clients use the
// roles.

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "core/failure.h"
#include "quorxml/element.h"

namespace quorxml {

// Every child: made by its parent for its table, and never anywhere else
// (roots are plain CQuorElements). The dynamic type tells a child from a
// root, which the exported layout has no member for.
class ChildElement final : public CQuorElement {};

struct ElementAccess {
  using Node = CQuorElement;
  using Entry = JQuorElement*;
  using Owned = std::unique_ptr<CQuorElement>;

  static std::map<std::string, std::string>& Attributes(Node& node) { return node.m_attributes; }
  static const std::map<std::string, std::string>& Attributes(const Node& node) { return node.m_attributes; }
  static std::map<std::string, JQuorElement*>& Children(Node& node) { return node.m_children; }
  static const std::map<std::string, JQuorElement*>& Children(const Node& node) { return node.m_children; }
  static const std::string& Name(const Node& node) { return node.m_name; }

  // Every child is created by its parent, so every entry is a CQuorElement.
  static Node& Deref(JQuorElement* entry) { return *static_cast<CQuorElement*>(entry); }
  static const Node& Deref(const JQuorElement* entry) { return *static_cast<const CQuorElement*>(entry); }
  static Node& Get(const Owned& owned) { return *owned; }

  static void AppendName(std::string& out, const Node& node) { out.append(node.m_name); }
  static void SetName(Node& node, std::string name) { node.m_name = std::move(name); }
  static bool HeldByParent(const Node& node) { return dynamic_cast<const ChildElement*>(&node) != nullptr; }
  static const std::string& KeyOf(Node& node) { return node.m_name; }

  // A root, for the factory and for callers that own what they make.
  static Owned NewRoot() { return Owned(new CQuorElement); }
  // A new, unnamed child, for the reader and for copies of children.
  static Owned NewElement() { return Owned(new ChildElement); }
  // A new child named under the naming rule, not yet in any table.
  static Owned CreateElement(std::string name);
  static Entry Adopt(Owned&& owned) noexcept { return owned.release(); }
  static void Replace(Entry& slot, Entry fresh) noexcept {
    JQuorElement* old = slot;
    slot = fresh;
    delete old;
  }
  static void Dispose(Entry& entry) noexcept {
    delete entry;
    entry = nullptr;
  }

  [[noreturn]] static void Raise(const core::Failure& failure);
  [[noreturn]] static void Raise(const core::Failure& failure, const std::string& value);
  [[noreturn]] static void Raise(const core::Failure& failure, std::size_t position);
};

// The null-argument signal: a null pointer argument throws the plain int 1.
template <class T>
inline void RequireNotNull(T* pointer) {
  if (pointer == nullptr) throw 1;
}

}  // namespace quorxml

#endif  // QUORXML_CLASSLIB_ELEMENT_ACCESS_H_
