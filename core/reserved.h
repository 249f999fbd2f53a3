#ifndef QUORXML_CORE_RESERVED_H_
#define QUORXML_CORE_RESERVED_H_

#include <string>

namespace quorxml::core {

// A set of bytes with constant-time membership.
class CharSet {
 public:
  explicit CharSet(const std::string& chars) {
    for (unsigned char c : chars) member_[c] = true;
  }
  bool Contains(char c) const { return member_[static_cast<unsigned char>(c)]; }

 private:
  bool member_[256] = {};
};

// The five reserved characters \ / " < >: forbidden in element names and
// escaped with a backslash in attribute values. Built by a static initialiser
// when the module loads, before any name can be tested, and never changed.
extern const std::string kReservedCharacters;
extern const CharSet kReserved;

}  // namespace quorxml::core

#endif  // QUORXML_CORE_RESERVED_H_
