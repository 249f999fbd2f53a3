#ifndef QUORXML_COM_ELEMENT_ACCESS_H_
#define QUORXML_COM_ELEMENT_ACCESS_H_

// How the COM server holds an element, for the shared core: the name as a
// BSTR holder, children as counted IQuorElement references, failures thrown
// as GrelResult with the core's status.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "com/element.h"
#include "grel/ladder.h"
#include "core/failure.h"

namespace quorxml::com {

struct ComElementAccess {
  using Node = CQuorElement;
  using Entry = CountedRef<IQuorElement>;
  using Owned = CountedRef<IQuorElement>;

  static std::map<std::string, std::string>& Attributes(Node& node) { return node.m_attributes; }
  static std::map<std::string, Entry>& Children(Node& node) { return node.m_children; }

  // Every child is an element object of this server, created by its parent.
  static Node& Deref(const Entry& entry) { return *static_cast<CQuorElement*>(entry.get()); }
  static Node& Get(const Owned& owned) { return Deref(owned); }
  static void SetValue(Node&, std::string& value, std::string text) { value = std::move(text); }

  static std::string NameOf(const Node& node) { return node.m_name.ToString(); }
  static void SetName(Node& node, std::string_view name) { node.m_name = GrelBSTR(std::string(name)); }
  static bool HeldByParent(const Node& node) { return node.m_held; }

  // A child read from text is stored under the name it gives when asked
  // through its own interface.
  static std::string KeyOf(Node& node) {
    IQuorElement* element = &node;
    CheckNullDereference(element);
    GrelBSTR name;
    ReRaiseIfFailed(element->GetName(name.CopyOnWrite()));
    return name.ToString();
  }

  static Owned NewElement() {
    IQuorElement* element = nullptr;
    ReRaiseIfFailed(CQuorElement::NewElement(nullptr, &element));
    return Owned::Adopt(element);
  }
  static Owned CreateElement(std::string name) { return CQuorElement::CreateElement(std::move(name)); }
  static Entry Adopt(Owned&& owned) noexcept {
    Deref(owned).m_held = true;
    return std::move(owned);
  }
  static void Replace(Entry& slot, Entry fresh) noexcept {
    if (slot) Deref(slot).m_held = false;
    slot = std::move(fresh);
  }
  static void Dispose(Entry& entry) noexcept {
    if (!entry) return;
    Deref(entry).m_held = false;
    entry.Release();
  }

  [[noreturn]] static void Raise(const core::Failure& failure) {
    throw GrelResult(StatusOf(failure), failure.text, LastDescription::Complete);
  }
  [[noreturn]] static void Raise(const core::Failure& failure, const std::string& value) {
    std::string message = GrelFormat(failure.text) << value;
    throw GrelResult(StatusOf(failure), std::move(message), LastDescription::Complete);
  }
  [[noreturn]] static void Raise(const core::Failure& failure, std::size_t position) {
    // Plain decimal whatever the global locale: the formatter's stream
    // would group the digits of a number under a locale that groups them.
    std::string message = GrelFormat(failure.text) << std::to_string(position);
    throw GrelResult(StatusOf(failure), std::move(message), LastDescription::Complete);
  }

 private:
  static HRESULT StatusOf(const core::Failure& failure) {
    return static_cast<HRESULT>(static_cast<std::uint32_t>(failure.status));
  }
};

}  // namespace quorxml::com

#endif  // QUORXML_COM_ELEMENT_ACCESS_H_
