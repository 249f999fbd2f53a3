#ifndef QUORXML_CLASSLIB_POOL_AUDIT_H_
#define QUORXML_CLASSLIB_POOL_AUDIT_H_

// An audit of the account of a tree's pool (see Pool), for the test builds:
// it walks the whole tree and compares the strings that hold heap memory and
// lie in the pool's chunks with the strings on account. A string missing
// from the account leaks its memory when the tree goes; a mark where no such
// string starts has the pool end something that is not a string, or a
// string twice. Either shows here at once, on every build, where otherwise
// only a sanitizer or a heap checker sees it, and only when the tree ends.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "classlib/element_access.h"
#include "classlib/pool.h"

namespace quorxml {

// What is wrong with the account of the tree of `root`, a line for each
// string; empty when the account is exact. `root` owns its pool.
inline std::string AuditAccount(const CQuorElement& root) {
  std::ostringstream wrong;
  if (!ElementAccess::OwnsPool(root)) return "the element audited is not the root of its pool\n";
  const Pool& pool = ElementAccess::PoolOf(root);

  struct Held {
    const std::string* text;
    const char* role;
  };
  std::vector<Held> held;
  const auto consider = [&](const std::string& text, const char* role) {
    if (detail::OnHeap(text) && pool.InChunks(&text)) held.push_back({&text, role});
  };
  std::vector<const CQuorElement*> work{&root};
  while (!work.empty()) {
    const CQuorElement& element = *work.back();
    work.pop_back();
    consider(ElementAccess::Name(element), "the name of an element");
    for (const auto& [key, value] : ElementAccess::Attributes(element)) {
      consider(key, "the key of an attribute");
      consider(value, "the value of an attribute");
    }
    for (const auto& [key, child] : ElementAccess::Children(element)) {
      consider(key, "the key of a child");
      if (&ElementAccess::PoolOf(ElementAccess::Deref(child)) != &pool) {
        wrong << "the child " << key << " lies in another pool\n";
        continue;
      }
      work.push_back(&ElementAccess::Deref(child));
    }
  }

  const std::less<const void*> before;
  std::sort(held.begin(), held.end(), [&](const Held& a, const Held& b) { return before(a.text, b.text); });
  const std::vector<const std::string*> marked = pool.OnAccount();
  const auto address = [](const void* at) { return reinterpret_cast<std::uintptr_t>(at); };
  std::size_t h = 0, m = 0;
  while (h < held.size() || m < marked.size()) {
    if (m == marked.size() || (h < held.size() && before(held[h].text, marked[m]))) {
      wrong << "not on account: " << held[h].role << ", \"" << *held[h].text << "\", at 0x" << std::hex
            << address(held[h].text) << std::dec << "\n";
      ++h;
    } else if (h == held.size() || before(marked[m], held[h].text)) {
      wrong << "on account, but no string of the tree that holds heap memory starts there: 0x" << std::hex
            << address(marked[m]) << std::dec << "\n";
      ++m;
    } else {
      ++h;
      ++m;
    }
  }
  return wrong.str();
}

}  // namespace quorxml

#endif  // QUORXML_CLASSLIB_POOL_AUDIT_H_
