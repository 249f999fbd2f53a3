/*
 * Turns an object into XML and back through an element tree that lives for one call. PersistImpl
 * passes a new root named m_rootName to Save, then writes it out; Restore reads the text into a
 * root and passes that to Load.
 */
#include "quorxml/persist.h"

#include <memory>
#include <utility>

#include "classlib/element_access.h"
#include "quorxml/element.h"
#include "quorxml/factory.h"

using quorxml::RequireNotNull;

CQuorPersistImpl::CQuorPersistImpl(std::string rootName) : m_rootName(std::move(rootName)) {}
CQuorPersistImpl::CQuorPersistImpl(const CQuorPersistImpl& other)
    : JQuorPersist(other), m_rootName(other.m_rootName) {}
CQuorPersistImpl& CQuorPersistImpl::operator=(const CQuorPersistImpl& other) {
  m_rootName = other.m_rootName;
  return *this;
}
CQuorPersistImpl::~CQuorPersistImpl() {}

void CQuorPersistImpl::PersistImpl(std::string* xml) {
  RequireNotNull(xml);
  CQuorXMLFactory factory;
  JQuorElement* created = nullptr;
  factory.CreateRootElement(m_rootName, &created);
  // The temporary tree goes with the call, whatever Save does.
  std::unique_ptr<JQuorElement> root(created);
  Save(dynamic_cast<JQuorSaver*>(root.get()));
  // Writing to a local first leaves *xml unchanged if Persist throws.
  std::string text;
  root->Persist(&text);
  *xml = std::move(text);
}

void CQuorPersistImpl::Restore(std::string xml) {
  std::unique_ptr<CQuorElement> root(new CQuorElement);
  unsigned int position = 0;
  root->LoadElement(std::move(xml), &position);
  // The tree ends on return, so Load must not keep pointers into it.
  Load(root.get());
}
