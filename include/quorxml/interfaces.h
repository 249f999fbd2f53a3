#ifndef QUORXML_INTERFACES_H_
#define QUORXML_INTERFACES_H_

#include <string>

#include "quorxml/export.h"

// The roles through which clients use the class library. The slot order of
// each class is part of the binary interface: clients built against one
// version call through these slots, so members are never reordered.
//
// Out-parameters are pointers to the caller's variable, written only as an
// operation's last step. A null out-parameter throws the plain int 1; every
// other failure throws QuorResult.

class JQuorLoader;
class JQuorSaver;

// The element role: the element as a whole.
class QUORXML_API JQuorElement {
 public:
  JQuorElement();
  JQuorElement(const JQuorElement&);
  JQuorElement& operator=(const JQuorElement&);
  virtual ~JQuorElement();

  virtual void GetName(std::string* name) = 0;
  virtual void Persist(std::string* xml) = 0;
  virtual void LoadElement(std::string xml, unsigned int* position) = 0;
};

// The loader role: reading attributes and children back by name.
class QUORXML_API JQuorLoader {
 public:
  JQuorLoader();
  JQuorLoader(const JQuorLoader&);
  JQuorLoader& operator=(const JQuorLoader&);
  virtual ~JQuorLoader();

  virtual void GetAttribute(std::string name, std::string* value) = 0;
  virtual void GetElement(std::string name, JQuorLoader** element) = 0;
};

// The saver role: adding attributes and children.
class QUORXML_API JQuorSaver {
 public:
  JQuorSaver();
  JQuorSaver(const JQuorSaver&);
  JQuorSaver& operator=(const JQuorSaver&);
  virtual ~JQuorSaver();

  virtual void AddAttribute(std::string name, std::string value) = 0;
  virtual void AddElement(std::string name, JQuorSaver** element) = 0;
};

// What a client object implements to be saved and restored through
// CQuorPersistImpl.
class QUORXML_API JQuorPersist {
 public:
  JQuorPersist();
  JQuorPersist(const JQuorPersist&);
  JQuorPersist& operator=(const JQuorPersist&);
  virtual ~JQuorPersist();

  virtual void Load(JQuorLoader* loader) = 0;
  virtual void Save(JQuorSaver* saver) = 0;
};

// Where root elements come from.
class QUORXML_API JQuorXMLFactory {
 public:
  JQuorXMLFactory();
  JQuorXMLFactory(const JQuorXMLFactory&);
  JQuorXMLFactory& operator=(const JQuorXMLFactory&);
  virtual ~JQuorXMLFactory();

  virtual void CreateRootElement(std::string name, JQuorElement** element) = 0;
  virtual void RestoreElement(std::string xml, JQuorElement** element) = 0;
};

#endif  // QUORXML_INTERFACES_H_
