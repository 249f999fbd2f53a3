#ifndef QUORXML_DESCRIBE_H_
#define QUORXML_DESCRIBE_H_

// Persisting an object in one function: the object lists its fields once,
// in a Describe member template, and the same list saves it and loads it.
//
//   struct Shape {
//     std::string kind;
//     double x = 0, y = 0;
//     std::optional<std::string> label;
//     template <class Fields> void Describe(Fields& f) {
//       f("kind", kind)("x", x)("y", y)("label", label);
//     }
//   };
//   struct Drawing {
//     std::string title;
//     std::vector<Shape> shapes;
//     std::map<std::string, std::string> settings;
//     template <class Fields> void Describe(Fields& f) {
//       f.Version(2);
//       f("title", title)("shapes", shapes)("settings", settings);
//       if (f.Loading() && f.StoredVersion() < 2) { /* migrate */ }
//     }
//   };
//   std::string text = quorxml::Save(drawing, "Drawing");   // one line of the text form
//   Drawing back;
//   quorxml::Load(text, back);                               // strict; QuorResult on failure
//
// What a field is stored as:
//   a value with a text form    an attribute of the field's name (the types of
//   (quorxml/values.h)          quorxml/values.h and every quorxml::TextForm
//                               specialisation)
//   an enum                     its TextForm if it has one (a name table of the
//                               client's), else its underlying integer (a char
//                               one as a number)
//   a described object          a child element of the field's name holding
//                               the object's fields
//   std::pair                   a child element with the fields first, second
//   std::vector, std::deque,    a child element with the attribute count and
//   std::list, std::array,      one child per item, named by its index in
//   std::set                    decimal, zero-padded to at least 4 digits and
//                               as many as the largest index needs, so that
//                               table order is item order; a value item is the
//                               attribute value of its child, an object item
//                               the child's content, a container item the
//                               child itself (std::vector<bool>: true/false;
//                               a set's items in its order)
//   std::map, std::unordered_map  the same, each item child holding the key as
//                               the attribute key (any text) and the value as
//                               the attribute value or the child element value;
//                               items in key order (an unordered map's by the
//                               keys' text)
//   std::optional, std::unique_ptr  as what they hold; nothing when empty
// Any other type fails to compile with one static_assert saying what to do.
//
// Save writes the text straight from the fields, with no tree in between:
// byte for byte the text of SaveTo on a new root followed by Persist, on the
// same writer, and failing as that does, with the same message and path.
// Each type's field names are put in the text's order once, from its first
// object. Memory beyond the object and the text: the writer's chunks, the
// text's size, while the text is joined; all given back when Save returns.
//
// Load reads the text strictly (as quorxml::RestoreStrict): a text cut short,
// a name repeated in one element, or anything after the root element fails
// with the strict reading's message. LoadLenient reads as RestoreElement
// does, for texts of other writers; LoadFrom reads a tree the caller made.
//
// Load reads the text straight into the fields, with no tree in between,
// on the reader's own start-tag reading: each start tag is read when its
// object's Describe asks for the element, and the fields are looked up in
// it as Describe names them (code after f(...) sees them loaded); children
// that the text holds before the one asked for are passed over and read
// when their field asks. What it takes is what the tree would take without
// a word: the writer's order of names, every byte read by the strict
// reading's rules, every name taken by a field, every value read. Anything
// else (a failure of any kind, a name the object does not take, a field in
// the other kind, a count or an item name out of place, the depth, a
// version too new, a text in another order) gives back what it changed and
// reads through RestoreStrict and LoadFrom, which fail, or list the unknown
// names, with their messages and paths: both give one object and one
// failure. Each type's attribute places are kept from its first object.
// Memory beyond the object and the text: a few entries a level, and the
// unescaped copies of the values that hold escapes, while their element is
// read; all given back when Load returns.
//
// Reading: a field missing from the text keeps the object's current value
// (so a default member initialiser is the default for texts written before
// the field existed); f.Required(name, field) makes it a failure instead.
// Names in the text that the object does not take are skipped; Load lists
// them (as paths, at every level: objects, containers and their items) for a
// caller who asks. A damaged value, a field found in the other kind, a count
// that does not match the items, a repeated map key or set item, an enum
// value outside its declared values, or a stored version newer than the
// code's fails with QuorResult, its message starting with the path:
//   Drawing/shapes/0003@x: Attribute x value "1,5" does not read as double.
//   Drawing/shapes/0000@x: expected an attribute, found an element
// Loading is all or nothing: on any failure, the fields that were already
// read get their earlier values back, so the object is as it was.
//
// Enums: without a TextForm an enum takes any value of its underlying type,
// unless it declares its values in one line at global scope (see
// quorxml::EnumValues below); then others fail, when saving too.
//
// Depth: each object and each container is a level, and Save, Load, SaveTo
// and LoadFrom refuse more levels than their last argument allows
// (kDefaultDepthLimit, 100, which fits a 256 KiB stack: a level takes about
// half a KiB, about three times as much in sanitizer builds), with
//   Node/next/next: the objects and containers nest deeper than the limit of 100 levels.
// so that a recursive type never runs off the end of the stack.
//
// f.Version(n) stores n as the attribute version of the object's element
// (a field of that name in the same object is refused) and, when loading,
// refuses a stored version above n; f.StoredVersion() is the version the
// text holds (0 for a text written without one; while saving, n). f.Loading() and f.Saving()
// tell the directions apart.
//
// A class derived from CQuorPersistImpl gets its Save and Load from its
// Describe with one line in its body: QUORXML_PERSIST_BY_DESCRIBE.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quorxml/enumerate.h"
#include "quorxml/factory.h"
#include "quorxml/interfaces.h"
#include "quorxml/result.h"
#include "quorxml/values.h"

