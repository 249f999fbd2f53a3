// The C++ examples of the README, as they are shown there, in one program
// that the test command builds and runs: it fails if one of them does not
// do what the README says.

#include <quorxml/quorxml.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int failures = 0;

void Expect(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "not as the README says: %s\n", what);
    ++failures;
  }
}

// "Saving and restoring an object"
class Point : public CQuorPersistImpl {
 public:
  Point() : CQuorPersistImpl("Point") {}
  int x = 1;
  double y = 0.1;

  void Save(JQuorSaver* saver) override {
    quorxml::Put(saver, "x", x);
    quorxml::Put(saver, "y", y);              // the shortest text that reads back
  }
  void Load(JQuorLoader* loader) override {
    x = quorxml::Get<int>(loader, "x");       // QuorResult if missing or not an int
    y = quorxml::Get(loader, "y", 0.0);       // 0.0 if missing
  }
};

void SavingAndRestoring() {
  Point p;
  std::string text;
  p.PersistImpl(&text);   // text == "<Point x=\"1\" y=\"0.1\"/>"
  Point q;
  q.Restore(text);        // q.x == 1, q.y == 0.1
  Expect(text == "<Point x=\"1\" y=\"0.1\"/>", "the Point text");
  Expect(q.x == 1 && q.y == 0.1, "the Point read back");
}

void EditingARestoredTree() {
  CQuorXMLFactory factory;
  std::string stored = "<Settings gridSize=\"10\" theme=\"dark\"><Cache/><Window/></Settings>";
  JQuorElement* root = nullptr;
  factory.RestoreElement(stored, &root);
  quorxml::Set(root, "gridSize", 20);        // replaces the stored value, or adds it
  quorxml::RemoveAttribute(root, "theme");   // true if there was one
  quorxml::RemoveElement(root, "Cache");     // the child and its whole subtree go
  root->Persist(&stored);
  delete root;
  Expect(stored == "<Settings gridSize=\"20\"><Window/></Settings>", "the edited settings");
}

struct P {
  int x;
};

void StoringLists() {
  std::vector<P> points = {{1}, {2}, {3}};
  CQuorXMLFactory factory;
  JQuorElement* root = nullptr;
  factory.CreateRootElement("Points", &root);
  JQuorSaver* saver = dynamic_cast<JQuorSaver*>(root);
  quorxml::Put(saver, "count", points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Point%04zu", i);      // Point0000, Point0001, ...
    JQuorSaver* item = nullptr;
    saver->AddElement(name, &item);
    quorxml::Put(item, "x", points[i].x);
  }
  JQuorLoader* list = dynamic_cast<JQuorLoader*>(root);
  // Editing a stored list: drop the last item, keep the count right.
  quorxml::RemoveElement(list, "Point0002");
  quorxml::Set(list, "count", 2);
  std::string text;
  root->Persist(&text);
  delete root;
  Expect(text == "<Points count=\"2\"><Point0000 x=\"1\"/><Point0001 x=\"2\"/></Points>", "the edited list");
}

}  // namespace

int main() {
  try {
    SavingAndRestoring();
    EditingARestoredTree();
    StoringLists();
  } catch (QuorResult& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  return failures == 0 ? 0 : 1;
}
