// The drawing model (drawing.h) saved and loaded through quorxml::Save and
// Load (Describe), through hand-written pugixml code for the same structs
// (append_child, append_attribute and set_value, save to a string in raw
// format; load_buffer, as_double and friends), and through cereal's XML and
// JSON archives without indentation. Every loaded drawing is checked equal
// to the saved one before the timing starts.
//
//   build/bench/bench/quorxml_drawing_bench
//
// The counter text_bytes is the size of each library's text.

#include <benchmark/benchmark.h>

#include <cereal/archives/json.hpp>
#include <cereal/archives/xml.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>
#include <pugixml.hpp>

#include <cstring>
#include <sstream>
#include <string>

#include "drawing.h"
#include "quorxml/quorxml.h"

namespace bench::drawing {

// cereal finds these by argument-dependent lookup.
template <class A>
void serialize(A& a, Point& p) { a(cereal::make_nvp("x", p.x), cereal::make_nvp("y", p.y)); }
// The same function saves and loads: an output archive reads the fields through the references, an
// input archive fills them, so both directions share one list of names. The names go into the
// text, so renaming one changes the format.
template <class A>
void serialize(A& a, Colour& c) {
  a(cereal::make_nvp("r", c.r), cereal::make_nvp("g", c.g), cereal::make_nvp("b", c.b), cereal::make_nvp("a", c.a));
}
// cereal stores an enum class as its underlying integer, so the numeric values of the Dash and Cap
// enumerators are part of the saved text.
template <class A>
void serialize(A& a, Style& s) {
  a(cereal::make_nvp("stroke", s.stroke), cereal::make_nvp("fill", s.fill), cereal::make_nvp("width", s.width),
    cereal::make_nvp("dash", s.dash), cereal::make_nvp("cap", s.cap));
}
template <class A>
void serialize(A& a, Line& l) {
  a(cereal::make_nvp("from", l.from), cereal::make_nvp("to", l.to), cereal::make_nvp("style", l.style));
}
template <class A>
void serialize(A& a, Rect& r) {
  a(cereal::make_nvp("origin", r.origin), cereal::make_nvp("width", r.width), cereal::make_nvp("height", r.height),
    cereal::make_nvp("style", r.style));
}
template <class A>
void serialize(A& a, Circle& c) {
  a(cereal::make_nvp("centre", c.centre), cereal::make_nvp("radius", c.radius), cereal::make_nvp("style", c.style));
}
// The loop over the points comes from cereal/types/vector.hpp, which hands each one to the Point
// overload; without that include this would not compile.
template <class A>
void serialize(A& a, Polygon& p) { a(cereal::make_nvp("points", p.points), cereal::make_nvp("style", p.style)); }
template <class A>
void serialize(A& a, Label& l) {
  a(cereal::make_nvp("at", l.at), cereal::make_nvp("text", l.text), cereal::make_nvp("size", l.size));
}
template <class A>
void serialize(A& a, Layer& l) {
  a(cereal::make_nvp("name", l.name), cereal::make_nvp("visible", l.visible), cereal::make_nvp("lines", l.lines),
    cereal::make_nvp("rects", l.rects), cereal::make_nvp("circles", l.circles),
    cereal::make_nvp("polygons", l.polygons), cereal::make_nvp("labels", l.labels));
}
template <class A>
void serialize(A& a, Drawing& d) { a(cereal::make_nvp("title", d.title), cereal::make_nvp("layers", d.layers)); }

namespace {

// Made on the first call and then shared by every benchmark, so the libraries work on equal data.
// Each layer holds 5,000 lines, rects and circles, 1,250 polygons and 2,500 labels, 18,750 in all,
// which makes 75,000 over the four layers.
const Drawing& TheDrawing() {
  static const Drawing d = Make(4, 5000, 42);
  return d;
}

// ---------------------------------------------------------------- pugixml by hand

struct PugiSave {
  // An xml_node is a small handle to a node that the document owns, so a copy passed by value
  // still writes into the same tree. Throughout these overloads plain values become attributes and
  // nested structs become child elements, and PugiLoad relies on the same split and names.
  static void Put(pugi::xml_node n, const Point& p) {
    // pugixml writes a double with 17 significant digits by default, enough to read back the
    // identical value, which the exact comparison before the timing needs.
    n.append_attribute("x").set_value(p.x);
    n.append_attribute("y").set_value(p.y);
  }
  static void Put(pugi::xml_node n, const Colour& c) {
    n.append_attribute("r").set_value(c.r);
    n.append_attribute("g").set_value(c.g);
    n.append_attribute("b").set_value(c.b);
    n.append_attribute("a").set_value(c.a);
  }
  static void Put(pugi::xml_node n, const Style& s) {
    Put(n.append_child("stroke"), s.stroke);
    Put(n.append_child("fill"), s.fill);
    n.append_attribute("width").set_value(s.width);
    // A scoped enum does not convert to a number by itself, and set_value has no overload for it,
    // hence the cast; PugiLoad casts back.
    n.append_attribute("dash").set_value(static_cast<int>(s.dash));
    n.append_attribute("cap").set_value(static_cast<int>(s.cap));
  }
  static void Put(pugi::xml_node n, const Line& l) {
    Put(n.append_child("from"), l.from);
    Put(n.append_child("to"), l.to);
    Put(n.append_child("style"), l.style);
  }
  static void Put(pugi::xml_node n, const Rect& r) {
    Put(n.append_child("origin"), r.origin);
    n.append_attribute("width").set_value(r.width);
    n.append_attribute("height").set_value(r.height);
    Put(n.append_child("style"), r.style);
  }
  static void Put(pugi::xml_node n, const Circle& c) {
    Put(n.append_child("centre"), c.centre);
    n.append_attribute("radius").set_value(c.radius);
    Put(n.append_child("style"), c.style);
  }
  static void Put(pugi::xml_node n, const Polygon& p) {
    // The points get an element of their own, so the loader can take each child of it as a point
    // without mixing them up with the style element beside it.
    pugi::xml_node points = n.append_child("points");
    for (const Point& point : p.points) Put(points.append_child("p"), point);
    Put(n.append_child("style"), p.style);
  }
  static void Put(pugi::xml_node n, const Label& l) {
    Put(n.append_child("at"), l.at);
    n.append_attribute("text").set_value(l.text.c_str());
    n.append_attribute("size").set_value(l.size);
  }
  // The type of the items selects the Put overload. An empty vector still leaves an empty list
  // element, which loads as an empty vector again.
  template <class T>
  static void PutAll(pugi::xml_node n, const char* name, const char* item, const std::vector<T>& items) {
    pugi::xml_node list = n.append_child(name);
    for (const T& x : items) Put(list.append_child(item), x);
  }
  static void Put(pugi::xml_node n, const Layer& l) {
    n.append_attribute("name").set_value(l.name.c_str());
    n.append_attribute("visible").set_value(l.visible);
    PutAll(n, "lines", "line", l.lines);
    PutAll(n, "rects", "rect", l.rects);
    PutAll(n, "circles", "circle", l.circles);
    PutAll(n, "polygons", "polygon", l.polygons);
    PutAll(n, "labels", "label", l.labels);
  }
};

// Collects what pugixml saves in a string. The library may hand over its output in several pieces,
// so each call appends. The string is held by reference and must outlive the writer.
struct StringWriter : pugi::xml_writer {
  explicit StringWriter(std::string& s) : out(s) {}
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
  std::string& out;
};

std::string SavePugi(const Drawing& d) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("Drawing");
  root.append_attribute("title").set_value(d.title.c_str());
  PugiSave::PutAll(root, "layers", "layer", d.layers);
  std::string out;
  StringWriter writer(out);
  // Raw format leaves out indentation and line breaks, so the empty indent string has no effect,
  // and the XML declaration is dropped as well.
  doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration);
  return out;
}

