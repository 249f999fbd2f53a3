#ifndef QUORXML_CLASSLIB_ELEMENT_ACCESS_H_
#define QUORXML_CLASSLIB_ELEMENT_ACCESS_H_

// How the class library holds an element, for the shared core: names as
// std::string, children as owned JQuorElement pointers, failures thrown as
// QuorResult. Internal to the library and its own tools; clients use the
// roles.
//
// A root (an element made outside any PoolScope) owns the pool of its tree;
// every element below it lives in that pool and is ended by Release, never
// by delete.

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "classlib/pool.h"
#include "core/failure.h"
#include "quorxml/element.h"

namespace quorxml {

// Every child: made by its parent for its table, and never anywhere else
// (roots are plain CQuorElements). The dynamic type tells a child from a
// root, which the exported layout has no member for.
class ChildElement final : public CQuorElement {};

struct ElementAccess {
  // Ends an element wherever it lives: a root by delete, any other element
  // in its tree's pool.
  static void Release(CQuorElement* element) noexcept;
  struct Releaser {
    void operator()(CQuorElement* element) const noexcept { Release(element); }
  };

  using Node = CQuorElement;
  using Entry = JQuorElement*;
  using Owned = std::unique_ptr<CQuorElement, Releaser>;

  static AttributeTable& Attributes(Node& node) { return node.m_attributes; }
  static const AttributeTable& Attributes(const Node& node) { return node.m_attributes; }
  static ChildTable& Children(Node& node) { return node.m_children; }
  static const ChildTable& Children(const Node& node) { return node.m_children; }
  static Pool& PoolOf(const Node& node) { return *node.m_children.get_allocator().pool(); }
  static bool OwnsPool(const Node& node) { return PoolOf(node).Owner() == &node; }
  static const std::string& Name(const Node& node) { return node.m_name; }

  // Every child is created by its parent, so every entry is a CQuorElement.
  static Node& Deref(JQuorElement* entry) { return *static_cast<CQuorElement*>(entry); }
  static const Node& Deref(const JQuorElement* entry) { return *static_cast<const CQuorElement*>(entry); }
  static Node& Get(const Owned& owned) { return *owned; }

  static const std::string& NameOf(const Node& node) { return node.m_name; }
  // Every name below the root changes here, so that its tree's pool keeps
  // account of the names that hold heap memory.
  static void SetName(Node& node, std::string name) {
    if (OwnsPool(node)) {
      node.m_name = std::move(name);
    } else {
      PoolOf(node).Exchange(node.m_name, name);
    }
  }
  // A name read from text goes straight into the element's own string,
  // without a string of its own on the way. The name's string stays where it
  // is, so only whether it holds heap memory can change the account.
  static void SetName(Node& node, std::string_view name) {
    std::string& held = node.m_name;
    if (OwnsPool(node)) {
      held.assign(name);
      return;
    }
    // A fresh child's empty name and a short one stay in the string itself:
    // a new string made in its place copies the characters inline, where
    // assign takes a call into the standard library that weighs for as much
    // as the rest of naming the element. Neither holds heap memory, so the
    // account is as it was, and making a string that short cannot fail.
    if (held.empty() && name.size() <= held.capacity() && !detail::OnHeap(held)) {
      using std::string;
      held.~string();
      ::new (static_cast<void*>(&held)) string(name.data(), name.size());
      return;
    }
    const bool was = detail::OnHeap(held);
    held.assign(name);
    const bool is = detail::OnHeap(held);
    if (was == is) return;
    if (is) {
      PoolOf(node).Track(held);
    } else {
      PoolOf(node).Untrack(held);
    }
  }
  // An attribute value changes in place only here, so that the tree's pool
  // keeps account of the values that hold heap memory.
  static void SetValue(Node& node, std::string& value, std::string text) { PoolOf(node).Exchange(value, text); }
  static bool HeldByParent(const Node& node) { return dynamic_cast<const ChildElement*>(&node) != nullptr; }
  static const std::string& KeyOf(Node& node) { return node.m_name; }

  // A root, for the factory and for callers that own what they make: the
  // root of a tree and a pool of its own.
  static Owned NewRoot();
  // A new, unnamed child, for the reader and for copies of children, in the
  // pool of the current PoolScope.
  static Owned NewElement();
  // A new child named under the naming rule, not yet in any table.
  static Owned CreateElement(std::string name);
  static Entry Adopt(Owned&& owned) noexcept { return owned.release(); }
  static void Replace(Entry& slot, Entry fresh) noexcept {
    JQuorElement* old = slot;
    slot = fresh;
    Release(&Deref(old));
  }
  static void Dispose(Entry& entry) noexcept {
    Release(&Deref(entry));
    entry = nullptr;
  }

  [[noreturn]] static void Raise(const core::Failure& failure);
  [[noreturn]] static void Raise(const core::Failure& failure, const std::string& value);
  [[noreturn]] static void Raise(const core::Failure& failure, std::size_t position);
};

// The pool for the tables of an element being constructed (see PoolScope).
Pool* PoolForNewElement(const CQuorElement* element);

// The null-argument signal: a null pointer argument throws the plain int 1.
template <class T>
inline void RequireNotNull(T* pointer) {
  if (pointer == nullptr) throw 1;
}

// The element behind a role that a client hands to a function that reaches
// its tables (the enumeration views, the typed values): null throws the
// plain int 1, and an element that the library did not make (a client's own
// implementation of the role) raises `foreign`.
template <class Role>
CQuorElement* ElementBehind(Role* role, const core::Failure& foreign) {
  RequireNotNull(role);
  CQuorElement* element = dynamic_cast<CQuorElement*>(role);  // a no-op for a CQuorElement
  if (element == nullptr) ElementAccess::Raise(foreign);
  return element;
}

}  // namespace quorxml

#endif  // QUORXML_CLASSLIB_ELEMENT_ACCESS_H_
