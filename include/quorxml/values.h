#ifndef QUORXML_VALUES_H_
#define QUORXML_VALUES_H_

// Typed values and editing: attributes read and written as numbers, truth
// values and strings in one text form, and attributes and children replaced
// and removed on any tree, a restored one included.
//
//   JQuorLoader* view = ...;                               // e.g. from GetElement
//   double zoom = quorxml::Get<double>(view, "zoom");      // QuorResult if missing or not a double
//   int grid = quorxml::Get(view, "gridSize", 10);         // 10 if missing
//   std::optional<std::string> title = quorxml::Get<std::optional<std::string>>(view, "title");
//   quorxml::Put(saver, "zoom", 1.0 / 3);                  // adds; fails on an existing name, as AddAttribute
//   quorxml::Set(view, "gridSize", 20);                    // adds or replaces
//   quorxml::RemoveAttribute(view, "title");               // true if there was one
//   quorxml::RemoveElement(view, "Cache");                 // true if there was one
//
// Every function takes any role of an element of this library (the roles
// GetElement, AddElement and the factory hand out, or a CQuorElement), as
// the enumeration views do. A null pointer throws the plain int 1; every
// failure besides throws QuorResult, never another exception (memory running
// out aside, which throws std::bad_alloc as every operation does).
//
// The text forms (one definition for the class library and the COM server):
//   bool             writes true / false; reads true, false, 1, 0
//   integers         every standard integer type (signed char to long long,
//                    and the unsigned ones): decimal, with an optional '-'
//                    and nothing else around the digits; a value outside
//                    the type's range does not read
//   float, double,   the shortest text that reads back to the same value
//   long double      (1e-07, 0.1, 0.30000000000000004, -0, inf, -inf, nan,
//                    -nan: a NaN keeps its sign, not its payload);
//                    reading takes an optional '-', digits with an optional
//                    point and exponent, or inf, infinity, nan in any case;
//                    a value that overflows, or that is not zero and would
//                    read as zero, does not read
//   std::string      the text as it is (also written from std::string_view,
//                    const char* and string literals)
// Reading consumes the whole text and never looks at the locale. A text that
// does not read as the type asked for throws QuorResult with
//   Attribute NAME value "VALUE" does not read as TYPE.
// (a value longer than 64 bytes shown by its beginning and "...").
//
// Other types get a text form by a specialisation of quorxml::TextForm:
//
//   template <> struct quorxml::TextForm<Color> {
//     static constexpr const char* kName = "Color";     // the TYPE of the message
//     static std::string Format(const Color& value);
//     static bool Parse(std::string_view text, Color& value);   // false: not a Color
//   };
//
// Parse may also throw QuorResult; any other std::exception it throws is
// reported as the text not reading. The second parameter of TextForm is free
// for specialisations that cover a family of types (std::enable_if_t<...>).
//
// Removing a child destroys its subtree: pointers to the child and to
// anything below it become invalid, as when reading the same name replaces a
// child.

#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "quorxml/element.h"
#include "quorxml/export.h"
#include "quorxml/interfaces.h"
#include "quorxml/result.h"

namespace quorxml {

// Any role of an element of this library, for the functions below. A role of
// an element that the library did not create (a client's own
// implementation) throws QuorResult; a null pointer the plain int 1.
class QUORXML_API ElementRole {
 public:
  ElementRole(JQuorLoader* element);
  ElementRole(JQuorSaver* element);
  ElementRole(JQuorElement* element);
  ElementRole(CQuorElement* element);

  CQuorElement* element() const noexcept { return m_element; }