struct PugiLoad {
  // Looking up a missing attribute gives an empty handle, and as_double and as_int then return 0
  // instead of failing. An absent alpha would therefore load as 0, not as the 255 that Colour
  // starts with.
  static void Get(pugi::xml_node n, Point& p) {
    p.x = n.attribute("x").as_double();
    p.y = n.attribute("y").as_double();
  }
  static void Get(pugi::xml_node n, Colour& c) {
    c.r = n.attribute("r").as_int();
    c.g = n.attribute("g").as_int();
    c.b = n.attribute("b").as_int();
    c.a = n.attribute("a").as_int();
  }
  static void Get(pugi::xml_node n, Style& s) {
    Get(n.child("stroke"), s.stroke);
    Get(n.child("fill"), s.fill);
    s.width = n.attribute("width").as_double();
    s.dash = static_cast<Dash>(n.attribute("dash").as_int());
    s.cap = static_cast<Cap>(n.attribute("cap").as_int());
  }
  static void Get(pugi::xml_node n, Line& l) {
    Get(n.child("from"), l.from);
    Get(n.child("to"), l.to);
    Get(n.child("style"), l.style);
  }
  static void Get(pugi::xml_node n, Rect& r) {
    Get(n.child("origin"), r.origin);
    r.width = n.attribute("width").as_double();
    r.height = n.attribute("height").as_double();
    Get(n.child("style"), r.style);
  }
  static void Get(pugi::xml_node n, Circle& c) {
    Get(n.child("centre"), c.centre);
    c.radius = n.attribute("radius").as_double();
    Get(n.child("style"), c.style);
  }
  static void Get(pugi::xml_node n, Polygon& p) {
    p.points.clear();
    for (pugi::xml_node point : n.child("points").children()) {
      p.points.emplace_back();
      Get(point, p.points.back());
    }
    Get(n.child("style"), p.style);
  }
  static void Get(pugi::xml_node n, Label& l) {
    Get(n.child("at"), l.at);
    // as_string points into memory of the document, which goes when LoadPugi returns; the
    // assignment makes the label's own copy.
    l.text = n.attribute("text").as_string();
    l.size = n.attribute("size").as_double();
  }
  // Every child of the list element counts as an item, whatever its name, so the item names chosen
  // in PugiSave are not checked here. Clearing first keeps a reused vector from growing, and each
  // item is filled in place after it is appended.
  template <class T>
  static void GetAll(pugi::xml_node n, const char* name, std::vector<T>& items) {
    items.clear();
    for (pugi::xml_node item : n.child(name).children()) {
      items.emplace_back();
      Get(item, items.back());
    }
  }
  static void Get(pugi::xml_node n, Layer& l) {
    l.name = n.attribute("name").as_string();
    l.visible = n.attribute("visible").as_bool();
    GetAll(n, "lines", l.lines);
    GetAll(n, "rects", l.rects);
    GetAll(n, "circles", l.circles);
    GetAll(n, "polygons", l.polygons);
    GetAll(n, "labels", l.labels);
  }
};

