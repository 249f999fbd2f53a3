/*
 * Makes root elements, either empty with a given name or read from XML text, and hands each one to
 * the caller, who then owns it. Every path keeps the new root in an owning pointer and releases it
 * only as the last step. An exception on the way therefore ends the half-built tree and leaves the
 * caller's pointer as it was.
 */
#include "quorxml/factory.h"

#include <utility>

#include "classlib/element_access.h"
#include "core/strict.h"

using quorxml::ElementAccess;
using quorxml::RequireNotNull;

CQuorXMLFactory::CQuorXMLFactory() {}
CQuorXMLFactory::CQuorXMLFactory(const CQuorXMLFactory& other) : JQuorXMLFactory(other) {}
CQuorXMLFactory& CQuorXMLFactory::operator=(const CQuorXMLFactory&) { return *this; }
CQuorXMLFactory::~CQuorXMLFactory() {}

void CQuorXMLFactory::CreateRootElement(std::string name, JQuorElement** element) {
  RequireNotNull(element);
  ElementAccess::Owned root = ElementAccess::NewRoot();
  root->InitRoot(std::move(name));
  *element = root.release();
}

void CQuorXMLFactory::RestoreElement(std::string xml, JQuorElement** element) {
  RequireNotNull(element);
  ElementAccess::Owned root = ElementAccess::NewRoot();
  unsigned int position = 0;
  root->LoadElement(std::move(xml), &position);
  *element = root.release();
}

std::unique_ptr<JQuorElement> quorxml::RestoreStrict(const std::string& xml) {
  ElementAccess::Owned root = ElementAccess::NewRoot();
  {
    // As LoadElement reads: the tree's pool serves every element below the
    // root, and this thread holds it for the whole read.
    Pool::Hold hold(ElementAccess::PoolOf(*root));
    // Without this scope, each element the read makes would start a pool of its own.
    PoolScope scope(ElementAccess::PoolOf(*root));
    core::ReadStrict<ElementAccess>(*root, xml);
  }
  return std::unique_ptr<JQuorElement>(root.release());
}
