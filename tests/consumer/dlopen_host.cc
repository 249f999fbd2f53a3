// A host that loads a plugin of the class library with dlopen, after it has
// started: the library arrives late, as in any program with plugins, and
// its thread-local state must be there on the thread that loaded it and on
// a thread started afterwards.
//
//   dlopen_host PLUGIN

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

using RoundTrip = int (*)(char*, unsigned long);

const char kExpected[] =
    "<Document version=\"2\"><Added_with_a_name_longer_than_fifteen by=\"plugin\"/><Section title=\"Intro\">"
    "<Item/></Section><Section_long_enough_for_the_heap title=\"More\"/></Document>";

bool Run(RoundTrip round_trip, const char* where) {
  char text[512];
  const int status = round_trip(text, sizeof text);
  if (status != 0) {
    std::fprintf(stderr, "FAILED: the round trip %s returned %d\n", where, status);
    return false;
  }
  if (std::strcmp(text, kExpected) != 0) {
    std::fprintf(stderr, "FAILED: the round trip %s wrote\n%s\ninstead of\n%s\n", where, text, kExpected);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dlopen_host PLUGIN\n");
    return 2;
  }
  void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (plugin == nullptr) {
    std::fprintf(stderr, "FAILED: dlopen: %s\n", dlerror());
    return 1;
  }
  const auto round_trip = reinterpret_cast<RoundTrip>(dlsym(plugin, "quorxml_plugin_round_trip"));
  if (round_trip == nullptr) {
    std::fprintf(stderr, "FAILED: dlsym: %s\n", dlerror());
    return 1;
  }
  bool ok = Run(round_trip, "on the loading thread");
  bool on_thread = false;
  std::thread([&] { on_thread = Run(round_trip, "on a later thread"); }).join();
  ok = ok && on_thread;
  if (dlclose(plugin) != 0) {
    std::fprintf(stderr, "FAILED: dlclose: %s\n", dlerror());
    ok = false;
  }
  if (ok) std::printf("dlopen host: the plugin restored and wrote the tree on both threads\n");
  return ok ? 0 : 1;
}