void LoadPugi(const std::string& text, Drawing& d) {
  pugi::xml_document doc;
  // load_buffer parses a private copy and leaves the caller's text as it was, so the copy is part
  // of the measured time.
  if (!doc.load_buffer(text.data(), text.size())) throw std::runtime_error("pugixml: the text does not read");
  pugi::xml_node root = doc.child("Drawing");
  d.title = root.attribute("title").as_string();
  PugiLoad::GetAll(root, "layers", d.layers);
}

// ---------------------------------------------------------------- cereal

// cereal's output archives complete their text when they are destroyed,
// hence the inner scope.
template <class Archive>
std::string SaveCereal(const Drawing& d, const typename Archive::Options& options) {
  std::ostringstream out;
  {
    Archive archive(out, options);
    // The serialize functions take plain references because loading must write through them. An
    // output archive only reads, so casting away const does not lead to a change of the shared
    // drawing.
    archive(cereal::make_nvp("Drawing", const_cast<Drawing&>(d)));
  }
  return std::move(out).str();
}

// The drawing is passed without a name, so cereal takes the next entry of the text in order and
// does not look for "Drawing".
template <class Archive>
void LoadCereal(const std::string& text, Drawing& d) {
  std::istringstream in(text);
  Archive archive(in);
  archive(d);
}

