#ifndef QUORXML_TOOLS_LOCATE_H_
#define QUORXML_TOOLS_LOCATE_H_

// Lines and columns of byte positions, for messages.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorxml::tool {

// Line and column (both from 1, the column counting bytes) of `position`.
struct LineColumn {
  std::size_t line, column;
};
LineColumn Locate(std::string_view text, std::size_t position);
std::string Where(std::string_view text, std::size_t position);  // "line L, column C"

// Locate for many positions of one text: each answer counts on from the
// one before, so positions asked in text order cost one pass over the text
// in all; an earlier position counts again from the start.
class Locator {
 public:
  explicit Locator(std::string_view text) : text_(text) {}
  LineColumn At(std::size_t position);
  std::string Where(std::size_t position);

 private:
  std::string_view text_;
  std::size_t position_ = 0, line_ = 1, line_start_ = 0;
};

}  // namespace quorxml::tool

#endif  // QUORXML_TOOLS_LOCATE_H_
