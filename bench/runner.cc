/*
 * Runs a program's main body on a thread with a stack of chosen size and records facts about the
 * machine and build in the benchmark context. OnLargeStack packs the arguments into a Call, Run
 * unpacks them on the new thread, and the result travels back in the same struct.
 */
#include "runner.h"

#include <pthread.h>

#include <cstdio>
#include <fstream>

#include <libxml/xmlversion.h>
#include <pugixml.hpp>
#include <tinyxml2.h>

namespace bench {
namespace {

struct Call {
  int (*body)(int, char**);
  int argc;
  char** argv;
  int result;
};

void* Run(void* arg) {
  Call* call = static_cast<Call*>(arg);
  call->result = call->body(call->argc, call->argv);
  return nullptr;
}

std::string CpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    // A line such as "model name : Abc 1" yields "Abc 1"; the first match is used. Without such a
    // line or file the answer is "unknown".
    if (line.rfind("model name", 0) == 0) {
      const auto colon = line.find(':');
      if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
    }
  }
  return "unknown";
}

}  // namespace

int OnLargeStack(int (*body)(int, char**), int argc, char** argv) {
  // The new thread uses this local through a pointer, which holds because pthread_join waits for
  // it before the function returns.
  Call call{body, argc, argv, 1};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, std::size_t{1} << 30);
  pthread_t thread;
  if (pthread_create(&thread, &attr, Run, &call) != 0) {
    std::fprintf(stderr, "cannot start the benchmark thread\n");
    return 1;
  }
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return call.result;
}

void AddBuildContext() {
  benchmark::AddCustomContext("cpu_model", CpuModel());
#if defined(__clang__)
  benchmark::AddCustomContext("compiler", std::string("clang ") + __clang_version__);
#elif defined(__GNUC__)
  benchmark::AddCustomContext("compiler", std::string("gcc ") + __VERSION__);
#endif
  benchmark::AddCustomContext("flags", QUORXML_BENCH_FLAGS);
  // The version is one number: 1234 gives 1234 / 1000 = 1 and 123 % 100 = 23, so "1.23".
  benchmark::AddCustomContext("pugixml", std::to_string(PUGIXML_VERSION / 1000) + "." +
                                             std::to_string(PUGIXML_VERSION / 10 % 100));
  // A literal, unlike its neighbours, so it must be changed by hand along with the library.
  benchmark::AddCustomContext("rapidxml", "1.13");
  benchmark::AddCustomContext("tinyxml2", std::to_string(TINYXML2_MAJOR_VERSION) + "." +
                                              std::to_string(TINYXML2_MINOR_VERSION) + "." +
                                              std::to_string(TINYXML2_PATCH_VERSION));
  benchmark::AddCustomContext("libxml2", LIBXML_DOTTED_VERSION);
}

}  // namespace bench
