// Instructions per element, for callgrind: one library's parse, write or
// restore plus release of one document, counted alone.
//
//   valgrind --tool=callgrind --collect-atstart=no quorxml_count LIBRARY DOCUMENT OPERATION
//
// LIBRARY is quorxml, bound, pugixml or floor (no write); OPERATION parse, write or restore.
// The document is made and the operation run once untimed first; callgrind
// then counts the second run only, between the two toggles. Instruction
// counts do not move with the machine's load, so they decide between two
// builds where the timings of a shared machine cannot.

#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "documents.h"
#include "libraries.h"

namespace bench {
namespace {

template <class Lib>
int Count(const Document& doc, const std::string& operation) {
  const std::string& text = Lib::Input(doc);
  if (operation == "write") {
    auto tree = Lib::Parse(text);
    std::string out;
    Lib::Write(tree, out);
    out = std::string();
    CALLGRIND_TOGGLE_COLLECT;
    Lib::Write(tree, out);
    CALLGRIND_TOGGLE_COLLECT;
    return out.size() == text.size() ? 0 : 1;
  }
  const bool release = operation == "restore";
  if (!release && operation != "parse") return 2;
  for (int round = 0; round < 2; ++round) {
    std::string copy = text;
    if (round == 1) CALLGRIND_TOGGLE_COLLECT;
    auto tree = Lib::Parse(copy);
    if (release) tree = decltype(tree){};
    if (round == 1) CALLGRIND_TOGGLE_COLLECT;
    if (release == static_cast<bool>(tree)) return 1;
  }
  return 0;
}

// The floor: the tree made from the tokens, and with "restore" destroyed.
int CountFloor(const Document& doc, const std::string& operation) {
  const Floor::Tokens& tokens = Floor::TokensOf(doc);
  const bool release = operation == "restore";
  if (!release && operation != "parse") return 2;
  for (int round = 0; round < 2; ++round) {
    if (round == 1) CALLGRIND_TOGGLE_COLLECT;
    auto tree = Floor::Make(tokens);
    if (release) tree = decltype(tree){};
    if (round == 1) CALLGRIND_TOGGLE_COLLECT;
  }
  return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: quorxml_count quorxml|bound|pugixml|floor DOCUMENT parse|write|restore\n");
    return 2;
  }
  const bench::Document& doc = bench::Get(argv[2]);
  const std::string operation = argv[3];
  if (std::strcmp(argv[1], "quorxml") == 0) return bench::Count<bench::QuorXml>(doc, operation);
  if (std::strcmp(argv[1], "bound") == 0) return bench::Count<bench::Bound>(doc, operation);
  if (std::strcmp(argv[1], "pugixml") == 0) return bench::Count<bench::PugiXml>(doc, operation);
  if (std::strcmp(argv[1], "floor") == 0) return bench::CountFloor(doc, operation);
  return 2;
}