namespace quorxml {

// How many levels of objects and containers Save and Load go into (see the
// comment at the top). Each level takes a few hundred bytes of the calling
// thread's stack; this many fit in a 256 KiB stack with room to spare.
inline constexpr std::size_t kDefaultDepthLimit = 100;

template <class T>
std::string Save(const T& object, const std::string& rootName, std::size_t depthLimit = kDefaultDepthLimit);
template <class T>
void Load(const std::string& text, T& object, std::vector<std::string>* unknown = nullptr,
          std::size_t depthLimit = kDefaultDepthLimit);
template <class T>
void LoadLenient(const std::string& text, T& object, std::vector<std::string>* unknown = nullptr,
                 std::size_t depthLimit = kDefaultDepthLimit);
template <class T>
void SaveTo(JQuorSaver* element, const T& object, std::size_t depthLimit = kDefaultDepthLimit);
template <class T>
void LoadFrom(JQuorLoader* element, T& object, std::vector<std::string>* unknown = nullptr,
              std::size_t depthLimit = kDefaultDepthLimit);

namespace detail {

template <class T>
constexpr bool kNever = false;

// What kind of field a type is.
template <class T, class = void>
struct HasTextForm : std::false_type {};
template <class T>
struct HasTextForm<T, std::void_t<decltype(sizeof(TextForm<T>))>> : std::true_type {};

// The integer an enum without a TextForm is stored as: its underlying type,
// a char as the signed or unsigned char it is on the platform.
template <class E, bool = std::is_enum_v<E>>
struct EnumInteger {
  using type = void;
};
template <class E>
struct EnumInteger<E, true> {
  using Underlying = std::underlying_type_t<E>;
  using type = std::conditional_t<std::is_same_v<Underlying, char>,
                                  std::conditional_t<std::is_signed_v<char>, signed char, unsigned char>, Underlying>;
};
template <class E>
using EnumIntegerOf = typename EnumInteger<E>::type;

}  // namespace detail

// The values an enum without a TextForm may take, declared in one line at
// global scope; a value outside them is refused when saving and loading:
//   template <> struct quorxml::EnumValues<Kind> : quorxml::EnumRange<Kind, Kind::kBox, Kind::kSphere> {};
//   template <> struct quorxml::EnumValues<Mode> : quorxml::EnumList<Mode, Mode::kA, Mode::kC> {};
// Without one, an enum takes any value of its underlying type.
template <class E>
struct EnumValues;

template <class E, E kLow, E kHigh>
struct EnumRange {
  static_assert(std::is_enum_v<E>, "EnumRange takes an enum and two of its values");
  static bool Contains(E value) {
    using U = std::underlying_type_t<E>;
    return static_cast<U>(kLow) <= static_cast<U>(value) && static_cast<U>(value) <= static_cast<U>(kHigh);
  }
  static std::string Text() {
    using Integer = detail::EnumIntegerOf<E>;
    return Format(static_cast<Integer>(kLow)) + " to " + Format(static_cast<Integer>(kHigh));
  }
};

template <class E, E... kValues>
struct EnumList {
  static_assert(std::is_enum_v<E> && sizeof...(kValues) > 0, "EnumList takes an enum and its values");
  static bool Contains(E value) { return ((value == kValues) || ...); }
  static std::string Text() {
    using Integer = detail::EnumIntegerOf<E>;
    std::string text;
    ((text += (text.empty() ? "" : ", ") + Format(static_cast<Integer>(kValues))), ...);
    return text;
  }
};

namespace detail {

template <class T, class = void>
struct HasEnumValues : std::false_type {};
template <class T>
struct HasEnumValues<T, std::void_t<decltype(sizeof(EnumValues<T>))>> : std::true_type {};

template <class T>
constexpr bool kIsStoredEnum = std::is_enum_v<T> && !HasTextForm<T>::value && HasTextForm<EnumIntegerOf<T>>::value;

template <class T>
constexpr bool kIsScalar = HasTextForm<T>::value || kIsStoredEnum<T>;

class SaveFields;
template <class T, class = void>
struct IsDescribed : std::false_type {};
template <class T>
struct IsDescribed<T, std::void_t<decltype(std::declval<T&>().Describe(std::declval<SaveFields&>()))>>
    : std::true_type {};

template <class T>
struct Sequence : std::false_type {};
template <class T, class A>
struct Sequence<std::vector<T, A>> : std::true_type {};
template <class T, class A>
struct Sequence<std::deque<T, A>> : std::true_type {};
template <class T, class A>
struct Sequence<std::list<T, A>> : std::true_type {};
template <class T, std::size_t N>
struct Sequence<std::array<T, N>> : std::true_type {};

template <class T>
struct FixedSize : std::false_type {};
template <class T, std::size_t N>
struct FixedSize<std::array<T, N>> : std::true_type {};

template <class T>
struct BoolVector : std::false_type {};
template <class A>
struct BoolVector<std::vector<bool, A>> : std::true_type {};

template <class T>
struct IsSet : std::false_type {};
template <class T, class C, class A>
struct IsSet<std::set<T, C, A>> : std::true_type {};

template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};

template <class T>
struct Mapping : std::false_type {};
template <class K, class V, class C, class A>
struct Mapping<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct Mapping<std::unordered_map<K, V, H, E, A>> : std::true_type {};

template <class T>
struct IsOrderedMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsOrderedMap<std::map<K, V, C, A>> : std::true_type {};

template <class T>
struct Pointer : std::false_type {};
template <class T, class D>
struct Pointer<std::unique_ptr<T, D>> : std::true_type {};

template <class T>
constexpr bool kIsOptionalOrPointer = IsOptional<T>::value || Pointer<T>::value;

// An object stored as the fields of its element: a described class, or a
// pair (its fields first and second).
template <class T>
constexpr bool kIsObject = IsDescribed<T>::value || IsPair<T>::value;

// A field stored as an element of its own (an object or a container), as
// opposed to an attribute.
template <class T>
constexpr bool kIsCompound = kIsObject<T> || Sequence<T>::value || IsSet<T>::value || Mapping<T>::value;

template <class T>
constexpr bool kIsField = kIsScalar<T> || kIsCompound<T>;

template <class T>
constexpr bool kIsCharacter = std::is_same_v<T, char> || std::is_same_v<T, wchar_t> ||
                              std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>;

// The one refusal of a type that is not a field, by what kind of type it is;
// every caller instantiates nothing else for the type, so that the message
// stands alone.
template <class T>
void Unsupported() {
  if constexpr (kIsOptionalOrPointer<T>) {
    static_assert(kNever<T>,
                  "quorxml: a std::optional or std::unique_ptr holds a field directly, not through another optional "
                  "or pointer: hold the value itself");
  } else if constexpr (std::is_pointer_v<T>) {
    static_assert(kNever<T>,
                  "quorxml: a raw pointer is not a field: hold the object itself, or a std::unique_ptr or "
                  "std::optional of it");
  } else if constexpr (kIsCharacter<T>) {
    static_assert(kNever<T>,
                  "quorxml: a character (char, wchar_t, char16_t, char32_t) has no text form: use std::string or an "
                  "integer type, or give it a quorxml::TextForm specialisation");
  } else if constexpr (std::is_enum_v<T>) {
    static_assert(kNever<T>,
                  "quorxml: an enum whose underlying type has no text form (wchar_t, char16_t, char32_t) needs a "
                  "quorxml::TextForm specialisation");
  } else if constexpr (std::is_class_v<T>) {
    static_assert(kNever<T>,
                  "quorxml: this class is not a field: give it a Describe member template (stored as an object) or "
                  "a quorxml::TextForm specialisation (stored as a value), or use a supported container (vector, "
                  "deque, list, array, set, map, unordered_map, pair, optional, unique_ptr)");
  } else {
    static_assert(kNever<T>, "quorxml: this type has no stored form: give it a quorxml::TextForm specialisation");
  }
}

// The refusal of a map's key type that has no text form.
template <class T>
void UnsupportedKey() {
  static_assert(kNever<T>,
                "quorxml: a map's key is stored as the text of an attribute: use a key type with a text form "
                "(quorxml/values.h), an enum, or give it a quorxml::TextForm specialisation");
}

// The name of item `index` of a list of `count`: decimal, zero-padded to at
// least 4 digits and to the digits of the largest index.
class ItemNames {
 public:
  explicit ItemNames(std::size_t count) {
    for (std::size_t largest = count > 0 ? count - 1 : 0; largest >= 10; largest /= 10) ++m_width;
    if (m_width < 4) m_width = 4;
  }
  // The name of item `index`, valid until the next call.
  std::string_view operator()(std::size_t index) {
    char* at = m_digits + sizeof m_digits;
    char* const last = at - m_width;
    do {
      *--at = static_cast<char>('0' + index % 10);
      index /= 10;
    } while (index != 0);
    while (at > last) *--at = '0';
    return std::string_view(at, static_cast<std::size_t>(m_digits + sizeof m_digits - at));
  }

 private:
  std::size_t m_width = 1;
  char m_digits[24];  // the 20 digits of the largest std::size_t, and more
};

inline std::string ItemName(std::size_t index, std::size_t count) { return std::string(ItemNames(count)(index)); }

// Where a field lies (Drawing/shapes/0003@x), for messages: each level on the
// stack of the call that visits it, made into text only when a failure
// names it.
struct Path {
  const Path* parent;
  char separator;  // '/' before an element, '@' before an attribute; none at the root
  std::string_view name;

  std::string Text() const {
    std::vector<const Path*> levels;
    for (const Path* at = this; at != nullptr; at = at->parent) levels.push_back(at);
    std::string text;
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
      if ((*it)->parent != nullptr) text += (*it)->separator;
      text.append((*it)->name);
    }
    return text;
  }
};

// A failure at `path`: "PATH: message".
[[noreturn]] inline void RaiseAt(const Path& path, const std::string& message) {
  throw QuorResult(path.Text() + ": " + message);
}
[[noreturn]] inline void RaiseAt(const Path& path, char separator, std::string_view name, const std::string& message) {
  RaiseAt(Path{&path, separator, name}, message);
}

// How deep a save or a load is: each object and each container one level,
// refused past the limit, so that a recursive type ends in a QuorResult
// instead of at the end of the stack.
struct Depth {
  std::size_t limit;
  std::size_t levels = 0;
};

class Level {
 public:
  // Past the limit, `refuse` throws: the walks through a tree name the
  // path, the direct save goes back to the tree's walk.
  template <class Refuse, class = std::enable_if_t<std::is_invocable_v<Refuse&>>>
  Level(Depth& depth, Refuse&& refuse) : m_depth(depth) {
    if (depth.levels >= depth.limit) refuse();
    ++depth.levels;
  }
  Level(Depth& depth, const Path& path)
      : Level(depth, [&] {
          RaiseAt(path, "the objects and containers nest deeper than the limit of " + Format(depth.limit) +
                            " levels.");
        }) {}
  ~Level() { --m_depth.levels; }
  Level(const Level&) = delete;
  Level& operator=(const Level&) = delete;

 private:
  Depth& m_depth;
};

inline JQuorSaver* AddChildElement(JQuorSaver* element, const std::string& name, const Path& path) {
  JQuorSaver* child = nullptr;
  try {
    element->AddElement(name, &child);
  } catch (const QuorResult& failure) {
    RaiseAt(path, failure.what());
  }
  return child;
}

inline std::string NameOf(ElementRole element) {
  std::string name;
  element.element()->GetName(&name);
  return name;
}

// An enum's value outside its declared values.
template <class T>
[[noreturn]] void RaiseOutsideValues(const std::string& name, const std::string& text) {
  throw QuorResult("Attribute " + name + " value \"" + text + "\" is not one of the enum's declared values (" +
                   EnumValues<T>::Text() + ").");
}

template <class T>
std::string ScalarText(const std::string& name, const T& value) {
  if constexpr (HasTextForm<T>::value || kIsText<T>) {
    return Format(value);
  } else {
    std::string text = Format(static_cast<EnumIntegerOf<T>>(value));
    if constexpr (HasEnumValues<T>::value) {
      if (!EnumValues<T>::Contains(value)) RaiseOutsideValues<T>(name, text);
    }
    return text;
  }
}

// The text of attribute `name` read as T; a failure names the attribute.
template <class T>
T ScalarValue(const std::string& name, const std::string& text) {
  if constexpr (HasTextForm<T>::value) {
    return Read<T>(&name, text);
  } else {
    const T value = static_cast<T>(Read<EnumIntegerOf<T>>(&name, text));
    if constexpr (HasEnumValues<T>::value) {
      if (!EnumValues<T>::Contains(value)) RaiseOutsideValues<T>(name, text);
    }
    return value;
  }
}

// Undoing what a failed load changed: each entry holds a field's earlier
// value and gives it back.
class Undo {
 public:
  virtual ~Undo() = default;
  virtual void Run() noexcept = 0;
};

template <class T>
class UndoValue final : public Undo {
 public:
  UndoValue(T* field, T&& old) : m_field(field), m_old(std::move(old)) {}
  void Run() noexcept override { *m_field = std::move(m_old); }

 private:
  T* m_field;
  T m_old;
};

struct UndoLog {
  std::vector<std::unique_ptr<Undo>> entries;
  // Runs every entry, the latest first.
  void RollBack() noexcept {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) (*it)->Run();
    entries.clear();
  }
};

// `field` takes `fresh`; `log` keeps the earlier value.
template <class T>
void Assign(UndoLog* log, T& field, T&& fresh) {
  if (log != nullptr) {
    log->entries.reserve(log->entries.size() + 1);
    log->entries.push_back(std::make_unique<UndoValue<T>>(&field, std::move(field)));
  }
  field = std::move(fresh);
}

