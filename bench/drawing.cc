/*
 * Builds a drawing of layers and shapes from a seed and compares two drawings field by field. Make
 * passes one Random through the small helpers, which all draw from that same stream, so adding,
 * dropping or moving a single draw shifts the values drawn after it. The equality operators build
 * on each other, from points up to the whole drawing, and the save and load benchmarks use them to
 * check that a drawing comes back unchanged.
 */
#include "drawing.h"
#include "random.h"

namespace bench::drawing {
namespace {

// On a grid of 0.1 mostly, of thirds now and then.
double Coordinate(Random& rng) {
  const double units = static_cast<double>(rng.Below(20000));
  return rng.Below(8) == 0 ? units / 3.0 : units / 10.0;
}

// The members of a braced list are evaluated from left to right, so x is drawn before y. Call
// parentheses would leave that order to the compiler, and the drawing could differ between builds.
Point MakePoint(Random& rng) { return Point{Coordinate(rng), Coordinate(rng)}; }

Colour MakeColour(Random& rng) {
  return Colour{static_cast<int>(rng.Below(256)), static_cast<int>(rng.Below(256)), static_cast<int>(rng.Below(256)),
                rng.Below(4) == 0 ? static_cast<int>(rng.Below(256)) : 255};
}

Style MakeStyle(Random& rng) {
  Style s;
  s.stroke = MakeColour(rng);
  s.fill = MakeColour(rng);
  // Steps of a quarter from 0.25 to 10, which a double holds exactly: a draw of 5 gives 6 / 4 =
  // 1.5.
  s.width = static_cast<double>(1 + rng.Below(40)) / 4.0;
  s.dash = static_cast<Dash>(rng.Below(3));
  s.cap = static_cast<Cap>(rng.Below(3));
  return s;
}

}  // namespace

Drawing Make(std::size_t layers, std::size_t shapes, std::uint64_t seed) {
  Random rng(seed);
  Drawing d;
  d.title = "Site plan, level " + std::to_string(seed);
  for (std::size_t l = 0; l < layers; ++l) {
    Layer layer;
    layer.name = "layer " + std::to_string(l);
    layer.visible = l % 3 != 2;
    for (std::size_t i = 0; i < shapes; ++i) {
      layer.lines.push_back(Line{MakePoint(rng), MakePoint(rng), MakeStyle(rng)});
      layer.rects.push_back(Rect{MakePoint(rng), Coordinate(rng), Coordinate(rng), MakeStyle(rng)});
      layer.circles.push_back(Circle{MakePoint(rng), Coordinate(rng) / 10, MakeStyle(rng)});
    }
    // Whole-number division: 5,000 shapes give 1,250 polygons, and fewer than 4 give none.
    for (std::size_t i = 0; i < shapes / 4; ++i) {
      Polygon p;
      const std::size_t points = 3 + rng.Below(8);
      for (std::size_t k = 0; k < points; ++k) p.points.push_back(MakePoint(rng));
      p.style = MakeStyle(rng);
      layer.polygons.push_back(std::move(p));
    }
    for (std::size_t i = 0; i < shapes / 2; ++i) {
      layer.labels.push_back(
          Label{MakePoint(rng), "room " + std::to_string(i) + (i % 5 == 0 ? " (store)" : ""),
                static_cast<double>(8 + rng.Below(9))});
    }
    d.layers.push_back(std::move(layer));
  }
  return d;
}

// Compared exactly, without a tolerance: 10000 / 3.0 equals its saved copy only if the text kept
// enough digits to restore the same double.
bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }
bool operator==(const Colour& a, const Colour& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
bool operator==(const Style& a, const Style& b) {
  return a.stroke == b.stroke && a.fill == b.fill && a.width == b.width && a.dash == b.dash && a.cap == b.cap;
}
bool operator==(const Line& a, const Line& b) { return a.from == b.from && a.to == b.to && a.style == b.style; }
bool operator==(const Rect& a, const Rect& b) {
  return a.origin == b.origin && a.width == b.width && a.height == b.height && a.style == b.style;
}
bool operator==(const Circle& a, const Circle& b) {
  return a.centre == b.centre && a.radius == b.radius && a.style == b.style;
}
bool operator==(const Polygon& a, const Polygon& b) { return a.points == b.points && a.style == b.style; }
bool operator==(const Label& a, const Label& b) { return a.at == b.at && a.text == b.text && a.size == b.size; }
bool operator==(const Layer& a, const Layer& b) {
  return a.name == b.name && a.visible == b.visible && a.lines == b.lines && a.rects == b.rects &&
         a.circles == b.circles && a.polygons == b.polygons && a.labels == b.labels;
}
bool operator==(const Drawing& a, const Drawing& b) { return a.title == b.title && a.layers == b.layers; }

}  // namespace bench::drawing
