#ifndef QUORXML_FACTORY_H_
#define QUORXML_FACTORY_H_

#include <memory>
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

namespace quorxml {

// A root element read from the whole of `xml`, which must be exactly one
// element as the writer could have written it, in some order and form. Where
// RestoreElement forgives, this throws QuorResult: for a text that ends
// before an end tag ("XML String ends at position N before the end tag of
// element NAME."), a name that one element repeats, among its attributes or
// among its children ("XML String repeats attribute name NAME at position
// N.", "... element name ..."), and anything after the root element ("XML
// String continues after the root element at position N."); and for
// everything that RestoreElement refuses, with the same message. Long forms
// ("<a></a>") and escapes the writer would not need pass. On failure nothing
// is left allocated.
QUORXML_API std::unique_ptr<JQuorElement> RestoreStrict(const std::string& xml);

}  // namespace quorxml

#endif  // QUORXML_FACTORY_H_