// An object's fields to a visitor: Describe, or a pair's two.
template <class T, class Fields>
void DescribeObject(T& object, Fields& fields) {
  if constexpr (IsPair<T>::value) {
    fields("first", object.first)("second", object.second);
  } else {
    object.Describe(fields);
  }
}

// The visitor that saves.
class SaveFields {
 public:
  SaveFields(JQuorSaver* element, const Path& path, Depth& depth)
      : m_element(element), m_path(path), m_depth(depth) {}

  template <class T>
  SaveFields& operator()(const std::string& name, const T& field) {
    Field(name, field);
    return *this;
  }
  template <class T>
  SaveFields& Required(const std::string& name, const T& field) {
    return (*this)(name, field);
  }
  SaveFields& Version(unsigned version) {
    if (m_versionField) RaiseVersionField();
    m_versioned = true;
    m_version = version;
    Put(m_element, "version", version);
    return *this;
  }
  bool Loading() const noexcept { return false; }
  bool Saving() const noexcept { return true; }
  // A save stores the code's own version.
  unsigned StoredVersion() const noexcept { return m_version; }

  template <class T>
  static void Object(JQuorSaver* element, const Path& path, const T& object, Depth& depth) {
    const Level level(depth, path);
    SaveFields fields(element, path, depth);
    // Describe is not const; saving only reads the fields.
    DescribeObject(const_cast<T&>(object), fields);
  }

 private:
  [[noreturn]] void RaiseVersionField() const {
    RaiseAt(m_path, '@', "version",
            "a field cannot be named version in an object that calls Version: the version is stored under that name.");
  }

  template <class T>
  void Field(const std::string& name, const T& field) {
    if (name == "version") {
      if (m_versioned) RaiseVersionField();
      m_versionField = true;
    }
    if constexpr (kIsOptionalOrPointer<T>) {
      using Held = std::remove_cv_t<std::remove_reference_t<decltype(*field)>>;
      if constexpr (!kIsField<Held>) {
        Unsupported<Held>();
      } else if (field) {
        Field(name, *field);
      }
    } else if constexpr (!kIsField<T>) {
      Unsupported<T>();
    } else if constexpr (kIsScalar<T>) {
      try {
        Put(m_element, name, ScalarText(name, field));
      } catch (const QuorResult& failure) {
        RaiseAt(m_path, '@', name, failure.what());
      }
    } else {
      const Path path{&m_path, '/', name};
      Compound(AddChildElement(m_element, name, path), path, field, m_depth);
    }
  }

  // An object or a container into the element made for it.
  template <class T>
  static void Compound(JQuorSaver* element, const Path& path, const T& value, Depth& depth) {
    if constexpr (kIsObject<T>) {
      Object(element, path, value, depth);
    } else if constexpr (Mapping<T>::value) {
      Map(element, path, value, depth);
    } else {
      const Level level(depth, path);
      const std::size_t count = value.size();
      Put(element, "count", count);
      std::size_t index = 0;
      for (const auto& item : value) {
        const std::string name = ItemName(index++, count);
        const Path itemPath{&path, '/', name};
        JQuorSaver* child = AddChildElement(element, name, itemPath);
        Item<typename T::value_type>(child, itemPath, item, depth);
      }
    }
  }

  template <class M>
  static void Map(JQuorSaver* element, const Path& path, const M& map, Depth& depth) {
    using Key = typename M::key_type;
    if constexpr (!kIsScalar<Key>) {
      UnsupportedKey<Key>();
    } else {
      const Level level(depth, path);
      using Entry = const typename M::value_type*;
      std::vector<Entry> entries;
      entries.reserve(map.size());
      for (const auto& entry : map) entries.push_back(&entry);
      std::vector<std::string> keys;
      keys.reserve(map.size());
      for (Entry entry : entries) keys.push_back(ScalarText("key", entry->first));
      if constexpr (!IsOrderedMap<M>::value) {
        // An unordered map is written in the order of its keys' text, so the
        // same map always gives the same text.
        std::vector<std::size_t> order(entries.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
        std::vector<Entry> sortedEntries;
        std::vector<std::string> sortedKeys;
        for (std::size_t i : order) {
          sortedEntries.push_back(entries[i]);
          sortedKeys.push_back(std::move(keys[i]));
        }
        entries.swap(sortedEntries);
        keys.swap(sortedKeys);
      }
      const std::size_t count = entries.size();
      Put(element, "count", count);
      for (std::size_t i = 0; i < count; ++i) {
        const std::string name = ItemName(i, count);
        const Path itemPath{&path, '/', name};
        JQuorSaver* child = AddChildElement(element, name, itemPath);
        Put(child, "key", keys[i]);
        SaveFields item(child, itemPath, depth);
        item.Field("value", entries[i]->second);
      }
    }
  }

  // One item of a container, into its child. T is the item type (a
  // std::vector<bool> hands out its items as bool).
  template <class T>
  static void Item(JQuorSaver* child, const Path& path, const T& item, Depth& depth) {
    if constexpr (kIsOptionalOrPointer<T>) {
      using Held = std::remove_cv_t<std::remove_reference_t<decltype(*item)>>;
      if constexpr (!kIsField<Held>) {
        Unsupported<Held>();
      } else if (item) {
        Item<Held>(child, path, *item, depth);
      }
    } else if constexpr (!kIsField<T>) {
      Unsupported<T>();
    } else if constexpr (kIsScalar<T>) {
      try {
        Put(child, "value", ScalarText("value", item));
      } catch (const QuorResult& failure) {
        RaiseAt(path, '@', "value", failure.what());
      }
    } else {
      Compound(child, path, item, depth);
    }
  }

  JQuorSaver* m_element;
  Path m_path;
  Depth& m_depth;
  unsigned m_version = 0;
  bool m_versioned = false;
  bool m_versionField = false;
};

// The text form written piece by piece on the library's writer (the one
// Persist writes a tree with), for Save: StartTag writes "<name" and returns
// where the name lies until Finish, Attribute " key=\"escaped\"",
// CloseStartTag ">" or "/>", EndTag "</name>". Attributes and children come
// in ascending order of their names.
class QUORXML_API TextStream {
 public:
  TextStream();
  ~TextStream();
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  const char* StartTag(std::string_view name);
  void Attribute(std::string_view key, std::string_view value);
  // Numbers in their text form (quorxml/values.h), written in place.
  void IntegerAttribute(std::string_view key, long long value);
  void UnsignedAttribute(std::string_view key, unsigned long long value);
  void FloatAttribute(std::string_view key, float value);
  void DoubleAttribute(std::string_view key, double value);
  void CloseStartTag(bool hasChildren, bool inUnnamedParent);
  void EndTag(const char* name, std::size_t size);
  // The text written; the stream is done.
  std::string Finish();

 private:
  struct Impl;
  Impl* m_impl;
};

// Whether AddElement (element) or AddAttribute would take `name`.
QUORXML_API bool StoresAsName(const std::string& name, bool element);

// Save without a tree: each object's fields are collected from Describe,
// then written straight to the text in the order the tree would hold them.
// Anything the tree would refuse (a name, a repeated name, the version
// field, an enum value, the depth) stops the direct walk with
// SaveThroughTree, and Save then runs the tree's walk, which fails with its
// own message and path: both walks give one text and one failure.
struct SaveThroughTree {};

struct DirectSave;

// One field of the object being written: what it is stored as and how it
// writes itself.
struct DirectEntry {
  std::string_view name;  // in the type's plan, or in DirectSave::names
  const void* field;
  void (*write)(DirectSave& save, const DirectEntry& entry, bool inUnnamedParent);
  bool element;  // written as a child element, else as an attribute
  bool present;  // an empty optional or unique_ptr writes nothing
};

// The fields of a type in the order Describe names them, and the order the
// text holds them in: attributes by name, then elements by name. Built once
// per type from its first object; an object whose Describe names other
// fields gets a plan of its own.
struct FieldPlan {
  std::vector<std::string> names;
  std::vector<bool> elements;
  std::vector<bool> storable;  // the name passes AddElement's or AddAttribute's check
  std::vector<std::size_t> order;
  bool repeats = false;  // two fields of one kind share a name

  explicit FieldPlan(const DirectEntry* entries, std::size_t count) {
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      names.emplace_back(entries[i].name);
      elements.push_back(entries[i].element);
      storable.push_back(StoresAsName(names.back(), entries[i].element));
      order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      if (elements[a] != elements[b]) return !elements[a];
      return names[a] < names[b];
    });
    for (std::size_t i = 1; i < order.size(); ++i) {
      if (elements[order[i]] == elements[order[i - 1]] && names[order[i]] == names[order[i - 1]]) repeats = true;
    }
  }
};

struct DirectSave {
  TextStream text;
  std::vector<DirectEntry> entries;  // the fields of every object being written, outermost first
  std::deque<std::string> names;     // names that no plan holds, while their object is written
  Depth depth;
};

// The direct walk's level: past the limit it goes back to the tree's walk,
// whose Level names the path.
inline void GoBackToTheTree() { throw SaveThroughTree{}; }

// A value's text as ScalarText gives it; an enum value outside its declared
// values goes back to the tree's walk, for its message.
template <class T>
std::string DirectScalarText(const T& value) {
  if constexpr (HasTextForm<T>::value || kIsText<T>) {
    return Format(value);
  } else {
    if constexpr (HasEnumValues<T>::value) {
      if (!EnumValues<T>::Contains(value)) throw SaveThroughTree{};
    }
    return Format(static_cast<EnumIntegerOf<T>>(value));
  }
}

