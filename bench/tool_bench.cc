// The quorxml tool's commands over texts of growing size: time and peak
// memory per megabyte, each run a process of its own as a user starts it.
// The figures show whether a command stays linear in time and bounded in
// memory as the text grows; nothing here asserts a limit.
//
//   build/bench/bench/quorxml_tool_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// One level of children below the root, each with two attributes.
std::string Flat(std::size_t bytes) {
  std::string text = "<root>";
  for (std::size_t i = 0; text.size() < bytes; ++i) {
    text += "<e" + std::to_string(i) + " k=\"v" + std::to_string(i) + "\" n=\"" + std::to_string(i * 7) + "\"/>";
  }
  return text + "</root>";
}

// One element a level, as deep as the size asks: what check holds for the
// open elements.
std::string Deep(std::size_t bytes) {
  const std::size_t levels = bytes / 7;
  std::string text;
  text.reserve(levels * 7);
  for (std::size_t i = 0; i < levels; ++i) text += "<a>";
  for (std::size_t i = 0; i < levels; ++i) text += "</a>";
  return text;
}

// One attribute name repeated through one start tag.
std::string Repeated(std::size_t bytes) {
  std::string text = "<root";
  while (text.size() < bytes) text += " k=\"v\"";
  return text + "/>";
}

// Levels of ten, as deep as the size asks.
void Nest(std::string& text, const std::string& name, std::size_t bytes) {
  text += "<" + name + " a=\"" + std::to_string(text.size()) + "\">";
  for (int i = 0; i < 10 && text.size() < bytes; ++i) {
    if (text.size() * 10 < bytes) {
      Nest(text, "c" + std::to_string(i), bytes);
    } else {
      text += "<c" + std::to_string(i) + "/>";
    }
  }
  text += "</" + name + ">";
}

std::string Nested(std::size_t bytes) {
  std::string text;
  Nest(text, "root", bytes);
  return text;
}

// A 4 KiB block of bytes from a fixed generator over the middle: what
// recover has to read on after.
std::string Damaged(std::size_t bytes) {
  std::string text = Flat(bytes);
  unsigned state = 12345;
  for (std::size_t i = text.size() / 2; i < text.size() / 2 + 4096 && i < text.size(); ++i) {
    state = state * 1103515245u + 12345u;
    text[i] = static_cast<char>(state >> 16);
  }
  return text;
}

std::string FileFor(const char* kind, std::size_t mib, std::string (*make)(std::size_t)) {
  const char* dir = std::getenv("TMPDIR");
  const std::string path = std::string(dir != nullptr ? dir : "/tmp") + "/quorxml-bench-" + kind + "-" +
                           std::to_string(mib) + ".qxml";
  std::ifstream exists(path);
  if (!exists) {
    const std::string text = make(mib * kMiB);
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  return path;
}

// Runs the tool; returns its peak resident memory in KiB, and the wall
// time in `seconds`.
long Run(const std::vector<std::string>& args, double& seconds) {
  std::vector<char*> argv;
  std::string tool = QUORXML_TOOL_PATH;
  argv.push_back(tool.data());
  std::vector<std::string> copy = args;
  for (std::string& arg : copy) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return usage.ru_maxrss;
}

void Command(benchmark::State& state, const char* command, const char* kind, std::string (*make)(std::size_t)) {
  const std::size_t mib = static_cast<std::size_t>(state.range(0));
  const std::string file = FileFor(kind, mib, make);
  std::vector<std::string> args{command};
  if (std::string(command) == "get") {
    args = {"get", file, "@k"};
  } else if (std::string(command) == "diff") {
    args = {"diff", file, file};
  } else {
    args.push_back(file);
  }
  long peak = 0;
  for (auto _ : state) {
    double seconds = 0;
    peak = Run(args, seconds);
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mib * kMiB));
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["peak_per_MiB"] = static_cast<double>(peak) / 1024.0 / static_cast<double>(mib);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(4)->Arg(16)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond);
}

#define TOOL_BENCH(name, command, kind, make) \
  BENCHMARK_CAPTURE(Command, name##_##kind, command, #kind, make)->Apply(Sizes)

TOOL_BENCH(check, "check", flat, Flat);
TOOL_BENCH(check, "check", nested, Nested);
TOOL_BENCH(check, "check", deep, Deep);
TOOL_BENCH(check, "check", repeated, Repeated);
TOOL_BENCH(show, "show", flat, Flat);
TOOL_BENCH(show, "show", repeated, Repeated);
TOOL_BENCH(fmt, "fmt", flat, Flat);
TOOL_BENCH(fmt, "fmt", nested, Nested);
TOOL_BENCH(get, "get", repeated, Repeated);
TOOL_BENCH(to_json, "to-json", flat, Flat);
TOOL_BENCH(diff, "diff", flat, Flat);
TOOL_BENCH(recover, "recover", flat, Flat);
TOOL_BENCH(recover, "recover", nested, Nested);
TOOL_BENCH(recover, "recover", damaged, Damaged);
TOOL_BENCH(recover, "recover", repeated, Repeated);

}  // namespace

BENCHMARK_MAIN();
