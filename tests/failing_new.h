#ifndef QUORXML_TESTS_FAILING_NEW_H_
#define QUORXML_TESTS_FAILING_NEW_H_

// A replacement of the global operator new for test programs that link
// failing_new.cc: it counts the blocks it hands out, and fails every
// allocation while a FailingAllocations lives. It reaches code built into
// the program, and a shared library's code where the library's allocations
// go through the program's operator new (ELF systems); a Windows DLL takes
// its operator new from its own run-time.

namespace quorxml_test {

// Blocks handed out and not yet given back.
long LiveBlocks();

class FailingAllocations {
 public:
  FailingAllocations();
  ~FailingAllocations();
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};

}  // namespace quorxml_test

#endif  // QUORXML_TESTS_FAILING_NEW_H_