// A value as the attribute `name`: strings and the built-in numbers
// written in place, other values through their text form.
template <class T>
void DirectAttribute(TextStream& text, std::string_view name, const T& value) {
  if constexpr (kIsText<T>) {
    text.Attribute(name, std::string_view(value));
  } else if constexpr (std::is_same_v<T, bool>) {
    text.Attribute(name, value ? std::string_view("true") : std::string_view("false"));
  } else if constexpr (std::is_integral_v<T> && !kIsCharacter<T> && std::is_signed_v<T>) {
    text.IntegerAttribute(name, value);
  } else if constexpr (std::is_integral_v<T> && !kIsCharacter<T>) {
    text.UnsignedAttribute(name, value);
  } else if constexpr (std::is_same_v<T, double>) {
    text.DoubleAttribute(name, value);
  } else if constexpr (std::is_same_v<T, float>) {
    text.FloatAttribute(name, value);
  } else if constexpr (HasTextForm<T>::value) {
    text.Attribute(name, Format(value));
  } else {
    // An enum without a text form, as its integer.
    if constexpr (HasEnumValues<T>::value) {
      if (!EnumValues<T>::Contains(value)) throw SaveThroughTree{};
    }
    DirectAttribute(text, name, static_cast<EnumIntegerOf<T>>(value));
  }
}

template <class T>
void DirectCompound(DirectSave& save, std::string_view name, const T& value, bool inUnnamedParent);

// The visitor that collects an object's fields for the direct walk.
class DirectFields {
 public:
  DirectFields(DirectSave& save, const FieldPlan* plan) : m_save(save), m_plan(plan) {}

  template <class T>
  DirectFields& operator()(std::string_view name, const T& field) {
    Field(name, field);
    return *this;
  }
  template <class T>
  DirectFields& Required(std::string_view name, const T& field) {
    return (*this)(name, field);
  }
  DirectFields& Version(unsigned version) {
    if (m_versionField) throw SaveThroughTree{};
    m_versioned = true;
    m_version = version;
    Add("version", &m_version, &WriteField<unsigned>, false, true);
    return *this;
  }
  bool Loading() const noexcept { return false; }
  bool Saving() const noexcept { return true; }
  unsigned StoredVersion() const noexcept { return m_version; }

  // Whether every field matched the plan, in number and order.
  bool Matched(std::size_t count) const noexcept { return m_matched && m_plan != nullptr && count == m_plan->names.size(); }

  // Writes the field behind `entry`; T is the field's declared type.
  template <class T>
  static void WriteField(DirectSave& save, const DirectEntry& entry, bool inUnnamedParent) {
    const T& field = *static_cast<const T*>(entry.field);
    if constexpr (kIsOptionalOrPointer<T>) {
      WriteValue(save, entry.name, *field, inUnnamedParent);
    } else {
      WriteValue(save, entry.name, field, inUnnamedParent);
    }
  }

  template <class T>
  static void WriteValue(DirectSave& save, std::string_view name, const T& value, bool inUnnamedParent) {
    if constexpr (kIsScalar<T>) {
      DirectAttribute(save.text, name, value);
    } else {
      DirectCompound(save, name, value, inUnnamedParent);
    }
  }

 private:
  template <class T>
  void Field(std::string_view name, const T& field) {
    if (name == "version") {
      if (m_versioned) throw SaveThroughTree{};
      m_versionField = true;
    }
    if constexpr (kIsOptionalOrPointer<T>) {
      using Held = std::remove_cv_t<std::remove_reference_t<decltype(*field)>>;
      if constexpr (!kIsField<Held>) {
        Unsupported<Held>();
      } else {
        Add(name, &field, &WriteField<T>, !kIsScalar<Held>, static_cast<bool>(field));
      }
    } else if constexpr (!kIsField<T>) {
      Unsupported<T>();
    } else {
      Add(name, &field, &WriteField<T>, !kIsScalar<T>, true);
    }
  }

  void Add(std::string_view name, const void* field, void (*write)(DirectSave&, const DirectEntry&, bool),
           bool element, bool present) {
    // A name the plan holds at this place is taken from the plan, which
    // outlives the object; any other is copied, since Describe may pass a
    // name that lives no longer than its call.
    if (m_matched && m_plan != nullptr && m_index < m_plan->names.size() && m_plan->names[m_index] == name &&
        m_plan->elements[m_index] == element) {
      name = m_plan->names[m_index];
    } else {
      m_matched = false;
      m_save.names.emplace_back(name);
      name = m_save.names.back();
    }
    ++m_index;
    m_save.entries.push_back(DirectEntry{name, field, write, element, present});
  }

  DirectSave& m_save;
  const FieldPlan* m_plan;
  std::size_t m_index = 0;
  bool m_matched = true;
  unsigned m_version = 0;
  bool m_versioned = false;
  bool m_versionField = false;
};

// The element `name` holding the object's fields.
template <class T>
void DirectObject(DirectSave& save, std::string_view name, const T& object, bool inUnnamedParent) {
  const Level level(save.depth, GoBackToTheTree);
  const std::size_t base = save.entries.size();
  const std::size_t namesBase = save.names.size();
  // Built from the first object of the type that Save writes.
  static std::atomic<const FieldPlan*> typePlan{nullptr};
  const FieldPlan* known = typePlan.load(std::memory_order_acquire);
  DirectFields fields(save, known);
  // Describe is not const; saving only reads the fields.
  DescribeObject(const_cast<T&>(object), fields);
  const std::size_t count = save.entries.size() - base;
  std::optional<FieldPlan> own;
  const FieldPlan* plan = known;
  if (!fields.Matched(count)) {
    if (known == nullptr) {
      static const FieldPlan first(save.entries.data() + base, count);
      typePlan.store(&first, std::memory_order_release);
      plan = &first;
      // Another thread's first object may have named other fields.
      if (!(first.names.size() == count &&
            std::equal(first.names.begin(), first.names.end(), save.entries.begin() + base,
                       [](const std::string& a, const DirectEntry& b) { return a == b.name; }))) {
        plan = &own.emplace(save.entries.data() + base, count);
      }
    } else {
      plan = &own.emplace(save.entries.data() + base, count);
    }
  }
  const char* const nameAt = save.text.StartTag(name);
  const std::size_t total = plan->order.size();
  std::size_t at = 0;
  std::string_view last;
  bool any = false;
  for (; at < total && !plan->elements[plan->order[at]]; ++at) {
    const std::size_t index = plan->order[at];
    const DirectEntry entry = save.entries[base + index];
    if (!entry.present) continue;
    if (!plan->storable[index] || (plan->repeats && any && last == entry.name)) throw SaveThroughTree{};
    last = entry.name;
    any = true;
    entry.write(save, entry, inUnnamedParent);
  }
  bool children = false;
  for (std::size_t i = at; i < total; ++i) {
    if (save.entries[base + plan->order[i]].present) {
      children = true;
      break;
    }
  }
  save.text.CloseStartTag(children, inUnnamedParent);
  if (children) {
    any = false;
    for (; at < total; ++at) {
      const std::size_t index = plan->order[at];
      const DirectEntry entry = save.entries[base + index];
      if (!entry.present) continue;
      if (!plan->storable[index] || (plan->repeats && any && last == entry.name)) throw SaveThroughTree{};
      last = entry.name;
      any = true;
      entry.write(save, entry, name.empty());
    }
    save.text.EndTag(nameAt, name.size());
  }
  save.entries.resize(base);
  save.names.resize(namesBase);
}

// One item of a container, as the element `name`. T is the item type (a
// std::vector<bool> hands out its items as bool).
template <class T>
void DirectItem(DirectSave& save, std::string_view name, const T& item) {
  if constexpr (kIsOptionalOrPointer<T>) {
    using Held = std::remove_cv_t<std::remove_reference_t<decltype(*item)>>;
    if constexpr (!kIsField<Held>) {
      Unsupported<Held>();
    } else if (item) {
      DirectItem<Held>(save, name, *item);
    } else {
      save.text.StartTag(name);
      save.text.CloseStartTag(false, false);
    }
  } else if constexpr (!kIsField<T>) {
    Unsupported<T>();
  } else if constexpr (kIsScalar<T>) {
    save.text.StartTag(name);
    DirectAttribute(save.text, "value", item);
    save.text.CloseStartTag(false, false);
  } else {
    DirectCompound(save, name, item, false);
  }
}

