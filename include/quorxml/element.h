#ifndef QUORXML_ELEMENT_H_
#define QUORXML_ELEMENT_H_

#include <string>

#include "quorxml/export.h"
#include "quorxml/interfaces.h"
#include "quorxml/tables.h"

namespace quorxml {
struct ElementAccess;
}

// One element of a tree: a name, attributes and children, each looked up by
// name. Both tables are ordered by plain std::string comparison, which is
// also the order of the written text.
//
// The element owns its children. A root is owned by whoever created it and is
// deleted through any of its three roles; every child pointer handed out is
// borrowed and lives until the child is replaced (reading the same name
// again, LoadElement into the child's parent or an ancestor, assignment onto
// an ancestor) or removed (quorxml::RemoveElement), or the root goes. A
// pointer kept across such a change dangles.
//
// LoadElement into an element with content merges: the text's attributes and
// children replace those of the same names, and the others stay. It is all
// or nothing: when it fails, the element (its name, attributes and
// children, so every child pointer held into it) and the position are as
// they were.
//
// A parent holds each child under the child's name, so a child keeps it:
// Init and InitRoot refuse another name for a child, LoadElement into a
// child refuses a text naming another element, and copy assignment onto a
// child keeps the child's name while it replaces the attributes and
// children. A root (an element no parent holds, a copy included) takes any
// name these give it.
//
// Copying copies the whole subtree, so the copy owns children of its own.
// A tree keeps its elements and table nodes in a pool of its own, which the
// root owns: a copy is built in the pool of the element that receives it.
// Deleting the root ends the whole tree at once with its pool; a child that
// leaves its tree (replaced by reading, or the old content of an assignment)
// takes its subtree with it, children in ascending key order.
// Destroying, copying, writing and reading never recurse once per level, so
// trees of any depth are safe; destroying allocates nothing.
//
// Persist writes one line, unless values hold line feeds, carriage returns
// or tabs: only \ / " < > are escaped, so those are written as they are,
// and they read back unchanged.
//
// Threads: calls that only read (look-ups, Persist, copying out) may run at
// once on one tree. A call that changes an element runs alone against every
// other call that reaches it or reads or changes a subtree holding it; two
// elements of one tree, neither in the other's subtree, may be changed at
// once (the tree's pool, all they share, takes a lock). Distinct trees are
// independent.
class QUORXML_API CQuorElement : public JQuorElement, public JQuorLoader, public JQuorSaver {
 public:
  CQuorElement();
  CQuorElement(const CQuorElement& other);
  CQuorElement& operator=(const CQuorElement& other);
  virtual ~CQuorElement();

  // Gives the element its name; a name holding one of \ / " < > is refused,
  // and so is a name with a space, which the reader would cut there. A
  // child takes only the name it has.
  void Init(std::string name);
  void InitRoot(std::string name);

  // JQuorElement
  virtual void GetName(std::string* name) override;
  virtual void Persist(std::string* xml) override;
  virtual void LoadElement(std::string xml, unsigned int* position) override;

  // JQuorLoader
  virtual void GetAttribute(std::string name, std::string* value) override;
  virtual void GetElement(std::string name, JQuorLoader** element) override;

  // JQuorSaver
  virtual void AddAttribute(std::string name, std::string value) override;
  virtual void AddElement(std::string name, JQuorSaver** element) override;

 private:
  friend struct quorxml::ElementAccess;

  QUORXML_LOCAL void CheckName(std::string name);
  QUORXML_LOCAL JQuorElement* CreateElement(std::string name);
  QUORXML_LOCAL std::string EscapeString(std::string value);
  QUORXML_LOCAL std::string UnescapeString(std::string value);
  QUORXML_LOCAL unsigned int find_first_of(std::string& text, std::string characters, unsigned int start);
  QUORXML_LOCAL void LoadElementImpl(std::string& xml, unsigned int* position);

  std::string m_name;
  quorxml::ChildTable m_children;
  quorxml::AttributeTable m_attributes;
};

#endif  // QUORXML_ELEMENT_H_
