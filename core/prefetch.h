#ifndef QUORXML_CORE_PREFETCH_H_
#define QUORXML_CORE_PREFETCH_H_

#include <cstddef>

namespace quorxml::core {

// Hints that memory will be used soon, so that the caches fetch it while the
// caller works on something else. A hint reads nothing and cannot fault, so
// any address will do; where the compiler has no such hint, nothing happens.

// The `bytes` from `at`, a cache line at a time.
inline void Prefetch(const void* at, std::size_t bytes) {
#if defined(__GNUC__) || defined(__clang__)
  const char* const first = static_cast<const char*>(at);
  for (std::size_t line = 0; line < bytes; line += 64) __builtin_prefetch(first + line);
#else
  (void)at;
  (void)bytes;
#endif
}

// The first bytes of `object`.
template <class T>
inline void Prefetch(const T* object) {
  Prefetch(static_cast<const void*>(object), sizeof(T) < 192 ? sizeof(T) : 192);
}

// The line at `at`, which is about to be written.
inline void PrefetchToWrite(const void* at) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(at, 1);
#else
  (void)at;
#endif
}

}  // namespace quorxml::core

#endif  // QUORXML_CORE_PREFETCH_H_
