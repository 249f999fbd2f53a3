#ifndef QUORXML_TESTS_BIG_MEMORY_H_
#define QUORXML_TESTS_BIG_MEMORY_H_

// Tests that hold texts of gigabytes. ctest runs test programs side by side,
// and two such tests that each saw enough free memory at their start could
// still exhaust it together; a lease on one lock file, taken before memory
// is looked at, lets only one of them run at a time on the machine.

#include <cstdint>
#include <fstream>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace quorxml_test {

// What the kernel says could be allocated without swapping, or 0 where it
// does not say.
inline std::uint64_t AvailableMemory() {
  std::ifstream info("/proc/meminfo");
  std::string key;
  std::uint64_t kib = 0;
  std::string unit;
  while (info >> key >> kib >> unit) {
    if (key == "MemAvailable:") return kib * 1024;
  }
  return 0;
}

// Held for the life of a big-memory test; blocks while another holds it.
class BigMemoryLease {
 public:
  BigMemoryLease() {
#ifndef _WIN32
    fd_ = ::open("/tmp/quorxml-big-memory.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
#endif
  }
  ~BigMemoryLease() {
#ifndef _WIN32
    if (fd_ >= 0) ::close(fd_);
#endif
  }
  BigMemoryLease(const BigMemoryLease&) = delete;
  BigMemoryLease& operator=(const BigMemoryLease&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace quorxml_test

#endif  // QUORXML_TESTS_BIG_MEMORY_H_
