// Throughput of QuorXML and its peers: parse, write, build, lookups, destroy
// and restore plus release on every document, the limits that bound reading
// and writing, and QuorXML's and pugixml's scaling in size and in depth.
//
// Every throughput is given against the size of the document's QuorXML
// text, whichever text a library reads, so that ratios between libraries are
// ratios of time for the same tree. Destroying a tree is timed only where
// it is the subject: the destroy and the restore-plus-release benchmarks.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <libxml/parser.h>

#include "documents.h"
#include "libraries.h"
#include "runner.h"

namespace bench {
namespace {

// glibc keeps freed small blocks in its fast bins and coalesces them only
// at the next large request, which in a parse is the copy of the text. One
// large request right after a tree is destroyed settles that bill where it
// belongs, in the untimed destruction, for every library alike.
void SettleHeap() {
  void* block = std::malloc(4096);
  benchmark::DoNotOptimize(block);
  std::free(block);
}

// Each benchmark runs in a process of its own (bench/run.sh) and first does
// its work untimed: at least twice, and until the process has warmed up for a
// second. The heap is then faulted in and glibc's thresholds have adapted, as
// in a program that has been running for a while. Two rounds were not
// enough: on the benchmarks' large-stack thread, QuorXML's parse of state
// ran at about half speed for its first second or so of parses (65 against
// 35 ms), and a run measured one phase or the other, or a mix.
bool WarmingUp(int done) {
  static const auto start = std::chrono::steady_clock::now();
  return done < 2 || std::chrono::steady_clock::now() - start < std::chrono::seconds(1);
}

void Sizes(benchmark::State& state, const Document& doc) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.quor.size()));
  state.counters["elements"] = static_cast<double>(doc.Elements());
}

// One restore plus release: the text copied before it and dropped after
// it, both untimed when `state` is given (null while warming up).
template <class Lib>
void RestoreAndRelease(const Document& doc, benchmark::State* state) {
  if (state) state->PauseTiming();
  std::string text = Lib::Input(doc);
  if (state) state->ResumeTiming();
  auto tree = Lib::Parse(text);
  benchmark::DoNotOptimize(tree);
  tree = decltype(tree){};
  SettleHeap();
  if (state) state->PauseTiming();
  text = std::string();
  if (state) state->ResumeTiming();
}

// Each parse reads a fresh copy of the text, made untimed, as a caller that
// has just read it from storage would pass it; the copy a library makes of
// it is timed. (With one string kept across all calls, glibc places the
// blocks of QuorXML's trees so that parsing alternates between two speeds,
// one half the other, for the very same instructions; the pooled peers do
// not notice.)
//
// kRelease times the destruction of the tree as well: restore plus release,
// what an application pays to read a tree and let it go.
template <class Lib, bool kRelease>
void ParseTimed(benchmark::State& state, const char* key) {
  const Document& doc = Get(key);
  if (!Ready<Lib>(doc, state, Task::kParse)) return;
  for (int i = 0; WarmingUp(i); ++i) RestoreAndRelease<Lib>(doc, nullptr);
  for (auto _ : state) {
    if constexpr (kRelease) {
      RestoreAndRelease<Lib>(doc, &state);
    } else {
      state.PauseTiming();
      std::string text = Lib::Input(doc);
      state.ResumeTiming();
      auto tree = Lib::Parse(text);
      benchmark::DoNotOptimize(tree);
      state.PauseTiming();
      tree = decltype(tree){};
      text = std::string();
      SettleHeap();
      state.ResumeTiming();
    }
  }
  Sizes(state, doc);
}

// The model's floor (Floor in libraries.h) timed as a parse: the tree made
// from the document's tokens, split beforehand; with kRelease, destroyed too.
template <bool kRelease>
void FloorTimed(benchmark::State& state, const char* key) {
  const Document& doc = Get(key);
  const Floor::Tokens& tokens = Floor::TokensOf(doc);
  {
    std::string out;
    bound::Write(*Floor::Make(tokens), out);
    if (out != doc.quor) {
      state.SkipWithError("the floor's tree writes a different text");
      return;
    }
  }
  for (int i = 0; WarmingUp(i); ++i) {
    auto tree = Floor::Make(tokens);
    tree = decltype(tree){};
    SettleHeap();
  }
  for (auto _ : state) {
    auto tree = Floor::Make(tokens);
    benchmark::DoNotOptimize(tree);
    if constexpr (kRelease) {
      tree = decltype(tree){};
      SettleHeap();
    } else {
      state.PauseTiming();
      tree = decltype(tree){};
      SettleHeap();
      state.ResumeTiming();
    }
  }
  Sizes(state, doc);
}

template <class Lib>
void Parse(benchmark::State& state, const char* key) {
  ParseTimed<Lib, false>(state, key);
}

template <class Lib>
void Restore(benchmark::State& state, const char* key) {
  ParseTimed<Lib, true>(state, key);
}

