#ifndef QUORXML_CORE_STRICT_H_
#define QUORXML_CORE_STRICT_H_

// The strict reading: the text must be exactly one element that the writer
// could have written, in some order and form. The reader's leniencies (an
// element the text leaves open, a name repeated in one element, text after
// the root) each fail with a message of their own; long forms and escapes
// that the writer would not need lose nothing and pass.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/binding.h"
#include "core/reader.h"

namespace quorxml::core {

// The strict reading's messages. Each holds a position and most a name,
// more than one placeholder can carry: the whole message is made here and
// passed as the value of a template that is nothing but the placeholder, so
// both bindings give the same text.
inline constexpr Failure kStrictMessage{Status::kUnexpected, "%1"};

inline std::string StrictEndsOpen(std::size_t at, std::string_view name) {
  return "XML String ends at position " + std::to_string(at) + " before the end tag of element " + std::string(name) +
         ".";
}
inline std::string StrictRepeatedAttribute(std::size_t at, std::string_view name) {
  return "XML String repeats attribute name " + std::string(name) + " at position " + std::to_string(at) + ".";
}
inline std::string StrictRepeatedElement(std::size_t at, std::string_view name) {
  return "XML String repeats element name " + std::string(name) + " at position " + std::to_string(at) + ".";
}
inline std::string StrictTextAfter(std::size_t at) {
  return "XML String continues after the root element at position " + std::to_string(at) + ".";
}

// The reader's observer that turns each leniency into a failure. The names
// it keeps point into the text being read.
template <class B>
class StrictReading {
 public:
  static constexpr bool kObserves = true;

  void Element(std::string_view name, std::size_t at, bool repeated) {
    if (repeated) Refuse(StrictRepeatedElement, at, name);
    open_.push_back(name);
  }
  void Attribute(std::string_view name, std::size_t at, std::size_t, bool repeated) {
    if (repeated) Refuse(StrictRepeatedAttribute, at, name);
  }
  void Closed(std::size_t end, Closing how) {
    if (how == Closing::kEndOfText) Refuse(StrictEndsOpen, end, open_.back());
    open_.pop_back();
  }
  void TextAfter(std::size_t end) { Refuse(StrictTextAfter, end); }
  void Failed(const Failure&, std::size_t, Reading, std::size_t) {}

 private:
  // Each refusal made and raised out of line: the reader compiles its loop
  // whole, these calls included.
  template <class... Args>
  [[noreturn, gnu::noinline, gnu::cold]] static void Refuse(std::string (*message)(Args...), Args... args) {
    B::Raise(kStrictMessage, message(args...));
  }

  std::vector<std::string_view> open_;
};

// Reads `xml` from position 0 into `target` strictly: the whole text is the
// element.
template <class B>
void ReadStrict(typename B::Node& target, const std::string& xml) {
  std::size_t position = 0;
  Read<B>(target, xml, position, StrictReading<B>{});
}

}  // namespace quorxml::core

#endif  // QUORXML_CORE_STRICT_H_
