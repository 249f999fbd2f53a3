// Whatever the reader accepts must write out and read back to the same text,
// and whatever it refuses must be refused with a QuorResult, never a crash.
// The strict restore takes only what the reader takes whole, gives the same
// tree, and takes every text the writer writes. A failed read into an
// element with content leaves it as it was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "quorxml/quorxml.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "%s\n  first:  %s\n  second: %s\n", what, a.c_str(), b.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  std::unique_ptr<JQuorElement> strict;
  try {
    strict = quorxml::RestoreStrict(input);
  } catch (const QuorResult&) {
  }

  std::unique_ptr<CQuorElement> filled(new CQuorElement);
  unsigned int at = 0;
  filled->LoadElement("<a k=\"1\" z=\"2\"><a/><b x=\"1\"><c/></b><zz/></a>", &at);
  std::string kept;
  filled->Persist(&kept);
  at = 0;
  try {
    filled->LoadElement(input, &at);
  } catch (const QuorResult&) {
    std::string after;
    filled->Persist(&after);
    if (after != kept) Fail("a failed read changed the element", kept, after);
    if (at != 0) Fail("a failed read into an element with content moved the position", input, std::to_string(at));
  }

  std::unique_ptr<CQuorElement> first(new CQuorElement);
  unsigned int position = 0;
  try {
    first->LoadElement(input, &position);
  } catch (const QuorResult&) {
    std::string after;
    first->Persist(&after);
    if (after != "</>") Fail("a failed read left something in an empty element", input, after);
    if (position != 0) Fail("a failed read moved the position", input, std::to_string(position));
    if (strict) Fail("the strict restore took what the reader refuses", input, "");
    return 0;
  }
  if (position > size) Fail("end position past the text", input, std::to_string(position));

  std::string written;
  first->Persist(&written);
  if (strict) {
    if (position != size) Fail("the strict restore took text after the root", input, std::to_string(position));
    std::string strictly;
    strict->Persist(&strictly);
    if (strictly != written) Fail("the strict restore built another tree", written, strictly);
  }
  try {
    quorxml::RestoreStrict(written);
  } catch (const QuorResult& e) {
    Fail("the strict restore refused the writer's text", written, e.what());
  }

  CQuorElement second;
  unsigned int again = 0;
  try {
    second.LoadElement(written, &again);
  } catch (const QuorResult& e) {
    Fail("written text does not read back", written, e.what());
  }
  if (again != written.size()) Fail("written text not read to its end", written, std::to_string(again));

  std::string rewritten;
  second.Persist(&rewritten);
  if (rewritten != written) Fail("text changed on the second round", written, rewritten);

  // A copy writes the same text.
  CQuorElement copy(second);
  std::string copied;
  copy.Persist(&copied);
  if (copied != written) Fail("copy writes other text", written, copied);
  return 0;
}
