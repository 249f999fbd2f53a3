// What recover keeps of any text reads whole, passes the strict reading and
// holds nothing that check warns of; a text that check --strict takes comes
// out as the writer writes its tree.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "quorxml/quorxml.h"
#include "tools/findings.h"
#include "tools/salvage.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "%s\n  first:  %s\n  second: %s\n", what, a.c_str(), b.c_str());
  std::abort();
}

// What check --strict takes: the whole text read, nothing lost, nothing
// suspicious.
bool Strict(const std::string& text) {
  const quorxml::tool::Findings findings = quorxml::tool::Findings::Find(text);
  if (findings.stop.failed || !findings.losses.empty() || !findings.suspicious.empty() ||
      findings.more_suspicious > 0) {
    return false;
  }
  const std::string_view rest = std::string_view(text).substr(findings.end);
  return rest.empty() || rest == "\n" || rest == "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const quorxml::tool::Salvage salvage = quorxml::tool::SalvageText(input);
  if (!salvage.rooted) return 0;

  CQuorElement root;
  unsigned int position = 0;
  try {
    root.LoadElement(salvage.repaired, &position);
  } catch (const QuorResult& e) {
    Fail("the kept tags do not read", salvage.repaired, e.what());
  }
  std::string recovered;
  root.Persist(&recovered);
  try {
    quorxml::RestoreStrict(recovered);
  } catch (const QuorResult& e) {
    Fail("recover's output fails the strict restore", recovered, e.what());
  }
  if (!Strict(recovered)) Fail("check --strict refuses recover's output", input, recovered);
  for (const quorxml::tool::Region& region : salvage.regions) {
    if (region.from > region.to || region.to > size) Fail("a region outside the text", input, region.what);
  }

  if (Strict(input)) {
    if (!salvage.regions.empty()) Fail("a sound text had something dropped", input, salvage.regions[0].what);
    CQuorElement whole;
    unsigned int at = 0;
    whole.LoadElement(input, &at);
    std::string canonical;
    whole.Persist(&canonical);
    if (canonical != recovered) Fail("a sound text did not recover unchanged", canonical, recovered);
  }
  return 0;
}
