// A C++20 client of the installed library: the flags pkg-config gives must
// not take the language level back below what the client asked for.
#include <quorxml/quorxml.h>

#include <cstdio>

static_assert(__cplusplus >= 202002L, "the library's flags lowered the language level");

int main() {
  std::printf("%ld\n", static_cast<long>(__cplusplus));
  return 0;
}
