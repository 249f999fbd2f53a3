// Saves a drawing to one string through its Describe function, prints the
// text, loads it back, and then loads a text written by the version before,
// which has no version attribute and no settings, and one that is damaged.

#include <quorxml/quorxml.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Shape {
  std::string kind;
  double x = 0, y = 0;
  std::optional<std::string> label;
  template <class Fields>
  void Describe(Fields& f) {
    f("kind", kind)("x", x)("y", y)("label", label);
  }
};

struct Drawing {
  std::string title;
  std::vector<Shape> shapes;
  std::map<std::string, std::string> settings;
  template <class Fields>
  void Describe(Fields& f) {
    f.Version(2);
    f("title", title)("shapes", shapes)("settings", settings);
    // Version 1 had no settings: its drawings used a grid of 10.
    if (f.Loading() && f.StoredVersion() < 2 && settings.empty()) settings["grid size"] = "10";
  }
};

void Print(const Drawing& d) {
  std::printf("  \"%s\", %zu shapes, %zu settings\n", d.title.c_str(), d.shapes.size(), d.settings.size());
  for (const Shape& s : d.shapes) {
    std::printf("    %s at %g, %g%s%s\n", s.kind.c_str(), s.x, s.y, s.label ? " labelled " : "",
                s.label ? s.label->c_str() : "");
  }
  for (const auto& [key, value] : d.settings) std::printf("    %s = %s\n", key.c_str(), value.c_str());
}

}  // namespace

int main() {
  Drawing drawing;
  drawing.title = "Kitchen";
  drawing.shapes = {{"wall", 0, 0, std::nullopt}, {"table", 2.1, 1.8, "oak / 1600 mm"}};
  drawing.settings = {{"units", "mm"}, {"grid size", "20"}};

  try {
    const std::string text = quorxml::Save(drawing, "Drawing");
    std::printf("saved:\n  %s\n", text.c_str());
    Drawing back;
    quorxml::Load(text, back);
    std::printf("loaded:\n");
    Print(back);

    Drawing old;
    std::vector<std::string> unknown;
    quorxml::Load("<Drawing title=\"Hall\" author=\"Ann\"><shapes count=\"1\"><0000 kind=\"door\" x=\"1\"/></shapes></Drawing>",
                  old, &unknown);
    std::printf("loaded from version 1:\n");
    Print(old);
    for (const std::string& name : unknown) std::printf("  skipped %s\n", name.c_str());
  } catch (QuorResult& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }

  Drawing kept = drawing;
  try {
    quorxml::Load("<Drawing title=\"X\"><shapes count=\"2\"><0000 x=\"1,5\"/><0001/></shapes></Drawing>", kept);
  } catch (QuorResult& e) {
    std::printf("refused: %s\n  the drawing is unchanged: \"%s\", %zu shapes\n", e.what(), kept.title.c_str(),
                kept.shapes.size());
  }
  return 0;
}