template <class Lib>
void Write(benchmark::State& state, const char* key) {
  const Document& doc = Get(key);
  if (!Ready<Lib>(doc, state, Task::kWrite)) return;
  auto tree = Lib::Parse(Lib::Input(doc));
  for (int i = 0; WarmingUp(i); ++i) {
    std::string out;
    Lib::Write(tree, out);
  }
  for (auto _ : state) {
    std::string out;
    Lib::Write(tree, out);
    benchmark::DoNotOptimize(out.data());
  }
  Sizes(state, doc);
}

template <class Lib>
void Build(benchmark::State& state, const char* key) {
  const Document& doc = Get(key);
  if (!Ready<Lib>(doc, state, Task::kBuild)) return;
  for (int i = 0; WarmingUp(i); ++i) {
    auto tree = Lib::Build(doc);
    tree = decltype(tree){};
    SettleHeap();
  }
  for (auto _ : state) {
    auto tree = Lib::Build(doc);
    benchmark::DoNotOptimize(tree);
    state.PauseTiming();
    tree = decltype(tree){};
    SettleHeap();
    state.ResumeTiming();
  }
  Sizes(state, doc);
}

// Destroying a restored tree, the heap settled as above. Only the
// destruction is timed, by hand: a fixed number of rounds, since most of each
// round is the untimed parse before it.
template <class Lib>
void Free(benchmark::State& state, const char* key) {
  const Document& doc = Get(key);
  if (!Ready<Lib>(doc, state, Task::kParse)) return;
  const std::string& text = Lib::Input(doc);
  for (int i = 0; WarmingUp(i); ++i) {
    auto tree = Lib::Parse(text);
    tree = decltype(tree){};
    SettleHeap();
  }
  for (auto _ : state) {
    auto tree = Lib::Parse(text);
    const auto start = std::chrono::steady_clock::now();
    tree = decltype(tree){};
    SettleHeap();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  Sizes(state, doc);
}

template <class Lib>
void Lookup(benchmark::State& state, const char* key) {
  const Document& doc = Get(key);
  if (!Ready<Lib>(doc, state, Task::kLookup)) return;
  auto tree = Lib::Parse(Lib::Input(doc));
  std::string value;
  for (int i = 0; WarmingUp(i); ++i) benchmark::DoNotOptimize(Lib::Lookup(tree, doc, value));
  for (auto _ : state) benchmark::DoNotOptimize(Lib::Lookup(tree, doc, value));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * doc.Lookups()));
  state.counters["lookups"] = static_cast<double>(doc.Lookups());
}

// The memory the process holds: its resident pages.
double ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// A program that reads a saved state, uses it and lets it go, over and over:
// one document restored and released 1,000 times in a fresh process, with
// no warm-up. The time is the mean of a cycle; held_first and held_loop are
// the resident bytes after the first cycle and after the last, held_growth
// their difference.
template <class Lib>
void Loop(benchmark::State& state, const char* key) {
  constexpr int kCycles = 1000;
  const Document& doc = Get(key);
  if (!Ready<Lib>(doc, state, Task::kParse)) return;
  const std::string& text = Lib::Input(doc);
  double first = 0, last = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCycles; ++i) {
      auto tree = Lib::Parse(text);
      benchmark::DoNotOptimize(tree);
      tree = decltype(tree){};
      if (i == 0) first = ResidentBytes();
    }
    last = ResidentBytes();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(spent.count() / kCycles);
  }
  state.counters["held_first"] = first;
  state.counters["held_loop"] = last;
  state.counters["held_growth"] = last - first;
  Sizes(state, doc);
}

// One parse in a fresh process, with no warm-up: what a program that reads
// its saved state once pays, the first touch of every page of the tree
// included. The text is generated before, so the heap has been used; the
// tree's memory is new to it all the same. Resident bytes after the parse
// in the counter resident_after.
template <class Lib>
void First(benchmark::State& state, const char* key) {
  const Document& doc = Get(key);
  std::string text = Lib::Input(doc);
  const double before = ResidentBytes();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto tree = Lib::Parse(text);
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(tree);
    state.SetIterationTime(spent.count());
    state.counters["resident_growth"] = ResidentBytes() - before;
  }
  Sizes(state, doc);
}

// Two shapes restored and released in turn, `first` then `second`, as a
// program that reads documents of more than one kind does: every other
// benchmark reads one shape in a process of its own, where each tree finds
// the heap as the tree before it left it. The second tree here is the
// larger and reaches memory the first never used. The texts are copied
// untimed, as for parse.
template <class Lib>
void Turns(benchmark::State& state, const char* first, const char* second) {
  const Document& a = Get(first);
  const Document& b = Get(second);
  if (!Ready<Lib>(a, state, Task::kParse) || !Ready<Lib>(b, state, Task::kParse)) return;
  for (int i = 0; WarmingUp(i); ++i) {
    RestoreAndRelease<Lib>(a, nullptr);
    RestoreAndRelease<Lib>(b, nullptr);
  }
  for (auto _ : state) {
    RestoreAndRelease<Lib>(a, &state);
    RestoreAndRelease<Lib>(b, &state);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (a.quor.size() + b.quor.size())));
  state.counters["elements"] = static_cast<double>(a.Elements() + b.Elements());
}

