// The library's own memcmp, for the library's own calls only.
//
// Every table insertion and look-up compares keys through std::less and
// std::char_traits, which call memcmp. Defined here, those calls go straight
// to CompareBytes (core/compare_bytes.h, where the reason is) instead of the
// C library's. The name stays inside the library: the version script
// (exports.map) keeps it local, so clients and the rest of the process keep
// their own memcmp, and the library's calls bind to this one when it is
// linked.

#include <cstddef>

#include "core/compare_bytes.h"

#if defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
extern "C" int memcmp(const void* a, const void* b, std::size_t size) noexcept {
  return quorxml::core::CompareBytes(a, b, size);
}
#endif
