#ifndef QUORXML_BENCH_RUNNER_H_
#define QUORXML_BENCH_RUNNER_H_

// What both benchmark programs share: the run on a large stack, the
// description of the machine and the build in the JSON context, and the
// per-library check that a benchmark runs only where the library handles the
// document correctly.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>

#include "documents.h"
#include "libraries.h"

namespace bench {

// Runs `body` on a thread with a 1 GiB stack. RapidXML and tinyxml2 parse,
// print or free by recursion, one level per element; the deep document would
// overflow a default stack. QuorXML itself needs no such stack.
int OnLargeStack(int (*body)(int, char**), int argc, char** argv);

// Compiler, flags, CPU model and the peers' versions, for the table.
void AddBuildContext();

// The library's Check of the document and the task a benchmark times, once
// per process. A failed check skips the benchmark with the reason, which the
// table shows as n/a.
template <class Lib>
bool Ready(const Document& doc, benchmark::State& state, Task task) {
  static std::map<std::pair<std::string, Task>, std::string> verdicts;
  const auto key = std::make_pair(doc.key, task);
  auto found = verdicts.find(key);
  if (found == verdicts.end()) found = verdicts.emplace(key, Lib::Check(doc, task)).first;
  if (found->second.empty()) return true;
  state.SkipWithError(found->second.c_str());
  return false;
}

}  // namespace bench

#endif  // QUORXML_BENCH_RUNNER_H_