template <class Lib>
void AddTurns(const char* first, const char* second) {
  const std::string name = std::string("turns/") + first + "-then-" + second + "/" + Lib::kName;
  benchmark::RegisterBenchmark(name.c_str(), Turns<Lib>, first, second)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Reading cannot beat one pass over the text: memchr for a byte that is not
// there.
void ParseLimit(benchmark::State& state, const char* key) {
  const Document& doc = Get(key);
  for (int i = 0; WarmingUp(i); ++i) benchmark::DoNotOptimize(std::memchr(doc.quor.data(), '\0', doc.quor.size()));
  for (auto _ : state) benchmark::DoNotOptimize(std::memchr(doc.quor.data(), '\0', doc.quor.size()));
  Sizes(state, doc);
}

// Writing cannot beat copying the finished text.
void WriteLimit(benchmark::State& state, const char* key) {
  const Document& doc = Get(key);
  std::string out(doc.quor.size(), '\0');
  for (int i = 0; WarmingUp(i); ++i) std::memcpy(out.data(), doc.quor.data(), doc.quor.size());
  for (auto _ : state) {
    std::memcpy(out.data(), doc.quor.data(), doc.quor.size());
    benchmark::ClobberMemory();
  }
  Sizes(state, doc);
}

using Fn = void (*)(benchmark::State&, const char*);

// Wall-clock time, or time the benchmark measures itself.
void Add(const std::string& name, Fn fn, const char* key, bool manual = false) {
  auto* b = benchmark::RegisterBenchmark(name.c_str(), fn, key)->Unit(benchmark::kMillisecond);
  if (manual) {
    b->UseManualTime()->Iterations(5);
  } else {
    b->UseRealTime();
  }
}

template <class Lib>
void AddLibrary(const char* key) {
  const std::string tail = std::string("/") + key + "/" + Lib::kName;
  Add("parse" + tail, Parse<Lib>, key);
  Add("write" + tail, Write<Lib>, key);
  Add("build" + tail, Build<Lib>, key);
  Add("lookup" + tail, Lookup<Lib>, key);
  Add("free" + tail, Free<Lib>, key, /*manual=*/true);
  Add("restore" + tail, Restore<Lib>, key);
}

template <class Lib>
void AddLoop(const char* key) {
  const std::string name = std::string("loop/") + key + "/" + Lib::kName;
  benchmark::RegisterBenchmark(name.c_str(), Loop<Lib>, key)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(1);
}

template <class Lib>
void AddScaling(const char* key) {
  const std::string tail = std::string("/") + key + "/" + Lib::kName;
  Add("parse" + tail, Parse<Lib>, key);
  Add("write" + tail, Write<Lib>, key);
}

int Main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  AddBuildContext();
  xmlInitParser();

  for (const char* key : {"state", "wide", "deep", "values", "fixed", "numeric", "saved"}) {
    Add(std::string("parse/") + key + "/floor", FloorTimed<false>, key);
    Add(std::string("restore/") + key + "/floor", FloorTimed<true>, key);
    AddLibrary<QuorXml>(key);
    AddLibrary<Bound>(key);
    AddLibrary<PugiXml>(key);
    AddLibrary<RapidXml>(key);
    AddLibrary<TinyXml2>(key);
    AddLibrary<LibXml2>(key);
    Add(std::string("parse/") + key + "/limit", ParseLimit, key);
    Add(std::string("write/") + key + "/limit", WriteLimit, key);
  }
  for (const char* key : {"state", "fixed", "saved"}) {
    for (auto [name, fn] : {std::pair<const char*, Fn>{"quorxml", First<QuorXml>}, {"bound", First<Bound>},
                            {"pugixml", First<PugiXml>}}) {
      benchmark::RegisterBenchmark((std::string("first/") + key + "/" + name).c_str(), fn, key)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->Iterations(1);
    }
  }
  AddLoop<QuorXml>("state");
  AddLoop<Bound>("state");
  AddLoop<PugiXml>("state");
  AddTurns<QuorXml>("state", "numeric");
  AddTurns<Bound>("state", "numeric");
  AddTurns<PugiXml>("state", "numeric");
  // The 100k points of both scales are the state and deep documents above.
  for (const char* key : {"state-10k", "state-1m", "deep-1k", "deep-10k"}) {
    AddScaling<QuorXml>(key);
    AddScaling<PugiXml>(key);
  }

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  xmlCleanupParser();
  return 0;
}

}  // namespace
}  // namespace bench

// The heap keeps glibc's default settings, as in any program that links the
// library: its thresholds adapt as the process runs, and a freed tree at the
// top of the heap goes back to the kernel. (An earlier table fixed the trim
// and mmap thresholds here; that described a process no application is.)
int main(int argc, char** argv) { return bench::OnLargeStack(bench::Main, argc, argv); }