std::string SaveCerealXml(const Drawing& d) {
  // The 17 is the number of significant digits, which lets each double come back exactly.
  return SaveCereal<cereal::XMLOutputArchive>(d, cereal::XMLOutputArchive::Options(17, /*indent=*/false));
}
std::string SaveCerealJson(const Drawing& d) {
  return SaveCereal<cereal::JSONOutputArchive>(d, cereal::JSONOutputArchive::Options::NoIndent());
}

// ---------------------------------------------------------------- the benchmarks

std::string SaveQuor(const Drawing& d) { return quorxml::Save(d, "Drawing"); }
void LoadQuor(const std::string& text, Drawing& d) { quorxml::Load(text, d); }

using SaveFn = std::string (*)(const Drawing&);
using LoadFn = void (*)(const std::string&, Drawing&);

// Call it after the timing loop, when the iteration count is complete: 10 rounds over a text of
// 2,000,000 bytes report 20,000,000 bytes. The byte rate refers to each library's own text, so a
// wordier format gains by it; compare the times between libraries.
void Elements(benchmark::State& state, const std::string& text) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["text_bytes"] = static_cast<double>(text.size());
}

// The round trip is checked outside the loop and costs no measured time. After SkipWithError the
// function returns before the loop, so a library that loses data reports an error and no timing.
void SaveBench(benchmark::State& state, SaveFn save, LoadFn load) {
  const Drawing& d = TheDrawing();
  const std::string text = save(d);
  Drawing back;
  load(text, back);
  if (!(back == d)) {
    state.SkipWithError("the drawing does not come back equal");
    return;
  }
  // The returned string is destroyed within the round, so its release is timed too.
  for (auto _ : state) benchmark::DoNotOptimize(save(d));
  Elements(state, text);
}

void LoadBench(benchmark::State& state, SaveFn save, LoadFn load) {
  const Drawing& d = TheDrawing();
  const std::string text = save(d);
  {
    // The inner scope frees the checked drawing before the timing begins.
    Drawing back;
    load(text, back);
    if (!(back == d)) {
      state.SkipWithError("the drawing does not come back equal");
      return;
    }
  }
  for (auto _ : state) {
    // A new drawing each round makes the load start from empty vectors, with no capacity left from
    // the round before. Its destruction falls inside the loop and is timed as well.
    Drawing back;
    load(text, back);
    benchmark::DoNotOptimize(back.layers.data());
  }
  Elements(state, text);
}

// Adds a pair of benchmarks for one library, such as save/drawing/pugixml and
// load/drawing/pugixml. Both get both functions, since each checks the whole round trip before it
// times its own half. Wall-clock time decides the number of rounds.
void Register(const char* name, SaveFn save, LoadFn load) {
  benchmark::RegisterBenchmark((std::string("save/drawing/") + name).c_str(), SaveBench, save, load)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark((std::string("load/drawing/") + name).c_str(), LoadBench, save, load)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace
}  // namespace bench::drawing

int main(int argc, char** argv) {
  using namespace bench::drawing;
  benchmark::Initialize(&argc, argv);
  // Initialize has already removed the flags it knows from argv, so anything left is a mistyped or
  // foreign argument and ends the program before a benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Register("quorxml", SaveQuor, LoadQuor);
  Register("pugixml", SavePugi, LoadPugi);
  Register("cereal_xml", SaveCerealXml, LoadCereal<cereal::XMLInputArchive>);
  Register("cereal_json", SaveCerealJson, LoadCereal<cereal::JSONInputArchive>);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
