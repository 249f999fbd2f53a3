#ifndef QUORXML_PERSIST_H_
#define QUORXML_PERSIST_H_

#include <string>

#include "quorxml/export.h"
#include "quorxml/interfaces.h"

// Base class for objects that save themselves to one string and restore
// themselves from it. The derived class writes Save and Load; the saver and
// loader they receive point into a temporary tree that lives only for the
// call.
class QUORXML_API CQuorPersistImpl : public JQuorPersist {
 public:
  // The root element name is checked when a save creates the root, not here.
  CQuorPersistImpl(std::string rootName);
  CQuorPersistImpl(const CQuorPersistImpl& other);
  CQuorPersistImpl& operator=(const CQuorPersistImpl& other);
  virtual ~CQuorPersistImpl();

  // Saves the object through Save; *xml receives the text.
  void PersistImpl(std::string* xml);
  // Restores the object through Load. The root's name in the text is not
  // compared with the root element name.
  void Restore(std::string xml);

 private:
  std::string m_rootName;
};

#endif  // QUORXML_PERSIST_H_