template <class M>
void DirectMap(DirectSave& save, std::string_view name, const M& map, bool inUnnamedParent) {
  using Key = typename M::key_type;
  if constexpr (!kIsScalar<Key>) {
    UnsupportedKey<Key>();
  } else {
    const Level level(save.depth, GoBackToTheTree);
    using Entry = const typename M::value_type*;
    std::vector<std::pair<std::string, Entry>> items;
    items.reserve(map.size());
    for (const auto& entry : map) items.emplace_back(DirectScalarText(entry.first), &entry);
    if constexpr (!IsOrderedMap<M>::value) {
      // In the order of the keys' text, as the tree's walk writes it.
      std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    const std::size_t count = items.size();
    const char* const nameAt = save.text.StartTag(name);
    save.text.UnsignedAttribute("count", count);
    save.text.CloseStartTag(count > 0, inUnnamedParent);
    ItemNames itemNames(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::string_view itemName = itemNames(i);
      const char* const itemAt = save.text.StartTag(itemName);
      save.text.Attribute("key", items[i].first);
      using Value = typename M::mapped_type;
      const Value& value = items[i].second->second;
      // The value as the field "value" of the item's element.
      if constexpr (kIsOptionalOrPointer<Value>) {
        using Held = std::remove_cv_t<std::remove_reference_t<decltype(*value)>>;
        if constexpr (!kIsField<Held>) {
          Unsupported<Held>();
        } else if (!value) {
          save.text.CloseStartTag(false, false);
        } else if constexpr (kIsScalar<Held>) {
          DirectAttribute(save.text, "value", *value);
          save.text.CloseStartTag(false, false);
        } else {
          save.text.CloseStartTag(true, false);
          DirectCompound(save, "value", *value, false);
          save.text.EndTag(itemAt, itemName.size());
        }
      } else if constexpr (!kIsField<Value>) {
        Unsupported<Value>();
      } else if constexpr (kIsScalar<Value>) {
        DirectAttribute(save.text, "value", value);
        save.text.CloseStartTag(false, false);
      } else {
        save.text.CloseStartTag(true, false);
        DirectCompound(save, "value", value, false);
        save.text.EndTag(itemAt, itemName.size());
      }
    }
    if (count > 0) save.text.EndTag(nameAt, name.size());
  }
}

// An object or a container as the element `name`.
template <class T>
void DirectCompound(DirectSave& save, std::string_view name, const T& value, bool inUnnamedParent) {
  if constexpr (kIsObject<T>) {
    DirectObject(save, name, value, inUnnamedParent);
  } else if constexpr (Mapping<T>::value) {
    DirectMap(save, name, value, inUnnamedParent);
  } else {
    const Level level(save.depth, GoBackToTheTree);
    const std::size_t count = value.size();
    const char* const nameAt = save.text.StartTag(name);
    save.text.UnsignedAttribute("count", count);
    save.text.CloseStartTag(count > 0, inUnnamedParent);
    ItemNames itemNames(count);
    std::size_t index = 0;
    for (const auto& item : value) {
      DirectItem<typename T::value_type>(save, itemNames(index++), item);
    }
    if (count > 0) save.text.EndTag(nameAt, name.size());
  }
}

// What one load carries through every level: where unknown names go (null
// when the caller does not ask) and how deep it is.
struct LoadWalk {
  std::vector<std::string>* unknown;
  Depth depth;
};

// Adds to walk.unknown every attribute and child of `element` that `taken`
// does not accept.
template <class Taken>
void ListUntaken(JQuorLoader* element, const Path& path, LoadWalk& walk, const Taken& taken) {
  if (walk.unknown == nullptr) return;
  for (const auto& [name, value] : CQuorAttributes(element)) {
    if (!taken(name, '@')) walk.unknown->push_back(Path{&path, '@', name}.Text());
  }
  for (const auto& child : CQuorChildren(element)) {
    if (!taken(child.name, '/')) walk.unknown->push_back(Path{&path, '/', child.name}.Text());
  }
}

// A value for a field to be read into: an optional or a pointer holding a
// new value, anything else as it is made.
template <class T>
T Fresh() {
  if constexpr (IsOptional<T>::value) {
    return T(std::in_place);
  } else if constexpr (Pointer<T>::value) {
    return T(new typename T::element_type());
  } else {
    return T();
  }
}

// A map's value before its item is read: an optional or a pointer empty,
// which the item's value fills when it is there.
template <class T>
T EmptyOrFresh() {
  if constexpr (kIsOptionalOrPointer<T>) {
    return T();
  } else {
    return Fresh<T>();
  }
}

// The visitor that loads.
class LoadFields {
 public:
  LoadFields(JQuorLoader* element, const Path& path, UndoLog* log, LoadWalk& walk)
      : m_element(element), m_path(path), m_log(log), m_walk(walk) {}

  template <class T>
  LoadFields& operator()(const std::string& name, T& field) {
    Field(name, field, false);
    return *this;
  }
  template <class T>
  LoadFields& Required(const std::string& name, T& field) {
    Field(name, field, true);
    return *this;
  }
  LoadFields& Version(unsigned version) {
    if (m_versionField) RaiseVersionField();
    m_versioned = true;
    if (m_walk.unknown != nullptr) m_seen.push_back("version");
    const unsigned stored = StoredVersion();
    if (stored > version) {
      RaiseAt(m_path, '@', "version", "the text holds version " + Format(stored) + ", newer than version " +
                                       Format(version) + " that this program reads.");
    }
    return *this;
  }
  bool Loading() const noexcept { return true; }
  bool Saving() const noexcept { return false; }
  unsigned StoredVersion() const {
    try {
      return Get<unsigned>(m_element, "version", 0u);
    } catch (const QuorResult& failure) {
      RaiseAt(m_path, '@', "version", failure.what());
    }
  }

  // Loads `object` from `element`; afterwards lists the names the object
  // did not mention.
  template <class T>
  static void Object(JQuorLoader* element, const Path& path, T& object, UndoLog* log, LoadWalk& walk) {
    const Level level(walk.depth, path);
    LoadFields fields(element, path, log, walk);
    DescribeObject(object, fields);
    fields.ListUnknown();
  }

 private:
  [[noreturn]] void RaiseVersionField() const {
    RaiseAt(m_path, '@', "version",
            "a field cannot be named version in an object that calls Version: the version is stored under that name.");
  }

  // A name is taken in the kind its field is stored as; the same name in
  // the other kind has already failed.
  void ListUnknown() {
    ListUntaken(m_element, m_path, m_walk, [&](const std::string& name, char) {
      return std::find(m_seen.begin(), m_seen.end(), name) != m_seen.end();
    });
  }

  template <class T>
  void Field(const std::string& name, T& field, bool required) {
    if (name == "version") {
      if (m_versioned) RaiseVersionField();
      m_versionField = true;
    }
    if (m_walk.unknown != nullptr) m_seen.push_back(name);
    Into(m_element, m_path, name, field, required, m_log, m_walk);
  }

  // A field stored in one kind, found in the other.
  template <class T>
  static void CheckNotOtherKind(JQuorLoader* element, const Path& path, const std::string& name) {
    if constexpr (kIsScalar<T>) {
      if (CQuorChildren(element).Contains(name)) {
        RaiseAt(path, '@', name, "expected an attribute, found an element");
      }
    } else {
      if (CQuorAttributes(element).Contains(name)) {
        RaiseAt(path, '/', name, "expected an element, found an attribute");
      }
    }
  }

  // Field `name` of `element` into `field`.
  template <class T>
  static void Into(JQuorLoader* element, const Path& path, const std::string& name, T& field, bool required,
                   UndoLog* log, LoadWalk& walk) {
    if constexpr (kIsOptionalOrPointer<T>) {
      using Held = std::remove_cv_t<std::remove_reference_t<decltype(*field)>>;
      if constexpr (!kIsField<Held>) {
        Unsupported<Held>();
      } else if constexpr (kIsScalar<Held>) {
        // One lookup, as for a plain value.
        const std::string* text = CQuorAttributes(element).Find(name);
        if (text == nullptr) {
          CheckNotOtherKind<Held>(element, path, name);
          if (required) RaiseMissing<Held>(path, name);
          return;
        }
        T fresh = Fresh<T>();
        try {
          *fresh = ScalarValue<Held>(name, *text);
        } catch (const QuorResult& failure) {
          RaiseAt(path, '@', name, failure.what());
        }
        Assign(log, field, std::move(fresh));
      } else {
        if (!Present<Held>(element, name)) {
          CheckNotOtherKind<Held>(element, path, name);
          if (required) RaiseMissing<Held>(path, name);
          return;
        }
        if (field) {
          // An object already there is read in place, so that what the text
          // does not hold stays.
          Into(element, path, name, *field, required, log, walk);
          return;
        }
        T fresh = Fresh<T>();
        Into(element, path, name, *fresh, required, nullptr, walk);
        Assign(log, field, std::move(fresh));
      }
    } else if constexpr (!kIsField<T>) {
      Unsupported<T>();
    } else if constexpr (kIsScalar<T>) {
      const std::string* text = CQuorAttributes(element).Find(name);
      if (text == nullptr) {
        CheckNotOtherKind<T>(element, path, name);
        if (required) RaiseMissing<T>(path, name);
        return;
      }
      T value{};
      try {
        value = ScalarValue<T>(name, *text);
      } catch (const QuorResult& failure) {
        RaiseAt(path, '@', name, failure.what());
      }
      Assign(log, field, std::move(value));
    } else {
      JQuorLoader* child = CQuorChildren(element).Find(name);
      if (child == nullptr) {
        CheckNotOtherKind<T>(element, path, name);
        if (required) RaiseMissing<T>(path, name);
        return;
      }
      const Path childPath{&path, '/', name};
      if constexpr (IsDescribed<T>::value) {
        Object(child, childPath, field, log, walk);
      } else {
        T fresh = Fresh<T>();
        Compound(child, childPath, fresh, walk);
        Assign(log, field, std::move(fresh));
      }
    }
  }

  template <class T>
  static bool Present(JQuorLoader* element, const std::string& name) {
    if constexpr (kIsScalar<T>) {
      return CQuorAttributes(element).Contains(name);
    } else {
      return CQuorChildren(element).Contains(name);
    }
  }

  template <class T>
  [[noreturn]] static void RaiseMissing(const Path& path, const std::string& name) {
    if constexpr (kIsScalar<T>) {
      RaiseAt(path, '@', name, "Unable to find attribute " + name + ".");
    } else {
      RaiseAt(path, '/', name, "Unable to find element " + name + ".");
    }
  }

  // A compound that is not read in place (a pair, a container) into a fresh
  // value.
  template <class C>
  static void Compound(JQuorLoader* element, const Path& path, C& value, LoadWalk& walk) {
    if constexpr (kIsObject<C>) {
      Object(element, path, value, nullptr, walk);
    } else {
      Container(element, path, value, walk);
    }
  }

  // The items of a container element, into a fresh container.
  template <class C>
  static void Container(JQuorLoader* element, const Path& path, C& container, LoadWalk& walk) {
    const Level level(walk.depth, path);
    std::size_t count = 0;
    try {
      count = Get<std::size_t>(element, "count");
    } catch (const QuorResult& failure) {
      RaiseAt(path, '@', "count", failure.what());
    }
    const std::size_t children = CQuorChildren(element).size();
    if (children != count) {
      RaiseAt(path, "the count " + Format(count) + " does not match the " + Format(children) + " items.");
    }
    if constexpr (FixedSize<C>::value) {
      if (count != container.size()) {
        RaiseAt(path, "the count " + Format(count) + " does not match the " + Format(container.size()) +
                          " items of a fixed-size list.");
      }
    }
    // Every child is an item (there are count of them, each found by its
    // name), so only attributes besides the count are left over.
    ListUntaken(element, path, walk, [](const std::string& name, char kind) { return kind == '/' || name == "count"; });
    const CQuorChildren items(element);
    auto child = [&](const std::string& name) {
      JQuorLoader* item = items.Find(name);
      if (item == nullptr) {
        RaiseAt(path, "the count " + Format(count) + " does not match the items: there is no item " + name + ".");
      }
      return item;
    };
    if constexpr (Mapping<C>::value) {
      using Key = typename C::key_type;
      if constexpr (!kIsScalar<Key>) {
        UnsupportedKey<Key>();
      } else {
        for (std::size_t i = 0; i < count; ++i) {
          const std::string name = ItemName(i, count);
          JQuorLoader* item = child(name);
          const Path itemPath{&path, '/', name};
          Key key{};
          std::string keyText;
          try {
            keyText = Get<std::string>(item, "key");
            key = ScalarValue<Key>("key", keyText);
          } catch (const QuorResult& failure) {
            RaiseAt(itemPath, '@', "key", failure.what());
          }
          // An empty optional or pointer is an item with the key alone.
          using Mapped = typename C::mapped_type;
          Mapped value = EmptyOrFresh<Mapped>();
          Into(item, itemPath, "value", value, !kIsOptionalOrPointer<Mapped>, nullptr, walk);
          ListUntaken(item, itemPath, walk, [](const std::string& name, char kind) {
            return name == "value" || (kind == '@' && name == "key");
          });
          if (!container.emplace(std::move(key), std::move(value)).second) {
            RaiseAt(itemPath, '@', "key", "the key " + keyText + " is there twice.");
          }
        }
      }
    } else if constexpr (IsSet<C>::value) {
      for (std::size_t i = 0; i < count; ++i) {
        const std::string name = ItemName(i, count);
        const Path itemPath{&path, '/', name};
        typename C::value_type item{};
        ItemInto(child(name), itemPath, item, walk);
        if (!container.insert(std::move(item)).second) {
          RaiseAt(itemPath, "the item equals an earlier item of the set.");
        }
      }
    } else if constexpr (BoolVector<C>::value) {
      container.resize(count);
      for (std::size_t i = 0; i < count; ++i) {
        const std::string name = ItemName(i, count);
        const Path itemPath{&path, '/', name};
        bool item = false;
        ItemInto(child(name), itemPath, item, walk);
        container[i] = item;
      }
    } else {
      if constexpr (!FixedSize<C>::value) container.resize(count);
      std::size_t index = 0;
      for (auto& slot : container) {
        const std::string name = ItemName(index++, count);
        const Path itemPath{&path, '/', name};
        ItemInto(child(name), itemPath, slot, walk);
      }
    }
  }

  template <class T>
  static void ItemInto(JQuorLoader* item, const Path& path, T& slot, LoadWalk& walk) {
    if constexpr (kIsOptionalOrPointer<T>) {
      using Held = std::remove_cv_t<std::remove_reference_t<decltype(*slot)>>;
      if constexpr (!kIsField<Held>) {
        Unsupported<Held>();
      } else {
        // An empty item is a child with nothing in it.
        if (CQuorAttributes(item).empty() && CQuorChildren(item).empty()) return;
        T fresh = Fresh<T>();
        ItemInto(item, path, *fresh, walk);
        slot = std::move(fresh);
      }
    } else if constexpr (!kIsField<T>) {
      Unsupported<T>();
    } else if constexpr (kIsScalar<T>) {
      Into(item, path, "value", slot, true, nullptr, walk);
      ListUntaken(item, path, walk, [](const std::string& name, char kind) { return kind == '@' && name == "value"; });
    } else if constexpr (IsDescribed<T>::value) {
      Object(item, path, slot, nullptr, walk);
    } else {
      Compound(item, path, slot, walk);
    }
  }

  JQuorLoader* m_element;
  Path m_path;
  UndoLog* m_log;
  LoadWalk& m_walk;
  std::vector<std::string> m_seen;
  bool m_versioned = false;
  bool m_versionField = false;
};


// The text form read piece by piece on the reader's own start-tag reading,
// for Load: StartTag reads the start tag at a position, appending its
// attributes in text order (a value that holds escapes as an unescaped copy
// the reader keeps until Release), and returns false wherever the tag is
// not as the writer writes it (names in ascending order) or does not read:
// the caller then reads the text through a tree. NameAt is the name of the
// element at a position (empty where it holds an escape or does not end),
// Skip the end of that element found loosely (npos where there is none),
// EndTagAt whether the end tag of `tag` stands at a position.
struct TextAttribute {
  std::string_view name;
  std::string_view value;
  bool taken = false;
};

struct TextTag {
  std::string_view name;
  std::size_t end = 0;  // past the start tag
  bool hasBody = false;
  bool unescaped = false;  // the reader holds values of this tag, those from `held` on
  std::size_t held = 0;
};

class QUORXML_API TextReader {
 public:
  explicit TextReader(const std::string& text);
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  bool StartTag(std::size_t at, TextTag& tag, std::vector<TextAttribute>& attributes);
  std::string_view NameAt(std::size_t at) const;
  std::size_t Skip(std::size_t at) const;
  bool EndTagAt(std::size_t at, const TextTag& tag) const;
  // Gives back the unescaped values of a tag (TextTag::held and after).
  void Release(std::size_t held);

 private:
  struct Impl;
  Impl* m_impl;
};

// Load without a tree: each object's fields are read straight from the
// text when its Describe names them. The direct read takes only what it can
// show the tree would take without a word: every byte read by the strict
// reading's rules, every name in the text taken by a field, every value
// read. On anything else (a failure, a name the object does not take, a
// field in the other kind, a repeated name, a count or an item name out of
// place, the depth, a version too new) it stops with LoadThroughTree, what
// it changed goes back, and Load reads through the tree, which gives the
// message, the path and the unknown names: both give one object and one
// failure.
// How many times the direct read has stopped on this thread: a Describe
// that catches what its fields throw and goes on must not make the direct
// read take a text it stopped at.
inline unsigned& DirectReadStops() {
  thread_local unsigned stops = 0;
  return stops;
}

struct LoadThroughTree {};

[[noreturn]] inline void ReadThroughTree() {
  ++DirectReadStops();
  throw LoadThroughTree{};
}

// A child element met in the content of an element being read: taken by a
// field, or passed on the way to another and remembered.
struct MetChild {
  std::string_view name;
  std::size_t at;
  std::size_t end;  // where the pass found it to end; npos for one taken where it stood
  bool taken;
};

struct DirectLoad {
  const std::string& text;
  TextReader reader;
  Depth depth;
  UndoLog log;
  std::vector<TextAttribute> attributes;  // of every element being read, outermost first
  std::vector<MetChild> met;              // likewise
  std::vector<std::string> missing;       // names of value fields with no attribute, likewise
};

// Where a type's fields stood in the first object read: the attribute
// index of each field in the order Describe names them, the first place a
// later object looks.
struct LoadPlan {
  std::vector<std::size_t> places;
};

// Names compared byte by byte, as std::string compares them: names are
// short, and a call to memcmp costs more than the comparison.
inline bool SameName(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}
inline bool NameBefore(std::string_view a, std::string_view b) noexcept {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
}

// One element being read: its start tag, its attributes in the load's
// stack, and a cursor in its content.
class DirectElement {
 public:
  static constexpr std::size_t kNone = std::string_view::npos;

  DirectElement(DirectLoad& load, std::size_t at)
      : m_load(load),
        m_base(load.attributes.size()),
        m_metBase(load.met.size()),
        m_missingBase(load.missing.size()) {
    if (!load.reader.StartTag(at, m_tag, load.attributes)) ReadThroughTree();
    m_count = load.attributes.size() - m_base;
    m_cursor = m_tag.end;
    m_closed = !m_tag.hasBody;
  }
  ~DirectElement() {
    m_load.attributes.resize(m_base);
    m_load.met.resize(m_metBase);
    m_load.missing.resize(m_missingBase);
    if (m_tag.unescaped) m_load.reader.Release(m_tag.held);
  }
  DirectElement(const DirectElement&) = delete;
  DirectElement& operator=(const DirectElement&) = delete;

  std::size_t AttributeCount() const noexcept { return m_count; }
  std::size_t ContentStart() const noexcept { return m_tag.end; }

  // The index of attribute `name`, looked for first at `place`; kNone when
  // the tag has none.
  std::size_t Find(std::string_view name, std::size_t place) const noexcept {
    const TextAttribute* const attributes = m_load.attributes.data() + m_base;
    if (place < m_count && SameName(attributes[place].name, name)) return place;
    for (std::size_t i = 0; i < m_count; ++i) {
      if (SameName(attributes[i].name, name)) return i;
    }
    return kNone;
  }
  // The value of attribute `index`, which a field takes.
  std::string_view Take(std::size_t index) noexcept {
    TextAttribute& attribute = m_load.attributes[m_base + index];
    if (!attribute.taken) {
      attribute.taken = true;
      ++m_taken;
    }
    return attribute.value;
  }
  std::string_view Value(std::size_t index) const noexcept { return m_load.attributes[m_base + index].value; }

  // The position of child `name`, which a field takes, read next by the
  // caller and passed to Took; kNone when the content has none.
  std::size_t Child(std::string_view name) {
    const std::size_t index = Locate(name);
    if (index == kNone) return kNone;
    MetChild& child = m_load.met[index];
    // A field asked for twice reads again through the tree.
    if (child.taken) ReadThroughTree();
    for (std::size_t i = m_missingBase; i < m_load.missing.size(); ++i) {
      if (SameName(m_load.missing[i], name)) ReadThroughTree();
    }
    child.taken = true;
    m_pending = child.end;
    return child.at;
  }
  // The child Child gave ended at `end`.
  void Took(std::size_t end) {
    if (m_pending == kNone) {
      m_cursor = end;
    } else if (m_pending != end) {
      ReadThroughTree();
    }
  }
  // A value field found no attribute `name`: the tree's walk fails where
  // the content holds a child of that name, met already or taken later.
  void MissingAttribute(std::string_view name) {
    for (std::size_t i = m_metBase; i < m_load.met.size(); ++i) {
      if (SameName(m_load.met[i].name, name)) ReadThroughTree();
    }
    m_load.missing.emplace_back(name);
  }
  // Whether the content holds any child.
  bool HasContent() { return m_load.met.size() != m_metBase || Ahead().data() != nullptr; }

  // The position of the next child, which must be named `name` (an item of
  // a container), read next by the caller and passed to Took.
  std::size_t Next(std::string_view name) {
    if (m_closed || m_load.met.size() != m_metBase + m_items) ReadThroughTree();
    const std::string_view at = Ahead();
    if (!SameName(at, name)) ReadThroughTree();
    m_load.met.push_back(MetChild{at, m_cursor, kNone, true});
    ++m_items;
    m_pending = kNone;
    return m_cursor;
  }

  // The end of the element, once its fields have been read: every
  // attribute and every child taken, nothing else in the content.
  std::size_t Finish() {
    if (m_taken != m_count) ReadThroughTree();
    for (std::size_t i = m_metBase; i < m_load.met.size(); ++i) {
      if (!m_load.met[i].taken) ReadThroughTree();
    }
    if (!m_tag.hasBody) return m_tag.end;
    if (Ahead().data() != nullptr) ReadThroughTree();
    return m_cursor + m_tag.name.size() + 3;
  }

 private:
  // The name of the child at the cursor, or a null view at the end tag.
  std::string_view Ahead() {
    if (m_closed) return {};
    if (m_cursor >= m_load.text.size()) ReadThroughTree();
    if (m_load.reader.EndTagAt(m_cursor, m_tag)) {
      m_closed = true;
      return {};
    }
    const std::string_view name = m_load.reader.NameAt(m_cursor);
    if (name.empty()) ReadThroughTree();
    // The writer puts the children in ascending order of their names, so a
    // repeated name, which the strict reading refuses, is out of order too.
    if (m_load.met.size() != m_metBase && !NameBefore(m_load.met.back().name, name)) ReadThroughTree();
    return name;
  }

  // The index in the load's list of the met child `name`, passing children
  // on the way until one named after it; kNone when there is none.
  std::size_t Locate(std::string_view name) {
    for (std::size_t i = m_metBase; i < m_load.met.size(); ++i) {
      if (SameName(m_load.met[i].name, name)) return i;
    }
    for (;;) {
      const std::string_view ahead = Ahead();
      if (ahead.data() == nullptr || NameBefore(name, ahead)) return kNone;
      if (SameName(ahead, name)) {
        m_load.met.push_back(MetChild{ahead, m_cursor, kNone, false});
        return m_load.met.size() - 1;
      }
      const std::size_t end = m_load.reader.Skip(m_cursor);
      if (end == kNone) ReadThroughTree();
      m_load.met.push_back(MetChild{ahead, m_cursor, end, false});
      m_cursor = end;
    }
  }

  DirectLoad& m_load;
  TextTag m_tag;
  std::size_t m_base;
  std::size_t m_metBase;
  std::size_t m_missingBase;
  std::size_t m_count = 0;
  std::size_t m_taken = 0;
  std::size_t m_cursor = 0;
  std::size_t m_pending = kNone;
  std::size_t m_items = 0;
  bool m_closed = false;
};

// A value read from its text as ScalarValue reads it; what does not read,
// and an enum value outside its declared values, goes to the tree.
template <class T>
T DirectScalar(std::string_view text) {
  if constexpr (HasTextForm<T>::value) {
    T value{};
    if (!TextForm<T>::Parse(text, value)) ReadThroughTree();
    return value;
  } else {
    const T value = static_cast<T>(DirectScalar<EnumIntegerOf<T>>(text));
    if constexpr (HasEnumValues<T>::value) {
      if (!EnumValues<T>::Contains(value)) ReadThroughTree();
    }
    return value;
  }
}

template <class T>
void DirectLoadObject(DirectLoad& load, DirectElement& element, T& object, UndoLog* log);
template <class C>
void DirectLoadCompound(DirectLoad& load, DirectElement& element, C& value);

// The visitor that loads straight from the text.
class DirectLoadFields {
 public:
  DirectLoadFields(DirectLoad& load, DirectElement& element, UndoLog* log, const LoadPlan* plan)
      : m_load(load), m_element(element), m_log(log), m_plan(plan) {}

  template <class T>
  DirectLoadFields& operator()(std::string_view name, T& field) {
    Field(name, field, false);
    return *this;
  }
  template <class T>
  DirectLoadFields& Required(std::string_view name, T& field) {
    Field(name, field, true);
    return *this;
  }
  DirectLoadFields& Version(unsigned version) {
    if (m_versionField) ReadThroughTree();
    m_versioned = true;
    const std::size_t index = m_element.Find("version", 0);
    if (index != DirectElement::kNone) m_element.Take(index);
    if (StoredVersion() > version) ReadThroughTree();
    return *this;
  }
  bool Loading() const noexcept { return true; }
  bool Saving() const noexcept { return false; }
  unsigned StoredVersion() const {
    const std::size_t index = m_element.Find("version", 0);
    return index == DirectElement::kNone ? 0u : DirectScalar<unsigned>(m_element.Value(index));
  }

  // Where each field's attribute stood, for the type's plan.
  std::vector<std::size_t>& Places() noexcept { return m_places; }
  bool Recording() const noexcept { return m_plan == nullptr; }

  // Field `name` of `element` into `field`, as LoadFields::Into reads it.
  template <class T>
  static void Into(DirectLoad& load, DirectElement& element, std::string_view name, T& field, bool required,
                   UndoLog* log, std::size_t place) {
    if constexpr (kIsOptionalOrPointer<T>) {
      using Held = std::remove_cv_t<std::remove_reference_t<decltype(*field)>>;
      if constexpr (!kIsField<Held>) {
        Unsupported<Held>();
      } else if constexpr (kIsScalar<Held>) {
        WithAttribute<Held>(element, name, place, required, [&](std::string_view text) {
          T fresh = Fresh<T>();
          *fresh = DirectScalar<Held>(text);
          Assign(log, field, std::move(fresh));
        });
      } else {
        WithChild<Held>(load, element, name, required, [&](DirectElement& child) {
          if (field) {
            // An object already there is read in place, as the tree's walk
            // reads it.
            ChildInto(load, child, *field, log);
          } else {
            T fresh = Fresh<T>();
            ChildInto(load, child, *fresh, nullptr);
            Assign(log, field, std::move(fresh));
          }
        });
      }
    } else if constexpr (!kIsField<T>) {
      Unsupported<T>();
    } else if constexpr (kIsScalar<T>) {
      WithAttribute<T>(element, name, place, required,
                       [&](std::string_view text) { Assign(log, field, DirectScalar<T>(text)); });
    } else {
      WithChild<T>(load, element, name, required,
                   [&](DirectElement& child) { ChildInto(load, child, field, log); });
    }
  }

  // The value of attribute `name`, which a field of type V takes, given to
  // `read`; a missing one as a missing field.
  template <class V, class Read>
  static void WithAttribute(DirectElement& element, std::string_view name, std::size_t place, bool required,
                            Read&& read) {
    const std::size_t index = element.Find(name, place);
    if (index == DirectElement::kNone) {
      Missing<V>(element, name, required);
      return;
    }
    read(element.Take(index));
  }

  // Child `name`, which a field of type V takes, read by `read`; a missing
  // one as a missing field.
  template <class V, class Read>
  static void WithChild(DirectLoad& load, DirectElement& element, std::string_view name, bool required, Read&& read) {
    const std::size_t at = element.Child(name);
    if (at == DirectElement::kNone) {
      Missing<V>(element, name, required);
      return;
    }
    DirectElement child(load, at);
    read(child);
    element.Took(child.Finish());
  }

 private:
  template <class T>
  void Field(std::string_view name, T& field, bool required) {
    if (name == "version") {
      if (m_versioned) ReadThroughTree();
      m_versionField = true;
    }
    const std::size_t place = m_plan != nullptr && m_index < m_plan->places.size() ? m_plan->places[m_index] : 0;
    ++m_index;
    Into(m_load, m_element, name, field, required, m_log, place);
    if (m_plan == nullptr) {
      if constexpr (kIsScalar<T>) {
        m_places.push_back(m_element.Find(name, 0));
      } else {
        m_places.push_back(DirectElement::kNone);
      }
    }
  }

  // A field the text does not hold: the tree's walk fails where the name
  // is there in the other kind, or the field is required.
  template <class T>
  static void Missing(DirectElement& element, std::string_view name, bool required) {
    if (required) ReadThroughTree();
    if constexpr (kIsScalar<T>) {
      element.MissingAttribute(name);
    } else {
      if (element.Find(name, 0) != DirectElement::kNone) ReadThroughTree();
    }
  }

  // A compound field from its element: a described object in place, any
  // other into a fresh value that then takes the field's place.
  template <class T>
  static void ChildInto(DirectLoad& load, DirectElement& child, T& field, UndoLog* log) {
    if constexpr (IsDescribed<T>::value) {
      DirectLoadObject(load, child, field, log);
    } else {
      T fresh = Fresh<T>();
      DirectLoadCompound(load, child, fresh);
      Assign(log, field, std::move(fresh));
    }
  }

  DirectLoad& m_load;
  DirectElement& m_element;
  UndoLog* m_log;
  const LoadPlan* m_plan;
  std::vector<std::size_t> m_places;
  std::size_t m_index = 0;
  bool m_versioned = false;
  bool m_versionField = false;
};

// The object's fields from `element`.
template <class T>
void DirectLoadObject(DirectLoad& load, DirectElement& element, T& object, UndoLog* log) {
  const Level level(load.depth, ReadThroughTree);
  // Made from the first object of the type that Load reads.
  static std::atomic<const LoadPlan*> typePlan{nullptr};
  const LoadPlan* plan = typePlan.load(std::memory_order_acquire);
  DirectLoadFields fields(load, element, log, plan);
  DescribeObject(object, fields);
  if (plan == nullptr) {
    static const LoadPlan first{std::move(fields.Places())};
    typePlan.store(&first, std::memory_order_release);
  }
}

// One item of a container from its element. T is the item type.
template <class T>
void DirectLoadItem(DirectLoad& load, DirectElement& item, T& slot) {
  if constexpr (kIsOptionalOrPointer<T>) {
    using Held = std::remove_cv_t<std::remove_reference_t<decltype(*slot)>>;
    if constexpr (!kIsField<Held>) {
      Unsupported<Held>();
    } else {
      // An empty item is an element with nothing in it.
      if (item.AttributeCount() == 0 && !item.HasContent()) return;
      T fresh = Fresh<T>();
      DirectLoadItem(load, item, *fresh);
      slot = std::move(fresh);
    }
  } else if constexpr (!kIsField<T>) {
    Unsupported<T>();
  } else if constexpr (kIsScalar<T>) {
    DirectLoadFields::Into(load, item, "value", slot, true, nullptr, 0);
  } else if constexpr (IsDescribed<T>::value) {
    DirectLoadObject(load, item, slot, nullptr);
  } else {
    DirectLoadCompound(load, item, slot);
  }
}

// A compound that is not read in place (a pair, a container) into a fresh
// value, as LoadFields::Compound reads it.
template <class C>
void DirectLoadCompound(DirectLoad& load, DirectElement& element, C& container) {
  if constexpr (kIsObject<C>) {
    DirectLoadObject(load, element, container, nullptr);
  } else {
    const Level level(load.depth, ReadThroughTree);
    const std::size_t countAt = element.Find("count", 0);
    if (countAt == DirectElement::kNone) ReadThroughTree();
    const std::size_t count = DirectScalar<std::size_t>(element.Take(countAt));
    // Each item takes seven bytes at least ("<0000/>"): a count the rest of
    // the text cannot hold is not made room for.
    if (count > (load.text.size() - element.ContentStart()) / 7) ReadThroughTree();
    if constexpr (FixedSize<C>::value) {
      if (count != container.size()) ReadThroughTree();
    }
    ItemNames names(count);
    auto item = [&](std::size_t index, auto&& read) {
      DirectElement child(load, element.Next(names(index)));
      read(child);
      element.Took(child.Finish());
    };
    if constexpr (Mapping<C>::value) {
      using Key = typename C::key_type;
      if constexpr (!kIsScalar<Key>) {
        UnsupportedKey<Key>();
      } else {
        for (std::size_t i = 0; i < count; ++i) {
          item(i, [&](DirectElement& child) {
            const std::size_t keyAt = child.Find("key", 0);
            if (keyAt == DirectElement::kNone) ReadThroughTree();
            Key key = DirectScalar<Key>(child.Take(keyAt));
            using Mapped = typename C::mapped_type;
            Mapped value = EmptyOrFresh<Mapped>();
            DirectLoadFields::Into(load, child, "value", value, !kIsOptionalOrPointer<Mapped>, nullptr, 0);
            if (!container.emplace(std::move(key), std::move(value)).second) ReadThroughTree();
          });
        }
      }
    } else if constexpr (IsSet<C>::value) {
      for (std::size_t i = 0; i < count; ++i) {
        item(i, [&](DirectElement& child) {
          typename C::value_type value{};
          DirectLoadItem(load, child, value);
          if (!container.insert(std::move(value)).second) ReadThroughTree();
        });
      }
    } else if constexpr (BoolVector<C>::value) {
      container.resize(count);
      for (std::size_t i = 0; i < count; ++i) {
        item(i, [&](DirectElement& child) {
          bool value = false;
          DirectLoadItem(load, child, value);
          container[i] = value;
        });
      }
    } else {
      if constexpr (!FixedSize<C>::value) container.resize(count);
      std::size_t index = 0;
      for (auto& slot : container) {
        item(index++, [&](DirectElement& child) { DirectLoadItem(load, child, slot); });
      }
    }
  }
}

// Load's direct read of the whole text into `object`: true when it took
// the text; false, with the object as it was, when the tree must read it.
template <class T>
bool LoadDirect(const std::string& text, T& object, std::size_t depthLimit) {
  const unsigned stops = DirectReadStops();
  try {
    DirectLoad load{text, TextReader(text), Depth{depthLimit}, {}, {}, {}, {}};
    try {
      std::size_t end = 0;
      {
        DirectElement root(load, 0);
        DirectLoadObject(load, root, object, &load.log);
        end = root.Finish();
      }
      if (end != text.size() || DirectReadStops() != stops) ReadThroughTree();
      return true;
    } catch (...) {
      load.log.RollBack();
    }
  } catch (...) {
    // Not even the reader could be made: the tree's read says why.
  }
  return false;
}

// Load's read through the tree: RestoreStrict, then LoadFrom.
template <class T>
void LoadByTree(const std::string& text, T& object, std::vector<std::string>* unknown, std::size_t depthLimit) {
  const std::unique_ptr<JQuorElement> root = RestoreStrict(text);
  LoadFrom(ElementRole(root.get()).element(), object, unknown, depthLimit);
}

}  // namespace detail

