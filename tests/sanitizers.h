#ifndef QUORXML_TESTS_SANITIZERS_H_
#define QUORXML_TESTS_SANITIZERS_H_

// QUORXML_TEST_ASAN is 1 in a build under AddressSanitizer, whichever
// compiler made it: GCC says so with __SANITIZE_ADDRESS__, clang only
// through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define QUORXML_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORXML_TEST_ASAN 1
#endif
#endif
#ifndef QUORXML_TEST_ASAN
#define QUORXML_TEST_ASAN 0
#endif

#endif  // QUORXML_TESTS_SANITIZERS_H_
