/*
 * Gives range-style, read-only views over the attribute and child tables of one element. A view
 * keeps just a pointer to the element, checked once in the constructor, and every later call goes
 * through that pointer to the live tables. So a view copies nothing, shows entries added after it
 * was made, and must not outlive its element.
 */
#include "quorxml/enumerate.h"

#include "classlib/element_access.h"
#include "core/enumerate.h"

using quorxml::ElementAccess;
namespace core = quorxml::core;

namespace {

// Only elements of this library have tables to show.
constexpr core::Failure kForeignElement{core::Status::kUnexpected,
                                        "Cannot enumerate an element that the class library did not create."};

}  // namespace

// Null throws the plain int 1 and an element of a foreign class raises kForeignElement, so the
// methods below can dereference m_element unchecked.
CQuorAttributes::CQuorAttributes(JQuorLoader* element) : m_element(quorxml::ElementBehind(element, kForeignElement)) {}
CQuorAttributes::CQuorAttributes(JQuorElement* element) : m_element(quorxml::ElementBehind(element, kForeignElement)) {}
CQuorAttributes::CQuorAttributes(JQuorSaver* element) : m_element(quorxml::ElementBehind(element, kForeignElement)) {}
CQuorAttributes::CQuorAttributes(CQuorElement* element) : m_element(quorxml::ElementBehind(element, kForeignElement)) {}

// Assigning to the element swaps in new tables and destroys the old entries, so iterators taken
// before an assignment must not be used after it.
CQuorAttributes::const_iterator CQuorAttributes::begin() const noexcept {
  return ElementAccess::Attributes(*m_element).begin();
}
CQuorAttributes::const_iterator CQuorAttributes::end() const noexcept {
  return ElementAccess::Attributes(*m_element).end();
}
std::size_t CQuorAttributes::size() const noexcept { return ElementAccess::Attributes(*m_element).size(); }
bool CQuorAttributes::empty() const noexcept { return ElementAccess::Attributes(*m_element).empty(); }

bool CQuorAttributes::Contains(const std::string& name) const {
  return core::HasAttribute<ElementAccess>(*m_element, name);
}

const std::string* CQuorAttributes::Find(const std::string& name) const {
  return core::LookUpAttribute<ElementAccess>(*m_element, name);
}

CQuorChildren::CQuorChildren(JQuorLoader* element) : m_element(quorxml::ElementBehind(element, kForeignElement)) {}
CQuorChildren::CQuorChildren(JQuorElement* element) : m_element(quorxml::ElementBehind(element, kForeignElement)) {}
CQuorChildren::CQuorChildren(JQuorSaver* element) : m_element(quorxml::ElementBehind(element, kForeignElement)) {}
CQuorChildren::CQuorChildren(CQuorElement* element) : m_element(quorxml::ElementBehind(element, kForeignElement)) {}

// Unlike the attribute view, this one wraps the table's iterator in a type of its own.
CQuorChildren::const_iterator CQuorChildren::begin() const noexcept {
  return const_iterator(ElementAccess::Children(*m_element).begin());
}
CQuorChildren::const_iterator CQuorChildren::end() const noexcept {
  return const_iterator(ElementAccess::Children(*m_element).end());
}
std::size_t CQuorChildren::size() const noexcept { return ElementAccess::Children(*m_element).size(); }
bool CQuorChildren::empty() const noexcept { return ElementAccess::Children(*m_element).empty(); }

bool CQuorChildren::Contains(const std::string& name) const { return core::HasChild<ElementAccess>(*m_element, name); }

// Returns null when the lookup yields no slot. Otherwise Deref turns the slot's JQuorElement
// pointer into the concrete element, which then converts to the loader role. The parent still owns
// the child, so callers must not delete it.
JQuorLoader* CQuorChildren::Find(const std::string& name) const {
  JQuorElement** entry = core::LookUpChild<ElementAccess>(*m_element, name);
  return entry == nullptr ? nullptr : &ElementAccess::Deref(*entry);
}