// The object's fields into `element`, which is the object's element.
template <class T>
void SaveTo(JQuorSaver* element, const T& object, std::size_t depthLimit) {
  static_assert(detail::kIsObject<T>, "Save takes an object with a Describe member template");
  const std::string name = detail::NameOf(element);
  detail::Depth depth{depthLimit};
  detail::SaveFields::Object(element, detail::Path{nullptr, 0, name}, object, depth);
}

// The object's fields from `element`, all or nothing; names the object did
// not take are added to *unknown when given.
template <class T>
void LoadFrom(JQuorLoader* element, T& object, std::vector<std::string>* unknown, std::size_t depthLimit) {
  static_assert(detail::kIsObject<T>, "Load takes an object with a Describe member template");
  detail::UndoLog log;
  std::vector<std::string> found;
  detail::LoadWalk walk{unknown != nullptr ? &found : nullptr, detail::Depth{depthLimit}};
  try {
    const std::string name = detail::NameOf(element);
    detail::LoadFields::Object(element, detail::Path{nullptr, 0, name}, object, &log, walk);
  } catch (...) {
    log.RollBack();
    throw;
  }
  if (unknown != nullptr) unknown->insert(unknown->end(), found.begin(), found.end());
}

// The object as one line of the text form, its element named `rootName`:
// written straight from the fields, byte for byte the text of SaveTo on a
// new root and Persist, and failing as they do.
template <class T>
std::string Save(const T& object, const std::string& rootName, std::size_t depthLimit) {
  static_assert(detail::kIsObject<T>, "Save takes an object with a Describe member template");
  try {
    if (!detail::StoresAsName(rootName, true)) throw detail::SaveThroughTree{};
    detail::DirectSave save{{}, {}, {}, detail::Depth{depthLimit}};
    detail::DirectObject(save, rootName, object, false);
    return save.text.Finish();
  } catch (...) {
    // What the tree refuses, it refuses with the path and the message.
  }
  CQuorXMLFactory factory;
  JQuorElement* made = nullptr;
  factory.CreateRootElement(rootName, &made);
  std::unique_ptr<JQuorElement> root(made);
  SaveTo(ElementRole(root.get()).element(), object, depthLimit);
  std::string text;
  root->Persist(&text);
  return text;
}

