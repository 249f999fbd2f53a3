#include "quorxml/element.h"

#include <cstddef>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "classlib/element_access.h"
#include "classlib/pool.h"
#include "core/element_ops.h"
#include "core/escape.h"
#include "core/prefetch.h"
#include "core/reader.h"
#include "core/teardown.h"
#include "core/writer.h"

using quorxml::ElementAccess;
using quorxml::RequireNotNull;
namespace core = quorxml::core;

namespace {

using ChildTeardown = core::Teardown<JQuorElement*, &ElementAccess::Dispose, quorxml::ChildTable::allocator_type>;

// Gives `to` copies of the children of `from`, with their whole subtrees.
// Each copy enters its parent's table as soon as it exists, so a failure
// part way leaves only complete ownership behind; an explicit stack
// replaces recursion. The copies are made in the order of the text, each
// child's subtree before its next sibling, so that the copy lies in its
// pool in the order Persist walks it (see Pool).
void CopyChildren(const CQuorElement& from, CQuorElement& to) {
  quorxml::PoolScope scope(ElementAccess::PoolOf(to));
  using Iterator = quorxml::ChildTable::const_iterator;
  struct Frame {
    Iterator next, end;
    CQuorElement* to;
  };
  const auto& first = ElementAccess::Children(from);
  if (first.empty()) return;
  // A frame goes as its last child is copied, so a chain costs one frame.
  std::vector<Frame> open{Frame{first.begin(), first.end(), &to}};
  while (!open.empty()) {
    Frame& top = open.back();
    const auto& [key, entry] = *top.next++;
    const CQuorElement& source = ElementAccess::Deref(entry);
    auto& copies = ElementAccess::Children(*top.to);
    if (top.next == top.end) open.pop_back();  // `top` is not used after this
    ElementAccess::Owned copy = ElementAccess::NewElement();
    ElementAccess::SetName(*copy, std::string_view(ElementAccess::Name(source)));
    ElementAccess::Attributes(*copy) = ElementAccess::Attributes(source);
    auto slot = copies.emplace_hint(copies.end(), key, nullptr);
    slot->second = ElementAccess::Adopt(std::move(copy));
    const auto& children = ElementAccess::Children(source);
    if (!children.empty()) open.push_back(Frame{children.begin(), children.end(), &ElementAccess::Deref(slot->second)});
  }
}

}  // namespace

// The naming rules of Init, without Init's refusal to rename a child: the
// child is not in its table yet.
ElementAccess::Owned ElementAccess::CreateElement(std::string name) {
  core::CheckElementName<ElementAccess>(name);
  Owned element = NewElement();
  SetName(*element, std::move(name));
  return element;
}

CQuorElement::CQuorElement()
    : m_children(quorxml::PoolForNewElement(this)), m_attributes(m_children.get_allocator()) {}

// Delegating to the default constructor makes the object complete before the
// children are copied, so the destructor cleans up if copying fails.
CQuorElement::CQuorElement(const CQuorElement& other)
    : CQuorElement() {
  quorxml::Pool::Hold hold(ElementAccess::PoolOf(*this));
  ElementAccess::SetName(*this, std::string_view(other.m_name));
  m_attributes = other.m_attributes;
  CopyChildren(other, *this);
}

CQuorElement& CQuorElement::operator=(const CQuorElement& other) {
  if (this != &other) {
    // Copy first, then swap: `other` may live inside this element's subtree,
    // and a failed copy leaves this element as it was. The copy is built in
    // this element's pool, the one pool in which tables may swap.
    quorxml::Pool::Hold hold(ElementAccess::PoolOf(*this));
    quorxml::PoolScope scope(ElementAccess::PoolOf(*this));
    CQuorElement copy(other);
    // A child keeps the name its parent holds it under; it takes the
    // attributes and children only.
    if (!ElementAccess::HeldByParent(*this)) ElementAccess::SetName(*this, copy.m_name);
    m_children.swap(copy.m_children);
    m_attributes.swap(copy.m_attributes);
  }
  return *this;
}

