// The C++ examples of the README, as they are shown there, in one program
// that the test command builds and runs: it fails if one of them does not
// do what the README says.

#include <quorxml/quorxml.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <map>
#include <optional>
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

// "Saving and restoring an object": one function for both directions.
struct Shape {
  std::string kind;
  double x = 0, y = 0;
  std::optional<std::string> label;
  template <class Fields> void Describe(Fields& f) {
    f("kind", kind)("x", x)("y", y)("label", label);
  }
};
struct Drawing {
  std::string title;
  std::vector<Shape> shapes;
  std::map<std::string, std::string> settings;
  template <class Fields> void Describe(Fields& f) {
    f.Version(2);
    f("title", title)("shapes", shapes)("settings", settings);
    if (f.Loading() && f.StoredVersion() < 2) { /* migrate */ }
  }
};

void Describing() {
  Drawing drawing;
  drawing.title = "t";
  drawing.shapes.push_back(Shape{"box", 1, 2, std::nullopt});
  drawing.settings["grid size"] = "10";
  std::string text = quorxml::Save(drawing, "Drawing");   // one line of the text form
  Drawing back;
  std::vector<std::string> unknown;                        // optional: names Describe skipped
  quorxml::Load(text, back, &unknown);                     // strict: QuorResult on failure
  // a cut text fails, back as it was:
  // quorxml::Load("<Drawing title=\"t\"><shapes count=\"1\">", back) throws QuorResult
  //   "XML String ends at position 37 before the end tag of element shapes."
  try {
    quorxml::Load("<Drawing title=\"t\"><shapes count=\"1\">", back);
    Expect(false, "Load refuses a cut text");
  } catch (QuorResult& e) {
    Expect(std::string(e.what()) == "XML String ends at position 37 before the end tag of element shapes.",
           "the strict Load's message");
  }
  Expect(text == "<Drawing title=\"t\" version=\"2\"><settings count=\"1\"><0000 key=\"grid size\" value=\"10\"/>"
                 "</settings><shapes count=\"1\"><0000 kind=\"box\" x=\"1\" y=\"2\"/></shapes></Drawing>",
         "the Drawing text");
  Expect(back.shapes.size() == 1 && back.shapes[0].y == 2 && back.settings == drawing.settings && unknown.empty(),
         "the Drawing read back");
}

// Enums that declare their values.
enum class Kind { kBox = 1, kSphere = 2 };
enum class Mode { kA, kB, kC };
}  // namespace
template <> struct quorxml::EnumValues<Kind> : quorxml::EnumRange<Kind, Kind::kBox, Kind::kSphere> {};
template <> struct quorxml::EnumValues<Mode> : quorxml::EnumList<Mode, Mode::kA, Mode::kC> {};
namespace {
struct S {
  Kind kind = Kind::kBox;
  Mode mode = Mode::kA;
  template <class Fields> void Describe(Fields& f) { f("kind", kind)("mode", mode); }
};

void DeclaredEnumValues() {
  S s;
  try {
    // <S kind="-99999"/>: "S@kind: Attribute kind value "-99999" is not one of the enum's declared values (1 to 2)."
    quorxml::Load("<S kind=\"-99999\"/>", s);
    Expect(false, "a value outside the declared ones is refused");
  } catch (QuorResult& e) {
    Expect(std::string(e.what()) ==
               "S@kind: Attribute kind value \"-99999\" is not one of the enum's declared values (1 to 2).",
           "the declared values' message");
  }
  Expect(s.kind == Kind::kBox, "the object is as it was");
}

// By hand, through CQuorPersistImpl.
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
    char name[32];
    std::snprintf(name, sizeof name, "Point%04zu", i);      // Point0000, Point0001, ...
    JQuorSaver* item = nullptr;
    saver->AddElement(name, &item);
    quorxml::Put(item, "x", points[i].x);
  }
  JQuorLoader* list = dynamic_cast<JQuorLoader*>(root);
  // Reading back: the children come in table order, which is the list order.
  // Editing a stored list: drop the last item, keep the count right.
  quorxml::RemoveElement(list, "Point0002");
  quorxml::Set(list, "count", 2);
  std::string text;
  root->Persist(&text);
  delete root;
  Expect(text == "<Points count=\"2\"><Point0000 x=\"1\"/><Point0001 x=\"2\"/></Points>", "the edited list");
}

void BuildingDirectly() {
  CQuorXMLFactory factory;
  JQuorElement* root = nullptr;
  factory.CreateRootElement("Document", &root);        // the caller owns root
  auto* saver = dynamic_cast<JQuorSaver*>(root);
  JQuorSaver* section = nullptr;
  saver->AddAttribute("version", "2");
  saver->AddElement("Section", &section);              // borrowed: see docs/design.md
  section->AddAttribute("title", "Intro");
  std::string xml;
  root->Persist(&xml);  // <Document version="2"><Section title="Intro"/></Document>
  delete root;          // through any role; the whole tree goes
  Expect(xml == "<Document version=\"2\"><Section title=\"Intro\"/></Document>", "the built document");
}

// "Reading a tree you did not write".
// Prints every element and attribute below `element`, names unknown.
void Show(JQuorLoader* element, const std::string& indent) {
  for (const auto& [name, value] : CQuorAttributes(element))
    std::cout << indent << "@" << name << " = " << value << "\n";
  for (const auto& [name, child] : CQuorChildren(element)) {   // child: JQuorLoader*
    std::cout << indent << name << "\n";
    Show(child, indent + "  ");
  }
}

void ReadingUnknownTrees() {
  CQuorXMLFactory factory;
  JQuorElement* root = nullptr;
  factory.RestoreElement("<a v=\"1\"><b w=\"2\"/></a>", &root);
  std::ostringstream shown;
  std::streambuf* const console = std::cout.rdbuf(shown.rdbuf());
  Show(dynamic_cast<JQuorLoader*>(root), "");
  std::cout.rdbuf(console);
  delete root;
  Expect(shown.str() == "@v = 1\nb\n  @w = 2\n", "what Show prints");
}

void RefusingDamagedTexts() {
  std::string text = "<a><b/>";
  try {
    std::unique_ptr<JQuorElement> root = quorxml::RestoreStrict(text);
    // "<a><b/>" throws QuorResult "XML String ends at position 7 before the end tag of element a."
    Expect(false, "the strict restore refuses a cut text");
  } catch (QuorResult& e) {
    Expect(std::string(e.what()) == "XML String ends at position 7 before the end tag of element a.",
           "the strict restore's message");
  }
}

}  // namespace

int main() {
  try {
    Describing();
    DeclaredEnumValues();
    SavingAndRestoring();
    EditingARestoredTree();
    StoringLists();
    BuildingDirectly();
    ReadingUnknownTrees();
    RefusingDamagedTexts();
  } catch (QuorResult& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  return failures == 0 ? 0 : 1;
}
