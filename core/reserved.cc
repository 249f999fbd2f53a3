#include "core/reserved.h"

namespace quorxml::core {

// Both in this one file, so that the set is built after the string.
const std::string kReservedCharacters = "\\/\"<>";
const CharSet kReserved(kReservedCharacters);

}  // namespace quorxml::core
