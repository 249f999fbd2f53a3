#include "quorxml/enumerate.h"

#include "classlib/element_access.h"
#include "core/enumerate.h"

using quorxml::ElementAccess;
using quorxml::RequireNotNull;
namespace core = quorxml::core;

namespace {

// Only elements of this library have tables to show.
constexpr core::Failure kForeignElement{core::Status::kUnexpected,
                                        "Cannot enumerate an element that the class library did not create."};

template <class Role>
CQuorElement* ElementBehind(Role* role) {
  RequireNotNull(role);
  CQuorElement* element = dynamic_cast<CQuorElement*>(role);  // a no-op for a CQuorElement
  if (element == nullptr) ElementAccess::Raise(kForeignElement);
  return element;
}

}  // namespace

CQuorAttributes::CQuorAttributes(JQuorLoader* element) : m_element(ElementBehind(element)) {}
CQuorAttributes::CQuorAttributes(JQuorElement* element) : m_element(ElementBehind(element)) {}
CQuorAttributes::CQuorAttributes(JQuorSaver* element) : m_element(ElementBehind(element)) {}
CQuorAttributes::CQuorAttributes(CQuorElement* element) : m_element(ElementBehind(element)) {}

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

CQuorChildren::CQuorChildren(JQuorLoader* element) : m_element(ElementBehind(element)) {}
CQuorChildren::CQuorChildren(JQuorElement* element) : m_element(ElementBehind(element)) {}
CQuorChildren::CQuorChildren(JQuorSaver* element) : m_element(ElementBehind(element)) {}
CQuorChildren::CQuorChildren(CQuorElement* element) : m_element(ElementBehind(element)) {}

CQuorChildren::const_iterator CQuorChildren::begin() const noexcept {
  return const_iterator(ElementAccess::Children(*m_element).begin());
}
CQuorChildren::const_iterator CQuorChildren::end() const noexcept {
  return const_iterator(ElementAccess::Children(*m_element).end());
}
std::size_t CQuorChildren::size() const noexcept { return ElementAccess::Children(*m_element).size(); }
bool CQuorChildren::empty() const noexcept { return ElementAccess::Children(*m_element).empty(); }

bool CQuorChildren::Contains(const std::string& name) const { return core::HasChild<ElementAccess>(*m_element, name); }

JQuorLoader* CQuorChildren::Find(const std::string& name) const {
  JQuorElement** entry = core::LookUpChild<ElementAccess>(*m_element, name);
  return entry == nullptr ? nullptr : &ElementAccess::Deref(*entry);
}
