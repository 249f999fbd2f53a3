#ifndef QUORXML_ENUMERATE_H_
#define QUORXML_ENUMERATE_H_

// Reading an element whose names the reader does not know: its attributes
// and its children as ranges in table order (ascending byte order of the
// names, the order of the written text), and tests for presence that answer
// a missing name without an exception.
//
//   JQuorLoader* section = ...;                    // e.g. from GetElement
//   for (const auto& [name, value] : CQuorAttributes(section)) ...
//   for (const auto& [name, child] : CQuorChildren(section)) ...   // child: JQuorLoader*
//   if (CQuorAttributes(section).Contains("title")) ...
//   if (JQuorLoader* item = CQuorChildren(section).Find("Item")) ...
//
// A view is made from any role of an element of this library (the roles
// GetElement, AddElement and the factory hand out, or a CQuorElement). It
// borrows the element: it and its iterators are valid while the element
// lives. Adding attributes or children keeps them valid; an added name
// shows up in its place in the order.

#include <cstddef>
#include <iterator>
#include <map>
#include <string>

#include "quorxml/element.h"
#include "quorxml/export.h"
#include "quorxml/interfaces.h"
#include "quorxml/tables.h"

// The attributes of one element: name/value pairs.
class QUORXML_API CQuorAttributes {
 public:
  using Table = quorxml::AttributeTable;
  using value_type = Table::value_type;
  using const_iterator = Table::const_iterator;
  using iterator = const_iterator;

  // A null pointer throws the plain int 1; a role of an element that this
  // library did not create (a client's own implementation) throws
  // QuorResult.
  explicit CQuorAttributes(JQuorLoader* element);
  explicit CQuorAttributes(JQuorElement* element);
  explicit CQuorAttributes(JQuorSaver* element);
  explicit CQuorAttributes(CQuorElement* element);

  const_iterator begin() const noexcept;
  const_iterator end() const noexcept;
  std::size_t size() const noexcept;
  bool empty() const noexcept;

  bool Contains(const std::string& name) const;
  // The value, or null when there is no attribute of that name.
  const std::string* Find(const std::string& name) const;

 private:
  CQuorElement* m_element;
};

// The children of one element: name and loader role of each.
class QUORXML_API CQuorChildren {
 public:
  using Table = quorxml::ChildTable;

  struct Child {
    const std::string& name;
    JQuorLoader* element;  // borrowed, like every child pointer
  };

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Child;
    using difference_type = std::ptrdiff_t;
    using reference = Child;
    using pointer = void;

    const_iterator() = default;
    Child operator*() const { return Child{m_at->first, static_cast<CQuorElement*>(m_at->second)}; }
    const_iterator& operator++() {
      ++m_at;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++m_at;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_at == b.m_at; }
    friend bool operator!=(const const_iterator& a, const const_iterator& b) { return a.m_at != b.m_at; }

   private:
    friend class CQuorChildren;
    explicit const_iterator(Table::const_iterator at) : m_at(at) {}
    // Every child is a CQuorElement made by its parent.
    Table::const_iterator m_at;
  };
  using iterator = const_iterator;

  // As for CQuorAttributes.
  explicit CQuorChildren(JQuorLoader* element);
  explicit CQuorChildren(JQuorElement* element);
  explicit CQuorChildren(JQuorSaver* element);
  explicit CQuorChildren(CQuorElement* element);

  const_iterator begin() const noexcept;
  const_iterator end() const noexcept;
  std::size_t size() const noexcept;
  bool empty() const noexcept;

  bool Contains(const std::string& name) const;
  // The child's loader role, or null when there is no child of that name.
  JQuorLoader* Find(const std::string& name) const;

 private:
  CQuorElement* m_element;
};

#endif  // QUORXML_ENUMERATE_H_
