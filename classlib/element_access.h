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
  static const std::string& KeyOf(Node& node) { return node.m_name; }

  static Owned NewElement() { return Owned(new CQuorElement); }
  static Owned CreateElement(std::string name) {
    Owned element(new CQuorElement);
    element->Init(std::move(name));
    return element;
  }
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
