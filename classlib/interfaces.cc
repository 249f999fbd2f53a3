// The role classes have no state; their special members exist so that the
// library exports them along with the virtual tables.

#include "quorxml/interfaces.h"

#define QUORXML_EMPTY_INTERFACE(Class)                       \
  Class::Class() {}                                          \
  Class::Class(const Class&) {}                              \
  Class& Class::operator=(const Class&) { return *this; }    \
  Class::~Class() {}

QUORXML_EMPTY_INTERFACE(JQuorElement)
QUORXML_EMPTY_INTERFACE(JQuorLoader)
QUORXML_EMPTY_INTERFACE(JQuorSaver)
QUORXML_EMPTY_INTERFACE(JQuorPersist)
QUORXML_EMPTY_INTERFACE(JQuorXMLFactory)
