// A client of the installed class library, built apart from it: only the
// umbrella header and the library. Exits 0 when every check holds.

#include <quorxml/quorxml.h>

#include <cstdio>
#include <exception>
#include <string>

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

class Point : public CQuorPersistImpl {
 public:
  Point() : CQuorPersistImpl("Point") {}
  int x = 1, y = 2;
  void Save(JQuorSaver* saver) override {
    saver->AddAttribute("x", std::to_string(x));
    saver->AddAttribute("y", std::to_string(y));
  }
  void Load(JQuorLoader* loader) override {
    std::string value;
    loader->GetAttribute("x", &value);
    x = std::stoi(value);
    loader->GetAttribute("y", &value);
    y = std::stoi(value);
  }
};

JQuorElement* NewTree() {
  CQuorXMLFactory factory;
  JQuorElement* root = nullptr;
  factory.RestoreElement("<Document version=\"2\"><Section title=\"Intro\"><Item/></Section></Document>", &root);
  return root;
}

}  // namespace

int main() {
  CQuorXMLFactory factory;

#ifdef QUORXML_PACKAGE_VERSION
  Check(std::string(QUORXML_VERSION_STRING) == QUORXML_PACKAGE_VERSION,
        "the header's version is the package's");
#endif

  // A failure of the library arrives as QuorResult, by reference and by
  // value, and never as std::exception.
  JQuorElement* root = nullptr;
  factory.CreateRootElement("Document", &root);
  JQuorSaver* saver = dynamic_cast<JQuorSaver*>(root);
  Check(saver != nullptr, "cross-cast to the saver role");
  JQuorSaver* child = nullptr;
  bool by_reference = false;
  try {
    try {
      saver->AddElement("A/B", &child);
    } catch (std::exception&) {
      Check(false, "QuorResult must not reach a std::exception handler");
    }
  } catch (QuorResult& e) {
    by_reference = std::string(e.what()) == "Element name contains invalid character";
  }
  Check(by_reference, "QuorResult caught by reference with its message");

  bool by_value = false;
  try {
    JQuorLoader* loader = dynamic_cast<JQuorLoader*>(root);
    std::string value;
    loader->GetAttribute("missing", &value);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcatch-value"  // by value on purpose: the copy must keep the message
#endif
  } catch (QuorResult e) {
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    by_value = std::string(e.what()) == "Unable to find attribute missing.";
  }
  Check(by_value, "QuorResult caught by value with its message");

  bool null_signal = false;
  try {
    root->GetName(nullptr);
  } catch (QuorResult&) {
    Check(false, "the null-argument signal is not a QuorResult");
  } catch (int signal) {
    null_signal = signal == 1;
  }
  Check(null_signal, "null out-parameter throws the int 1");

  // Deleting through every role frees the whole tree with the library's own
  // destructor and allocator.
  delete root;
  root = NewTree();
  delete dynamic_cast<JQuorLoader*>(root);
  root = NewTree();
  delete dynamic_cast<JQuorSaver*>(root);

  // Saving and restoring an object of the client's own.
  Point point;
  point.x = 7;
  std::string text;
  point.PersistImpl(&text);
  Check(text == "<Point x=\"7\" y=\"2\"/>", "PersistImpl text");
  Point restored;
  restored.Restore(text);
  Check(restored.x == 7 && restored.y == 2, "Restore");

  // Reading names the client does not know, through the exported views.
  root = NewTree();
  std::string seen;
  for (const auto& [name, value] : CQuorAttributes(root)) seen += name + "=" + value + ";";
  for (const auto& [name, section] : CQuorChildren(root)) {
    seen += name + ":";
    for (const auto& item : CQuorChildren(section)) seen += item.name + ";";
  }
  Check(seen == "version=2;Section:Item;", "enumeration in table order");
  Check(CQuorAttributes(root).Contains("version") && !CQuorChildren(root).Contains("version"),
        "presence tests");
  delete root;

  // The memory kept for the next tree goes back on request; a second
  // request finds nothing.
  quorxml::ReleaseKeptMemory();
  Check(quorxml::ReleaseKeptMemory() == 0, "ReleaseKeptMemory");

  if (failures == 0) std::printf("client: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