// The root ends the whole tree at once with its pool, which ends the strings
// that hold heap memory and releases every element and node; nothing else in
// the tree needs its destructor run. An element below the root is ended on
// its own only when it leaves its tree (replaced by reading, the old content
// of an assignment), and then its subtree goes child by child.
CQuorElement::~CQuorElement() {
  quorxml::Pool& pool = ElementAccess::PoolOf(*this);
  if (pool.Owner() == this) {
    pool.Abandon(m_children, m_attributes);
    delete &pool;
    return;
  }
  if (quorxml::detail::OnHeap(m_name)) pool.Untrack(m_name);
  ChildTeardown::DisposeChildren(m_children);
}

void CQuorElement::Init(std::string name) { core::Rename<ElementAccess>(*this, std::move(name)); }

void CQuorElement::InitRoot(std::string name) { core::Rename<ElementAccess>(*this, std::move(name)); }

void CQuorElement::GetName(std::string* name) {
  RequireNotNull(name);
  *name = m_name;
}

void CQuorElement::Persist(std::string* xml) {
  RequireNotNull(xml);
  std::string text;
  core::Write<ElementAccess>(*this, text);
  *xml = std::move(text);
}

void CQuorElement::LoadElement(std::string xml, unsigned int* position) {
  RequireNotNull(position);
  LoadElementImpl(xml, position);
}

void CQuorElement::GetAttribute(std::string name, std::string* value) {
  RequireNotNull(value);
  *value = core::FindAttribute<ElementAccess>(*this, name);
}

namespace {

// A child that is looked up is nearly always read next, and a lookup walk
// finds several children before it reads the first. Reading and building
// both lay an element out with the nodes of its first entries right after
// it, so these bytes are asked for now, and the calls that read the child
// find them in the cache instead of waiting on memory one node at a time.
// Pays in lookup/state/quorxml: 50 to 70 ms a pass with it, 76 to 86 without
// (four paired runs each).
constexpr std::size_t kAskedAhead = 640;  // the element and about four attributes

}  // namespace

void CQuorElement::GetElement(std::string name, JQuorLoader** element) {
  RequireNotNull(element);
  CQuorElement& child = ElementAccess::Deref(core::FindChild<ElementAccess>(*this, name));
  core::Prefetch(&child, kAskedAhead);
  *element = &child;
}

void CQuorElement::AddAttribute(std::string name, std::string value) {
  core::AddAttribute<ElementAccess>(*this, std::move(name), std::move(value));
}

void CQuorElement::AddElement(std::string name, JQuorSaver** element) {
  RequireNotNull(element);
  quorxml::Pool::Hold hold(ElementAccess::PoolOf(*this));
  quorxml::PoolScope scope(ElementAccess::PoolOf(*this));
  *element = &ElementAccess::Deref(core::AddChild<ElementAccess>(*this, std::move(name)));
}

void CQuorElement::CheckName(std::string name) { core::CheckName<ElementAccess>(name); }

JQuorElement* CQuorElement::CreateElement(std::string name) {
  return ElementAccess::CreateElement(std::move(name)).release();
}

std::string CQuorElement::EscapeString(std::string value) {
  std::string escaped;
  escaped.reserve(value.size());
  core::AppendEscaped(escaped, value);
  return escaped;
}

std::string CQuorElement::UnescapeString(std::string value) { return core::Unescape(value); }

unsigned int CQuorElement::find_first_of(std::string& text, std::string characters, unsigned int start) {
  const std::size_t found = core::FindUnescaped(text, core::CharSet(characters), start);
  return found == core::kNotFound ? static_cast<unsigned int>(std::string::npos) : static_cast<unsigned int>(found);
}

void CQuorElement::LoadElementImpl(std::string& xml, unsigned int* position) {
  std::size_t at = *position;
  quorxml::Pool::Hold hold(ElementAccess::PoolOf(*this));
  quorxml::PoolScope scope(ElementAccess::PoolOf(*this));
  // An end past what the argument holds would come back wrapped, pointing
  // into text read long before: that fails too, the element as it was.
  core::ReadAllOrNothing<ElementAccess>(*this, xml, at, std::numeric_limits<unsigned int>::max());
  *position = static_cast<unsigned int>(at);
}
