// What quorxml::Save and quorxml::Load of a drawing (10,000 shapes and a few
// settings) cost against the same tree written and read by hand through the
// roles and the typed values. Both sides make the same text.
//
//   build/bench/bench/quorxml_describe_bench

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorxml/quorxml.h"

namespace {

// The field names here are repeated as literals in SaveByHand and LoadByHand, so a change to one
// needs the same change in the others.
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
    // Has to agree with the version that SaveByHand puts, or the two texts differ.
    f.Version(2);
    f("title", title)("shapes", shapes)("settings", settings);
  }
};

// Uses no random input, so the benchmarks work on equal drawings.
Drawing MakeDrawing() {
  Drawing d;
  d.title = "Kitchen";
  for (int i = 0; i < 10000; ++i) {
    Shape s{i % 2 ? "box" : "wall", i * 0.1, i / 3.0, std::nullopt};
    // Labels every tenth shape, 1,000 of the 10,000, so that both the present and the absent
    // optional are measured.
    if (i % 10 == 0) s.label = "shape " + std::to_string(i);
    d.shapes.push_back(s);
  }
  d.settings = {{"grid size", "10"}, {"units", "mm"}};
  return d;
}

// The names Describe gives list items, by hand.
std::string ItemName(std::size_t i) {
  // Room for the 20 digits of the largest 64-bit index and the terminator. Padding turns 7 into
  // 0007, so up to 9999, the last shape here, byte order of the names is also numeric order.
  char name[24];
  std::snprintf(name, sizeof name, "%04zu", i);
  return name;
}

std::string SaveByHand(const Drawing& d) {
  CQuorXMLFactory factory;
  JQuorElement* made = nullptr;
  factory.CreateRootElement("Drawing", &made);
  std::unique_ptr<JQuorElement> root(made);
  // Another role of the same object, which root still owns; it must not be deleted or used after
  // root is gone.
  JQuorSaver* saver = dynamic_cast<JQuorSaver*>(root.get());
  quorxml::Put(saver, "version", 2);
  quorxml::Put(saver, "title", d.title);
  JQuorSaver* shapes = nullptr;
  saver->AddElement("shapes", &shapes);
  quorxml::Put(shapes, "count", d.shapes.size());
  for (std::size_t i = 0; i < d.shapes.size(); ++i) {
    JQuorSaver* item = nullptr;
    shapes->AddElement(ItemName(i), &item);
    const Shape& s = d.shapes[i];
    quorxml::Put(item, "kind", s.kind);
    quorxml::Put(item, "x", s.x);
    quorxml::Put(item, "y", s.y);
    quorxml::Put(item, "label", s.label);
  }
  JQuorSaver* settings = nullptr;
  saver->AddElement("settings", &settings);
  quorxml::Put(settings, "count", d.settings.size());
  // Settings are named by position and carry their key as an attribute, because a key such as
  // "grid size" holds a space. In map order that one becomes 0000 and "units" 0001.
  std::size_t i = 0;
  for (const auto& [key, value] : d.settings) {
    JQuorSaver* item = nullptr;
    settings->AddElement(ItemName(i++), &item);
    quorxml::Put(item, "key", key);
    quorxml::Put(item, "value", value);
  }
  std::string text;
  root->Persist(&text);
  return text;
}

void LoadByHand(const std::string& text, Drawing& d) {
  CQuorXMLFactory factory;
  JQuorElement* made = nullptr;
  factory.RestoreElement(text, &made);
  std::unique_ptr<JQuorElement> root(made);
  JQuorLoader* loader = dynamic_cast<JQuorLoader*>(root.get());
  d.title = quorxml::Get<std::string>(loader, "title");
  JQuorLoader* shapes = nullptr;
  loader->GetElement("shapes", &shapes);
  // Makes the whole vector at once from the stored count, replacing what d held, so the loop fills
  // shapes in place without regrowth.
  d.shapes.assign(quorxml::Get<std::size_t>(shapes, "count"), Shape{});
  for (std::size_t i = 0; i < d.shapes.size(); ++i) {
    JQuorLoader* item = nullptr;
    shapes->GetElement(ItemName(i), &item);
    Shape& s = d.shapes[i];
    s.kind = quorxml::Get<std::string>(item, "kind");
    s.x = quorxml::Get<double>(item, "x");
    s.y = quorxml::Get<double>(item, "y");
    s.label = quorxml::Get<std::optional<std::string>>(item, "label");
  }
  JQuorLoader* settings = nullptr;
  loader->GetElement("settings", &settings);
  d.settings.clear();
  // Walks the children instead of counting, so the item names do not matter here. If a key occurs
  // twice, the later child's value stays.
  for (const auto& child : CQuorChildren(settings)) {
    d.settings[quorxml::Get<std::string>(child.element, "key")] = quorxml::Get<std::string>(child.element, "value");
  }
}

void SaveDescribe(benchmark::State& state) {
  const Drawing d = MakeDrawing();
  for (auto _ : state) benchmark::DoNotOptimize(quorxml::Save(d, "Drawing"));
}

void SaveRoles(benchmark::State& state) {
  const Drawing d = MakeDrawing();
  // Checked once before timing: a comparison of different outputs would mean nothing, and after
  // SkipWithError the loop below does not run.
  if (SaveByHand(d) != quorxml::Save(d, "Drawing")) state.SkipWithError("the two texts differ");
  for (auto _ : state) benchmark::DoNotOptimize(SaveByHand(d));
}

void LoadDescribe(benchmark::State& state) {
  const std::string text = quorxml::Save(MakeDrawing(), "Drawing");
  // The drawing is made and destroyed inside the loop, so both load benchmarks include freeing the
  // 10,000 shapes; making the text is left out.
  for (auto _ : state) {
    Drawing d;
    quorxml::Load(text, d);
    benchmark::DoNotOptimize(d.shapes.data());
  }
}

void LoadRoles(benchmark::State& state) {
  const std::string text = quorxml::Save(MakeDrawing(), "Drawing");
  for (auto _ : state) {
    Drawing d;
    LoadByHand(text, d);
    benchmark::DoNotOptimize(d.shapes.data());
  }
}

BENCHMARK(SaveDescribe)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveRoles)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadDescribe)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadRoles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
