#ifndef QUORXML_CORE_ENUMERATE_H_
#define QUORXML_CORE_ENUMERATE_H_

// Reading a tree whose names the reader does not know: whether an attribute
// or a child exists, and the names of both tables in table order (ascending
// byte order, the order of the written text). A missing name is an answer
// here, not a failure.

#include <string>
#include <vector>

#include "core/binding.h"
#include "core/find_key.h"

namespace quorxml::core {

// The attribute's value, or null when the element has none of that name.
template <class B>
const std::string* LookUpAttribute(typename B::Node& node, const std::string& name) {
  auto& table = B::Attributes(node);
  auto it = FindKey(table, name);
  return it == table.end() ? nullptr : &it->second;
}

// The child's table entry, or null when the element has no child of that
// name.
template <class B>
typename B::Entry* LookUpChild(typename B::Node& node, const std::string& name) {
  auto& table = B::Children(node);
  auto it = FindKey(table, name);
  return it == table.end() ? nullptr : &it->second;
}

template <class B>
bool HasAttribute(typename B::Node& node, const std::string& name) {
  return LookUpAttribute<B>(node, name) != nullptr;
}

template <class B>
bool HasChild(typename B::Node& node, const std::string& name) {
  return LookUpChild<B>(node, name) != nullptr;
}

// The keys of one table, in its order.
template <class Table>
std::vector<std::string> KeysOf(const Table& table) {
  std::vector<std::string> keys;
  keys.reserve(table.size());
  for (const auto& entry : table) keys.push_back(entry.first);
  return keys;
}

template <class B>
std::vector<std::string> AttributeNames(typename B::Node& node) {
  return KeysOf(B::Attributes(node));
}

template <class B>
std::vector<std::string> ChildNames(typename B::Node& node) {
  return KeysOf(B::Children(node));
}

}  // namespace quorxml::core

#endif  // QUORXML_CORE_ENUMERATE_H_
