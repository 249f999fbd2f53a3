#ifndef QUORXML_CORE_FIND_KEY_H_
#define QUORXML_CORE_FIND_KEY_H_

#include <cstddef>
#include <cstring>
#include <string>

namespace quorxml::core {

// Tables up to this size are scanned in order rather than searched.
inline constexpr std::size_t kScannedTableSize = 8;

// The entry of `table` whose key is `name`, or table.end(): what
// table.find(name) gives, since keys are unique and two strings are
// equivalent under less-than exactly when they are equal. Every lookup by
// name goes through here.
//
// Most elements hold a handful of attributes and children. The tree search
// calls memcmp at every level to order the keys; a scan in order settles
// nearly every other key by its length and first byte without a call, and
// calls memcmp once, on the key that matches.
template <class Table>
auto FindKey(Table& table, const std::string& name) -> decltype(table.find(name)) {
  if (table.size() > kScannedTableSize) return table.find(name);
  const std::size_t size = name.size();
  for (auto it = table.begin(); it != table.end(); ++it) {
    const std::string& key = it->first;
    if (key.size() != size) continue;
    if (size == 0 || (key[0] == name[0] && std::memcmp(key.data(), name.data(), size) == 0)) return it;
  }
  return table.end();
}

}  // namespace quorxml::core

#endif  // QUORXML_CORE_FIND_KEY_H_
