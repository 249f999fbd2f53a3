// Memory of a restored tree, per element, for QuorXML and its peers.
//
// Every allocation of the process goes through one counter: the global
// operator new and delete are replaced here, pugixml's allocator is set to
// the counter, and so are libxml2's. Each block carries a 16-byte header with
// its size, so frees are counted exactly. Reported per element:
//
//   tree_bytes    bytes requested and still live once the tree is restored;
//                 for pugixml and RapidXML this includes their copy of the
//                 text, in which the tree keeps its strings
//   peak_bytes    the most bytes live at any moment of the restore, over what
//                 was live before it (QuorXML's includes the copy of the text
//                 that RestoreElement receives)
//   heap_bytes    tree_bytes as glibc's malloc lays the blocks out: each block
//                 rounded up with its 8-byte header to 16, 32 at least
//   allocations   blocks allocated during the restore
//
// This program only counts; the timings come from the other one, whose
// allocations are not slowed by counting.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include <libxml/parser.h>
#include <libxml/xmlmemory.h>
#include <pugixml.hpp>

#include "documents.h"
#include "libraries.h"
#include "runner.h"

namespace {

struct Heap {
  std::size_t live = 0, peak = 0, blocks = 0, malloc_live = 0;
};
Heap heap;

constexpr std::size_t kHeader = 16;

std::size_t MallocSize(std::size_t n) {
  const std::size_t chunk = (n + 8 + 15) & ~std::size_t{15};
  return chunk < 32 ? 32 : chunk;
}

void Count(std::size_t n) {
  heap.live += n;
  heap.malloc_live += MallocSize(n);
  ++heap.blocks;
  if (heap.live > heap.peak) heap.peak = heap.live;
}

void Uncount(std::size_t n) {
  heap.live -= n;
  heap.malloc_live -= MallocSize(n);
}

void* CountedMalloc(std::size_t n) {
  auto* block = static_cast<unsigned char*>(std::malloc(n + kHeader));
  if (!block) return nullptr;
  std::memcpy(block, &n, sizeof n);
  Count(n);
  return block + kHeader;
}

void CountedFree(void* p) {
  if (!p) return;
  auto* block = static_cast<unsigned char*>(p) - kHeader;
  std::size_t n;
  std::memcpy(&n, block, sizeof n);
  Uncount(n);
  std::free(block);
}

void* CountedRealloc(void* p, std::size_t n) {
  if (!p) return CountedMalloc(n);
  auto* block = static_cast<unsigned char*>(p) - kHeader;
  std::size_t old;
  std::memcpy(&old, block, sizeof old);
  auto* grown = static_cast<unsigned char*>(std::realloc(block, n + kHeader));
  if (!grown) return nullptr;
  std::memcpy(grown, &n, sizeof n);
  Uncount(old);
  Count(n);
  --heap.blocks;  // a resize, not a new block
  return grown + kHeader;
}

char* CountedStrdup(const char* s) {
  const std::size_t n = std::strlen(s) + 1;
  auto* copy = static_cast<char*>(CountedMalloc(n));
  if (copy) std::memcpy(copy, s, n);
  return copy;
}

void* New(std::size_t n) {
  void* p = CountedMalloc(n == 0 ? 1 : n);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t n) { return New(n); }
void* operator new[](std::size_t n) { return New(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return CountedMalloc(n == 0 ? 1 : n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return CountedMalloc(n == 0 ? 1 : n); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedFree(p); }

namespace bench {
namespace {

template <class Lib>
void ReleaseKept() {
  if constexpr (std::is_same_v<Lib, QuorXml>) quorxml::ReleaseKeptMemory();
  if constexpr (std::is_same_v<Lib, Bound>) bound::ReleaseSpareChunks();
}

template <class Lib>
void Memory(benchmark::State& state, const char* key) {
  const Document& doc = Get(key);
  if (!Ready<Lib>(doc, state, Task::kParse)) return;
  const std::string& text = Lib::Input(doc);
  Heap before, after;
  for (auto _ : state) {
    // The chunks QuorXML and the bound keep for the next tree are no tree's:
    // the restore starts and ends without them.
    ReleaseKept<Lib>();
    before = heap;
    heap.peak = heap.live;
    auto tree = Lib::Parse(text);
    after = heap;
    benchmark::DoNotOptimize(tree);
    tree = decltype(tree){};
    ReleaseKept<Lib>();
    if (heap.live != before.live) state.SkipWithError("the tree did not give all its memory back");
  }
  const double elements = static_cast<double>(doc.Elements());
  state.counters["elements"] = elements;
  state.counters["tree_bytes"] = static_cast<double>(after.live - before.live) / elements;
  state.counters["peak_bytes"] = static_cast<double>(after.peak - before.live) / elements;
  state.counters["heap_bytes"] = static_cast<double>(after.malloc_live - before.malloc_live) / elements;
  state.counters["allocations"] = static_cast<double>(after.blocks - before.blocks) / elements;
}

template <class Lib>
void AddLibrary(const char* key) {
  const std::string name = std::string("memory/") + key + "/" + Lib::kName;
  benchmark::RegisterBenchmark(name.c_str(), Memory<Lib>, key)->Iterations(1);
}

int Main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  AddBuildContext();
  for (const char* key : {"state", "wide", "deep", "values", "fixed", "numeric", "saved"}) {
    AddLibrary<QuorXml>(key);
    AddLibrary<Bound>(key);
    AddLibrary<PugiXml>(key);
    AddLibrary<RapidXml>(key);
    AddLibrary<TinyXml2>(key);
    AddLibrary<LibXml2>(key);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  // Before any library allocates: every later block is counted.
  pugi::set_memory_management_functions(CountedMalloc, CountedFree);
  xmlGcMemSetup(CountedFree, CountedMalloc, CountedMalloc, CountedRealloc, CountedStrdup);
  xmlInitParser();
  return bench::OnLargeStack(bench::Main, argc, argv);
}
