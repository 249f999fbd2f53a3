#ifndef QUORXML_CORE_BINDING_H_
#define QUORXML_CORE_BINDING_H_

// The element core is written once, as templates over a binding B that says
// how one build holds an element. The class library holds names as
// std::string and children as owned pointers; the COM server holds names as
// BSTRs and children as counted interface references. The algorithms below
// see only this surface:
//
//   types
//     B::Node          the element class
//     B::Entry         what the child table maps a name to (a pointer, a reference)
//     B::Owned         sole ownership of an element not yet in any table
//   data
//     B::Attributes(Node&)  -> std::map<std::string, std::string>&
//     B::Children(Node&)    -> std::map<std::string, Entry>&
//     B::Deref(const Entry&) -> Node&
//     B::SetValue(Node&, std::string& slot, std::string value)   an attribute's value replaced in place
//     B::Get(const Owned&)   -> Node&
//   names
//     B::NameOf(const Node&) -> std::string          the name as narrow text (a reference
//                                                     where the build holds it so)
//     B::HeldByParent(const Node&) -> bool            whether a parent's table holds the
//                                                     element under its present name
//     B::SetName(Node&, std::string_view name)       a name read from text, or a new name
//     B::KeyOf(Node&) -> std::string                  the key a read child is stored under
//   elements
//     B::NewElement() -> Owned                        a new, unnamed element
//     B::CreateElement(std::string name) -> Owned     a new element named under the naming rule
//     B::Adopt(Owned&&) -> Entry                      ownership moves into a table entry
//     B::Replace(Entry& slot, Entry fresh)             fresh takes the slot; the old element is disposed of
//     B::Dispose(Entry&)                              the element leaves the table's keeping
//   failures (each throws; never returns)
//     B::Raise(const Failure&)
//     B::Raise(const Failure&, const std::string& value)   fills %1 with value
//     B::Raise(const Failure&, std::size_t position)       fills %1 with the position in decimal

#include "core/failure.h"

#endif  // QUORXML_CORE_BINDING_H_
