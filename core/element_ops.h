#ifndef QUORXML_CORE_ELEMENT_OPS_H_
#define QUORXML_CORE_ELEMENT_OPS_H_

#include <string>
#include <string_view>
#include <utility>

#include "core/binding.h"
#include "core/find_key.h"
#include "core/readable_name.h"
#include "core/reserved.h"

namespace quorxml::core {

// The naming rule: an element name holds none of the reserved characters.
// Everything else passes, the empty name included.
template <class B>
void CheckName(const std::string& name) {
  for (char c : name) {
    if (kReserved.Contains(c)) B::Raise(kInvalidName);
  }
}

// Every element name a building operation stores: the naming rule, then
// whether the written name would read back as itself (past the naming rule,
// only a space can cut it).
template <class B>
void CheckElementName(const std::string& name) {
  CheckName<B>(name);
  if (!ReadsBackAsElementName(name)) B::Raise(kUnreadableElementName, name);
}

// Every attribute name AddAttribute stores: one that the reader would cut or
// run past is refused, whatever else it holds.
template <class B>
void CheckAttributeName(const std::string& name) {
  if (ReadsBackAsAttributeName(name)) return;
  B::Raise(EndsInEscape(name) ? kAttributeNameEndsInEscape : kUnreadableAttributeName, name);
}

// A child is held under its name: giving it another would leave its parent's
// table keyed by a name the child no longer has, and the written text with
// duplicate or unsorted children. The same name again changes nothing and
// passes; roots are free.
template <class B>
void CheckKeptName(typename B::Node& node, std::string_view name, const Failure& refusal) {
  if (!B::HeldByParent(node)) return;
  const auto& present = B::NameOf(node);
  if (std::string_view(present) != name) B::Raise(refusal, std::string(name));
}

// Init and InitRoot: the name is checked, then replaces the old one; the
// tables stay as they are.
template <class B>
void Rename(typename B::Node& node, std::string name) {
  CheckElementName<B>(name);
  CheckKeptName<B>(node, name, kRenameChild);
  B::SetName(node, std::move(name));
}

// AddAttribute: a name that would not read back is refused; names are unique
// within an element, and a duplicate is refused with the stored value kept.
template <class B>
void AddAttribute(typename B::Node& node, std::string name, std::string value) {
  CheckAttributeName<B>(name);
  auto& table = B::Attributes(node);
  auto it = table.lower_bound(name);
  if (it != table.end() && it->first == name) B::Raise(kDuplicateAttribute, name);
  table.emplace_hint(it, std::move(name), std::move(value));
}

// Replacing an attribute: added as AddAttribute adds it when the element has
// none of that name, its value replaced otherwise.
// A name already stored takes its new value without another look at the name.
template <class B>
void SetAttribute(typename B::Node& node, std::string name, std::string value) {
  auto& table = B::Attributes(node);
  auto it = table.lower_bound(name);
  if (it != table.end() && it->first == name) {
    B::SetValue(node, it->second, std::move(value));
    return;
  }
  CheckAttributeName<B>(name);
  table.emplace_hint(it, std::move(name), std::move(value));
}

// Removing an attribute: false when the element has none of that name.
template <class B>
bool RemoveAttribute(typename B::Node& node, const std::string& name) {
  auto& table = B::Attributes(node);
  auto it = FindKey(table, name);
  if (it == table.end()) return false;
  table.erase(it);
  return true;
}

// Removing a child: its entry leaves the table first, then the child goes
// as a replaced child goes (the class library ends its subtree; a COM child
// that a client still holds lives on as a root). False when the element has
// no child of that name.
template <class B>
bool RemoveChild(typename B::Node& node, const std::string& name) {
  auto& table = B::Children(node);
  auto it = FindKey(table, name);
  if (it == table.end()) return false;
  typename B::Entry removed = std::move(it->second);
  table.erase(it);
  B::Dispose(removed);
  return true;
}

// AddElement: the naming rule and readability first, then uniqueness, then a
// new child named `name` that the element owns from here on. Returns its
// table entry.
template <class B>
typename B::Entry& AddChild(typename B::Node& node, std::string name) {
  CheckElementName<B>(name);
  auto& table = B::Children(node);
  auto it = table.lower_bound(name);
  if (it != table.end() && it->first == name) B::Raise(kDuplicateElement, name);
  typename B::Owned child = B::CreateElement(name);
  // The entry goes in empty and receives the child only once it exists, so
  // a failed insertion leaves nothing behind.
  auto entry = table.emplace_hint(it, std::move(name), typename B::Entry{});
  entry->second = B::Adopt(std::move(child));
  return entry->second;
}

// GetAttribute: one exact, case-sensitive search of the attribute table.
template <class B>
const std::string& FindAttribute(typename B::Node& node, const std::string& name) {
  auto& table = B::Attributes(node);
  auto it = FindKey(table, name);
  if (it == table.end()) B::Raise(kNoSuchAttribute, name);
  return it->second;
}

// GetElement: one exact, case-sensitive search of the child table.
template <class B>
typename B::Entry& FindChild(typename B::Node& node, const std::string& name) {
  auto& table = B::Children(node);
  auto it = FindKey(table, name);
  if (it == table.end()) B::Raise(kNoSuchElement, name);
  return it->second;
}

}  // namespace quorxml::core

#endif  // QUORXML_CORE_ELEMENT_OPS_H_
