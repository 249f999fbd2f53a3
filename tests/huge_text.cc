// The global operator new of a test program that builds texts past 4 GiB
// (huge_text.h): large requests get address space whose middle is one
// block mapped many times over, everything else comes from malloc.

#include "huge_text.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

namespace quorxml_test {
namespace {

struct Mapping {
  void* at = nullptr;
  std::size_t size = 0;
};

// The table has a fixed size because a growing container would call operator new from inside
// operator new.
std::mutex mappings_lock;
Mapping mappings[8];
std::atomic<std::size_t> served{0};

// A negative fd asks for fresh private memory; otherwise the start of the shared block is mapped
// at this address.
bool MapAt(char* at, std::size_t size, int fd) {
  const int flags = MAP_FIXED | (fd >= 0 ? MAP_SHARED : MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE);
  return ::mmap(at, size, PROT_READ | PROT_WRITE, flags, fd, 0) == at;
}

// Null when the system refuses: the caller falls back to malloc.
void* MapHuge(std::size_t size) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t total = (size + page - 1) / page * page;
  // Reserving the whole range first means the MAP_FIXED calls below replace only addresses this
  // function owns.
  char* base = static_cast<char*>(
      ::mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
  if (base == MAP_FAILED) return nullptr;
  const int fd = ::memfd_create("quorxml-huge-text", MFD_CLOEXEC);
  bool mapped = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(kHugeAlias)) == 0;
  // Whole aliases only; the tail takes the remainder. With 4096-byte pages, a request of 1 GiB + 1
  // byte leaves 508 aliases and a tail of 4 MiB + 4096 bytes.
  const std::size_t middle = (total - 2 * kHugeEdge) / kHugeAlias * kHugeAlias;
  mapped = mapped && MapAt(base, kHugeEdge, -1);
  for (std::size_t at = kHugeEdge; mapped && at < kHugeEdge + middle; at += kHugeAlias) {
    mapped = MapAt(base + at, kHugeAlias, fd);
  }
  mapped = mapped && MapAt(base + kHugeEdge + middle, total - kHugeEdge - middle, -1);
  // The mappings keep the block alive after its descriptor is closed.
  if (fd >= 0) ::close(fd);
  std::lock_guard<std::mutex> hold(mappings_lock);
  // With a failed mapping or all eight slots taken, the loop falls through and the range is given
  // back.
  for (Mapping& m : mappings) {
    if (mapped && m.at == nullptr) {
      m = {base, total};
      served.fetch_add(1);
      return base;
    }
  }
  ::munmap(base, total);
  return nullptr;
}

bool UnmapHuge(void* at) {
  // A free slot holds null, so a null pointer would match it.
  if (at == nullptr) return false;
  std::lock_guard<std::mutex> hold(mappings_lock);
  for (Mapping& m : mappings) {
    if (m.at == at) {
      ::munmap(m.at, m.size);
      m = {};
      return true;
    }
  }
  return false;
}

}  // namespace

std::size_t HugeAllocationsServed() { return served.load(); }

}  // namespace quorxml_test

void* operator new(std::size_t size) {
  if (size >= quorxml_test::kHugeAllocation) {
    if (void* at = quorxml_test::MapHuge(size)) return at;
  }
  for (;;) {
    // malloc(0) may return null, which would look like exhaustion here.
    if (void* at = std::malloc(size == 0 ? 1 : size)) return at;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    // The handler may free memory, throw or install another handler, so malloc is tried again.
    handler();
  }
}

void operator delete(void* at) noexcept {
  // Pointers from malloc are not in the table and go to free.
  if (!quorxml_test::UnmapHuge(at)) std::free(at);
}

void operator delete(void* at, std::size_t) noexcept { operator delete(at); }
