#ifndef QUORXML_TESTS_HUGE_TEXT_H_
#define QUORXML_TESTS_HUGE_TEXT_H_

// Texts past what an unsigned int counts (4 GiB) without holding them, for
// the program that links huge_text.cc (Linux). There the global operator
// new serves every request of kHugeAllocation bytes or more from address
// space of its own: the first and last kHugeEdge bytes are memory of their
// own, and the middle is one block of kHugeAlias bytes mapped again and
// again. A string whose middle is one byte repeated, a run of filler before
// the text a test reads, then holds exactly what it says while taking some
// 10 MiB; a byte written into the middle shows at every multiple of
// kHugeAlias there, so nothing else may be written into it. (The kernel
// counts each mapping of the block in the resident size.)

#include <cstddef>

namespace quorxml_test {

inline constexpr std::size_t kHugeAllocation = std::size_t{1} << 30;
inline constexpr std::size_t kHugeEdge = std::size_t{4} << 20;
inline constexpr std::size_t kHugeAlias = std::size_t{2} << 20;

// How many allocations huge_text.cc has served that way so far: a test
// checks that its text was one, so that it never holds gigabytes.
std::size_t HugeAllocationsServed();

}  // namespace quorxml_test

#endif  // QUORXML_TESTS_HUGE_TEXT_H_
