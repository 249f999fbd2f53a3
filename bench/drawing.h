#ifndef QUORXML_BENCH_DRAWING_H_
#define QUORXML_BENCH_DRAWING_H_

// A drawing model of ten structs (points, colours, styles, shapes, layers)
// with two enums, described for quorxml::Save and Load, and generated from a
// fixed seed. The benchmarks save and load it through Describe, through
// hand-written pugixml code and through cereal's XML and JSON archives.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench::drawing {

enum class Dash { kSolid, kDashed, kDotted };
enum class Cap { kButt, kRound, kSquare };

struct Point {
  double x = 0, y = 0;
  template <class F>
  void Describe(F& f) { f("x", x)("y", y); }
};

struct Colour {
  int r = 0, g = 0, b = 0, a = 255;
  template <class F>
  void Describe(F& f) { f("r", r)("g", g)("b", b)("a", a); }
};

struct Style {
  Colour stroke, fill;
  double width = 1;
  Dash dash = Dash::kSolid;
  Cap cap = Cap::kButt;
  template <class F>
  void Describe(F& f) { f("stroke", stroke)("fill", fill)("width", width)("dash", dash)("cap", cap); }
};

struct Line {
  Point from, to;
  Style style;
  template <class F>
  void Describe(F& f) { f("from", from)("to", to)("style", style); }
};

struct Rect {
  Point origin;
  double width = 0, height = 0;
  Style style;
  template <class F>
  void Describe(F& f) { f("origin", origin)("width", width)("height", height)("style", style); }
};

struct Circle {
  Point centre;
  double radius = 0;
  Style style;
  template <class F>
  void Describe(F& f) { f("centre", centre)("radius", radius)("style", style); }
};

struct Polygon {
  std::vector<Point> points;
  Style style;
  template <class F>
  void Describe(F& f) { f("points", points)("style", style); }
};

struct Label {
  Point at;
  std::string text;
  double size = 10;
  template <class F>
  void Describe(F& f) { f("at", at)("text", text)("size", size); }
};

struct Layer {
  std::string name;
  bool visible = true;
  std::vector<Line> lines;
  std::vector<Rect> rects;
  std::vector<Circle> circles;
  std::vector<Polygon> polygons;
  std::vector<Label> labels;
  template <class F>
  void Describe(F& f) {
    f("name", name)("visible", visible)("lines", lines)("rects", rects)("circles", circles)("polygons", polygons)(
        "labels", labels);
  }
};

struct Drawing {
  std::string title;
  std::vector<Layer> layers;
  template <class F>
  void Describe(F& f) {
    f.Version(1);
    f("title", title)("layers", layers);
  }
};

// A drawing of `layers` layers, each with `shapes` lines, rects and circles,
// shapes / 4 polygons of 3 to 10 points and shapes / 2 labels. Coordinates
// are doubles on a grid of 0.1 or of thirds, as an editor places them;
// colours are bytes.
Drawing Make(std::size_t layers, std::size_t shapes, std::uint64_t seed);

bool operator==(const Point& a, const Point& b);
bool operator==(const Colour& a, const Colour& b);
bool operator==(const Style& a, const Style& b);
bool operator==(const Line& a, const Line& b);
bool operator==(const Rect& a, const Rect& b);
bool operator==(const Circle& a, const Circle& b);
bool operator==(const Polygon& a, const Polygon& b);
bool operator==(const Label& a, const Label& b);
bool operator==(const Layer& a, const Layer& b);
bool operator==(const Drawing& a, const Drawing& b);

}  // namespace bench::drawing

#endif  // QUORXML_BENCH_DRAWING_H_