// The object read from `text`, which must be exactly one element as the
// writer writes it (the strict reading of quorxml::RestoreStrict); the root
// element's name is not compared.
template <class T>
void Load(const std::string& text, T& object, std::vector<std::string>* unknown, std::size_t depthLimit) {
  static_assert(detail::kIsObject<T>, "Load takes an object with a Describe member template");
  // What the direct read takes holds no name the object does not take.
  if (detail::LoadDirect(text, object, depthLimit)) return;
  detail::LoadByTree(text, object, unknown, depthLimit);
}

// The object read from `text` as CQuorXMLFactory::RestoreElement reads it,
// forgiving what that forgives: for texts from other writers only.
template <class T>
void LoadLenient(const std::string& text, T& object, std::vector<std::string>* unknown, std::size_t depthLimit) {
  CQuorXMLFactory factory;
  JQuorElement* made = nullptr;
  factory.RestoreElement(text, &made);
  std::unique_ptr<JQuorElement> root(made);
  LoadFrom(ElementRole(root.get()).element(), object, unknown, depthLimit);
}

}  // namespace quorxml

// Inside a class derived from CQuorPersistImpl that has a Describe member
// template: Save and Load through it.
#define QUORXML_PERSIST_BY_DESCRIBE                                                  \
  void Save(JQuorSaver* saver) override { ::quorxml::SaveTo(saver, *this); }        \
  void Load(JQuorLoader* loader) override { ::quorxml::LoadFrom(loader, *this); }

#endif  // QUORXML_DESCRIBE_H_