 private:
  CQuorElement* m_element;
};

// The text form of T: Format, Parse and kName, as above. Not defined for a
// type that has none, so that using one does not compile.
template <class T, class Enable = void>
struct TextForm;

namespace detail {

// The library's side of the templates below.
QUORXML_API const std::string& StoredText(ElementRole element, const std::string& name);  // or "Unable to find attribute"
QUORXML_API const std::string* FindText(ElementRole element, const std::string& name);    // null when missing
QUORXML_API void AddText(ElementRole element, std::string name, std::string text);
QUORXML_API void SetText(ElementRole element, std::string name, std::string text);
[[noreturn]] QUORXML_API void RaiseNotRead(const std::string* name, const std::string& text, const char* type);

QUORXML_API std::string FormatText(bool value);
QUORXML_API std::string FormatText(signed char value);
QUORXML_API std::string FormatText(unsigned char value);
QUORXML_API std::string FormatText(short value);
QUORXML_API std::string FormatText(unsigned short value);
QUORXML_API std::string FormatText(int value);
QUORXML_API std::string FormatText(unsigned int value);
QUORXML_API std::string FormatText(long value);
QUORXML_API std::string FormatText(unsigned long value);
QUORXML_API std::string FormatText(long long value);
QUORXML_API std::string FormatText(unsigned long long value);
QUORXML_API std::string FormatText(float value);
QUORXML_API std::string FormatText(double value);
QUORXML_API std::string FormatText(long double value);

QUORXML_API bool ParseText(std::string_view text, bool& value);
QUORXML_API bool ParseText(std::string_view text, signed char& value);
QUORXML_API bool ParseText(std::string_view text, unsigned char& value);
QUORXML_API bool ParseText(std::string_view text, short& value);
QUORXML_API bool ParseText(std::string_view text, unsigned short& value);
QUORXML_API bool ParseText(std::string_view text, int& value);
QUORXML_API bool ParseText(std::string_view text, unsigned int& value);
QUORXML_API bool ParseText(std::string_view text, long& value);
QUORXML_API bool ParseText(std::string_view text, unsigned long& value);
QUORXML_API bool ParseText(std::string_view text, long long& value);
QUORXML_API bool ParseText(std::string_view text, unsigned long long& value);
QUORXML_API bool ParseText(std::string_view text, float& value);
QUORXML_API bool ParseText(std::string_view text, double& value);
QUORXML_API bool ParseText(std::string_view text, long double& value);

template <class T>
struct BuiltInForm {
  static std::string Format(const T& value) { return FormatText(value); }
  static bool Parse(std::string_view text, T& value) { return ParseText(text, value); }
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Strings of every kind are written as they are.
template <class T>
constexpr bool kIsText = std::is_convertible_v<const T&, std::string_view>;

template <class T>
std::string TextOf(const T& value) {
  if constexpr (kIsText<T>) {
    return std::string(std::string_view(value));
  } else {
    return TextForm<T>::Format(value);
  }
}

template <class T>
T Read(const std::string* name, const std::string& text) {
  static_assert(!IsOptional<T>::value, "an optional value is read by Get");
  static_assert(std::is_default_constructible_v<T>, "a value read is made first, then parsed into");
  T value{};
  bool read = false;
  try {
    read = TextForm<T>::Parse(std::string_view(text), value);
  } catch (const QuorResult&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    read = false;
  }
  if (!read) RaiseNotRead(name, text, TextForm<T>::kName);
  return value;
}

}  // namespace detail

// The value of attribute `name` read as T. A missing attribute throws
// QuorResult ("Unable to find attribute NAME."), as GetAttribute does; with
// std::optional<U> as T, a missing attribute reads as empty.
template <class T>
T Get(ElementRole element, const std::string& name) {
  if constexpr (detail::IsOptional<T>::value) {
    const std::string* text = detail::FindText(element, name);
    if (text == nullptr) return T();
    return T(detail::Read<typename T::value_type>(&name, *text));
  } else {
    return detail::Read<T>(&name, detail::StoredText(element, name));
  }
}

// The value, or `fallback` when there is no attribute `name`. A value that is
// there but does not read as T still throws: a damaged value is never
// replaced without a word.
template <class T>
T Get(ElementRole element, const std::string& name, T fallback) {
  const std::string* text = detail::FindText(element, name);
  if (text == nullptr) return fallback;
  if constexpr (detail::IsOptional<T>::value) {
    return T(detail::Read<typename T::value_type>(&name, *text));
  } else {
    return detail::Read<T>(&name, *text);
  }
}

// Adds attribute `name` with the text of `value`, as AddAttribute does: an
// existing name is refused ("Attribute name NAME is not unique."). An empty
// optional adds nothing.
template <class T>
void Put(ElementRole element, const std::string& name, const T& value) {
  if constexpr (detail::IsOptional<T>::value) {
    if (value) detail::AddText(element, name, detail::TextOf(*value));
  } else {
    detail::AddText(element, name, detail::TextOf(value));
  }
}

// Removes attribute `name`; true when there was one.
QUORXML_API bool RemoveAttribute(ElementRole element, const std::string& name);

// Adds attribute `name`, or replaces its value when there is one. An empty
// optional removes the attribute, so that Get reads it back as empty.
template <class T>
void Set(ElementRole element, const std::string& name, const T& value) {
  if constexpr (detail::IsOptional<T>::value) {
    if (value) {
      detail::SetText(element, name, detail::TextOf(*value));
    } else {
      RemoveAttribute(element, name);
    }
  } else {
    detail::SetText(element, name, detail::TextOf(value));
  }
}

// Removes the child `name` with its whole subtree; true when there was one.
// Pointers to the child and below it become invalid.
QUORXML_API bool RemoveElement(ElementRole element, const std::string& name);

// The text form of a value, as Put and Set write it, for values used apart
// from a tree.
template <class T>
std::string Format(const T& value) {
  return detail::TextOf(value);
}

// A text read as T, as Get reads it (for the values of the enumeration
// views, say); a text that does not read throws QuorResult with
//   Value "TEXT" does not read as TYPE.
template <class T>
T Parse(const std::string& text) {
  return detail::Read<T>(nullptr, text);
}

// The built-in text forms, each named as its type is written.
#define QUORXML_BUILT_IN_TEXT_FORM(T)           \
  template <>                                   \
  struct TextForm<T> : detail::BuiltInForm<T> { \
    static constexpr const char* kName = #T;    \
  };
QUORXML_BUILT_IN_TEXT_FORM(bool)
QUORXML_BUILT_IN_TEXT_FORM(signed char)
QUORXML_BUILT_IN_TEXT_FORM(unsigned char)
QUORXML_BUILT_IN_TEXT_FORM(short)
QUORXML_BUILT_IN_TEXT_FORM(unsigned short)
QUORXML_BUILT_IN_TEXT_FORM(int)
QUORXML_BUILT_IN_TEXT_FORM(unsigned int)
QUORXML_BUILT_IN_TEXT_FORM(long)
QUORXML_BUILT_IN_TEXT_FORM(unsigned long)
QUORXML_BUILT_IN_TEXT_FORM(long long)
QUORXML_BUILT_IN_TEXT_FORM(unsigned long long)
QUORXML_BUILT_IN_TEXT_FORM(float)
QUORXML_BUILT_IN_TEXT_FORM(double)
QUORXML_BUILT_IN_TEXT_FORM(long double)
#undef QUORXML_BUILT_IN_TEXT_FORM

template <>
struct TextForm<std::string> {
  static constexpr const char* kName = "string";
  static std::string Format(const std::string& value) { return value; }
  static bool Parse(std::string_view text, std::string& value) {
    value.assign(text);
    return true;
  }
};

}  // namespace quorxml

#endif  // QUORXML_VALUES_H_
