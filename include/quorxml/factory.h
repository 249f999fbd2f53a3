#ifndef QUORXML_FACTORY_H_
#define QUORXML_FACTORY_H_

#include <string>

#include "quorxml/export.h"
#include "quorxml/interfaces.h"

// Hands out new root elements, which the caller owns and deletes. The factory
// holds nothing: any instance will do, and it may go at once after a call.
class QUORXML_API CQuorXMLFactory : public JQuorXMLFactory {
 public:
  CQuorXMLFactory();
  CQuorXMLFactory(const CQuorXMLFactory& other);
  CQuorXMLFactory& operator=(const CQuorXMLFactory& other);
  virtual ~CQuorXMLFactory();

  // A new, empty root element named `name`.
  virtual void CreateRootElement(std::string name, JQuorElement** element) override;
  // A root element read from `xml` at position 0; text after it is ignored.
  // On failure nothing is left allocated and *element is untouched.
  virtual void RestoreElement(std::string xml, JQuorElement** element) override;
};

#endif  // QUORXML_FACTORY_H_
