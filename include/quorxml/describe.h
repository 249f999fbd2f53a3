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
//   quorxml::Load(text, back);                               // QuorResult on failure
//
// What a field is stored as:
//   a value with a text form    an attribute of the field's name (the types of
//   (quorxml/values.h)          quorxml/values.h and every quorxml::TextForm
//                               specialisation)
//   an enum                     its TextForm if it has one (a name table of the
//                               client's), else its underlying integer
//   a described object          a child element of the field's name holding
//                               the object's fields
//   std::vector, std::deque,    a child element with the attribute count and
//   std::list, std::array       one child per item, named by its index in
//                               decimal, zero-padded to at least 4 digits and
//                               as many as the largest index needs, so that
//                               table order is item order; a value item is the
//                               attribute value of its child, an object item
//                               the child's content, a container item the
//                               child itself
//   std::map, std::unordered_map  the same, each item child holding the key as
//                               the attribute key (any text) and the value as
//                               the attribute value or the child element value;
//                               items in key order (an unordered map's by the
//                               keys' text)
//   std::optional, std::unique_ptr  as what they hold; nothing when empty
//
// Reading: a field missing from the text keeps the object's current value
// (so a default member initialiser is the default for texts written before
// the field existed); f.Required(name, field) makes it a failure instead.
// Names in the text that Describe does not mention are skipped; Load lists
// them (as paths) for a caller who asks. A damaged value, a count that does
// not match the items, or a stored version newer than the code's fails with
// QuorResult, its message starting with the path of the field:
//   Drawing/shapes/0003@x: Attribute x value "1,5" does not read as double.
// Loading is all or nothing: on any failure, the fields that were already
// read get their earlier values back, so the object is as it was.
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
#include <cstddef>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <optional>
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

template <class T>
std::string Save(const T& object, const std::string& rootName);
template <class T>
void Load(const std::string& text, T& object, std::vector<std::string>* unknown = nullptr);
template <class T>
void SaveTo(JQuorSaver* element, const T& object);
template <class T>
void LoadFrom(JQuorLoader* element, T& object, std::vector<std::string>* unknown = nullptr);

namespace detail {

// What kind of field a type is.
template <class T, class = void>
struct HasTextForm : std::false_type {};
template <class T>
struct HasTextForm<T, std::void_t<decltype(sizeof(TextForm<T>))>> : std::true_type {};

template <class T>
constexpr bool kIsScalar = HasTextForm<T>::value || std::is_enum_v<T>;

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

// A field stored as an element of its own (an object or a container), as
// opposed to an attribute.
template <class T>
constexpr bool kIsCompound = IsDescribed<T>::value || Sequence<T>::value || Mapping<T>::value;

template <class T>
void CheckFieldType() {
  static_assert(kIsScalar<T> || kIsCompound<T>,
                "a field is a value with a text form (quorxml/values.h), an enum, an object with a Describe "
                "member template, a sequence, a map, or a std::optional or std::unique_ptr of one");
}

// The name of item `index` of a list of `count`: decimal, zero-padded to at
// least 4 digits and to the digits of the largest index.
inline std::string ItemName(std::size_t index, std::size_t count) {
  std::size_t width = 1;
  for (std::size_t largest = count > 0 ? count - 1 : 0; largest >= 10; largest /= 10) ++width;
  if (width < 4) width = 4;
  std::string digits = Format(index);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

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

// Save and Load call themselves once per level of nested objects, so the
// depth of a type that holds itself (through std::unique_ptr, a container)
// is bounded: deeper levels fail rather than run out of the thread's
// stack, whatever a text read from elsewhere holds. 1,000 levels take well
// under the 1 MiB stack of a Windows thread.
inline constexpr std::size_t kMaxNesting = 1000;
inline void CheckNesting(const Path& path) {
  std::size_t levels = 0;
  for (const Path* at = &path; at != nullptr; at = at->parent) {
    if (++levels > kMaxNesting) {
      RaiseAt(path, "objects nest deeper than " + std::to_string(kMaxNesting) +
                        " levels, more than Save and Load go down.");
    }
  }
}
[[noreturn]] inline void RaiseAt(const Path& path, char separator, std::string_view name, const std::string& message) {
  RaiseAt(Path{&path, separator, name}, message);
}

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

template <class T>
std::string ScalarText(const T& value) {
  if constexpr (HasTextForm<T>::value || kIsText<T>) {
    return Format(value);
  } else {
    return Format(static_cast<std::underlying_type_t<T>>(value));
  }
}

// The text of attribute `name` read as T; a failure names the attribute.
template <class T>
T ScalarValue(const std::string& name, const std::string& text) {
  if constexpr (HasTextForm<T>::value) {
    return Read<T>(&name, text);
  } else {
    return static_cast<T>(Read<std::underlying_type_t<T>>(&name, text));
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

// The visitor that saves.
class SaveFields {
 public:
  SaveFields(JQuorSaver* element, const Path& path) : m_element(element), m_path(path) {}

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
  static void Object(JQuorSaver* element, const Path& path, const T& object) {
    CheckNesting(path);
    SaveFields fields(element, path);
    // Describe is not const; saving only reads the fields.
    const_cast<T&>(object).Describe(fields);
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
    if constexpr (IsOptionalOrPointer<T>()) {
      if (field) Field(name, *field);
    } else {
      CheckFieldType<T>();
      if constexpr (kIsScalar<T>) {
        try {
          Put(m_element, name, ScalarText(field));
        } catch (const QuorResult& failure) {
          RaiseAt(m_path, '@', name, failure.what());
        }
      } else {
        const Path path{&m_path, '/', name};
        Compound(AddChildElement(m_element, name, path), path, field);
      }
    }
  }

  template <class T>
  static constexpr bool IsOptionalOrPointer() {
    return IsOptional<T>::value || Pointer<T>::value;
  }

  // An object or a container into the element made for it.
  template <class T>
  static void Compound(JQuorSaver* element, const Path& path, const T& value) {
    if constexpr (IsDescribed<T>::value) {
      Object(element, path, value);
    } else if constexpr (Sequence<T>::value) {
      const std::size_t count = value.size();
      Put(element, "count", count);
      std::size_t index = 0;
      for (const auto& item : value) {
        const std::string name = ItemName(index++, count);
        const Path itemPath{&path, '/', name};
        JQuorSaver* child = AddChildElement(element, name, itemPath);
        Item(child, itemPath, item);
      }
    } else {
      Map(element, path, value);
    }
  }

  template <class M>
  static void Map(JQuorSaver* element, const Path& path, const M& map) {
    using Entry = const typename M::value_type*;
    std::vector<Entry> entries;
    entries.reserve(map.size());
    for (const auto& entry : map) entries.push_back(&entry);
    std::vector<std::string> keys;
    keys.reserve(map.size());
    for (Entry entry : entries) keys.push_back(ScalarText(entry->first));
    if constexpr (!IsOrderedMap<M>::value) {
      // An unordered map is written in the order of its keys' text, so the
      // same map always gives the same text.
      std::vector<std::size_t> order(entries.size());
      for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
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
      SaveFields item(child, itemPath);
      item.Field("value", entries[i]->second);
    }
  }

  // One item of a sequence, into its child.
  template <class T>
  static void Item(JQuorSaver* child, const Path& path, const T& item) {
    if constexpr (IsOptionalOrPointer<T>()) {
      if (item) Item(child, path, *item);
    } else {
      CheckFieldType<T>();
      if constexpr (kIsScalar<T>) {
        Put(child, "value", ScalarText(item));
      } else {
        Compound(child, path, item);
      }
    }
  }

  JQuorSaver* m_element;
  Path m_path;
  unsigned m_version = 0;
  bool m_versioned = false;
  bool m_versionField = false;
};

// The visitor that loads.
class LoadFields {
 public:
  LoadFields(JQuorLoader* element, const Path& path, UndoLog* log, std::vector<std::string>* unknown)
      : m_element(element), m_path(path), m_log(log), m_unknown(unknown) {}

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
    if (m_unknown != nullptr) m_seen.push_back("version");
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
  static void Object(JQuorLoader* element, const Path& path, T& object, UndoLog* log,
                     std::vector<std::string>* unknown) {
    CheckNesting(path);
    LoadFields fields(element, path, log, unknown);
    object.Describe(fields);
    fields.ListUnknown();
  }

 private:
  [[noreturn]] void RaiseVersionField() const {
    RaiseAt(m_path, '@', "version",
            "a field cannot be named version in an object that calls Version: the version is stored under that name.");
  }

  void ListUnknown() {
    if (m_unknown == nullptr) return;
    auto seen = [&](const std::string& name) {
      for (const std::string& s : m_seen) {
        if (s == name) return true;
      }
      return false;
    };
    for (const auto& [name, value] : CQuorAttributes(m_element)) {
      if (!seen(name)) m_unknown->push_back(Path{&m_path, '@', name}.Text());
    }
    for (const auto& child : CQuorChildren(m_element)) {
      if (!seen(child.name)) m_unknown->push_back(Path{&m_path, '/', child.name}.Text());
    }
  }

  template <class T>
  void Field(const std::string& name, T& field, bool required) {
    if (name == "version") {
      if (m_versioned) RaiseVersionField();
      m_versionField = true;
    }
    if (m_unknown != nullptr) m_seen.push_back(name);
    Into(m_element, m_path, name, field, required, m_log, m_unknown);
  }

  // Field `name` of `element` into `field`.
  template <class T>
  static void Into(JQuorLoader* element, const Path& path, const std::string& name, T& field, bool required,
                   UndoLog* log, std::vector<std::string>* unknown) {
    if constexpr (IsOptional<T>::value || Pointer<T>::value) {
      using Held = std::remove_reference_t<decltype(*field)>;
      CheckFieldType<Held>();
      if constexpr (kIsScalar<Held>) {
        // One lookup, as for a plain value.
        const std::string* text = CQuorAttributes(element).Find(name);
        if (text == nullptr) {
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
        return;
      }
      if (!Present<Held>(element, name)) {
        if (required) RaiseMissing<Held>(path, name);
        return;
      }
      if (field) {
        // An object already there is read in place, so that what the text
        // does not hold stays.
        Into(element, path, name, *field, required, log, unknown);
        return;
      }
      T fresh = Fresh<T>();
      Into(element, path, name, *fresh, required, nullptr, unknown);
      Assign(log, field, std::move(fresh));
    } else {
      CheckFieldType<T>();
      if constexpr (kIsScalar<T>) {
        const std::string* text = CQuorAttributes(element).Find(name);
        if (text == nullptr) {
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
          if (required) RaiseMissing<T>(path, name);
          return;
        }
        const Path childPath{&path, '/', name};
        if constexpr (IsDescribed<T>::value) {
          Object(child, childPath, field, log, unknown);
        } else {
          T fresh = Fresh<T>();
          Container(child, childPath, fresh, unknown);
          Assign(log, field, std::move(fresh));
        }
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

  template <class T>
  static T Fresh() {
    if constexpr (IsOptional<T>::value) {
      return T(std::in_place);
    } else if constexpr (Pointer<T>::value) {
      return T(new typename T::element_type());
    } else {
      return T();
    }
  }

  // The items of a container element, into a fresh container.
  template <class C>
  static void Container(JQuorLoader* element, const Path& path, C& container,
                        std::vector<std::string>* unknown) {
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
    const CQuorChildren items(element);
    auto child = [&](const std::string& name) {
      JQuorLoader* item = items.Find(name);
      if (item == nullptr) {
        RaiseAt(path, "the count " + Format(count) + " does not match the items: there is no item " + name + ".");
      }
      return item;
    };
    if constexpr (Mapping<C>::value) {
      for (std::size_t i = 0; i < count; ++i) {
        const std::string name = ItemName(i, count);
        JQuorLoader* item = child(name);
        const Path itemPath{&path, '/', name};
        typename C::key_type key{};
        std::string keyText;
        try {
          keyText = Get<std::string>(item, "key");
          key = ScalarValue<typename C::key_type>("key", keyText);
        } catch (const QuorResult& failure) {
          RaiseAt(itemPath, '@', "key", failure.what());
        }
        typename C::mapped_type value = Fresh<typename C::mapped_type>();
        Into(item, itemPath, "value", value, true, nullptr, unknown);
        if (!container.emplace(std::move(key), std::move(value)).second) {
          RaiseAt(itemPath, '@', "key", "the key " + keyText + " is there twice.");
        }
      }
    } else {
      if constexpr (!FixedSize<C>::value) container.resize(count);
      std::size_t index = 0;
      for (auto& slot : container) {
        const std::string name = ItemName(index++, count);
        const Path itemPath{&path, '/', name};
        ItemInto(child(name), itemPath, slot, unknown);
      }
    }
  }

  template <class T>
  static void ItemInto(JQuorLoader* item, const Path& path, T& slot, std::vector<std::string>* unknown) {
    if constexpr (IsOptional<T>::value || Pointer<T>::value) {
      using Held = std::remove_reference_t<decltype(*slot)>;
      // An empty item is a child with nothing in it.
      if (CQuorAttributes(item).empty() && CQuorChildren(item).empty()) return;
      CheckFieldType<Held>();
      T fresh = Fresh<T>();
      ItemInto(item, path, *fresh, unknown);
      slot = std::move(fresh);
    } else {
      CheckFieldType<T>();
      if constexpr (kIsScalar<T>) {
        Into(item, path, "value", slot, true, nullptr, unknown);
      } else if constexpr (IsDescribed<T>::value) {
        Object(item, path, slot, nullptr, unknown);
      } else {
        Container(item, path, slot, unknown);
      }
    }
  }

  JQuorLoader* m_element;
  Path m_path;
  UndoLog* m_log;
  std::vector<std::string>* m_unknown;
  std::vector<std::string> m_seen;
  bool m_versioned = false;
  bool m_versionField = false;
};

}  // namespace detail

// The object's fields into `element`, which is the object's element.
template <class T>
void SaveTo(JQuorSaver* element, const T& object) {
  static_assert(detail::IsDescribed<T>::value, "Save takes an object with a Describe member template");
  const std::string name = detail::NameOf(element);
  detail::SaveFields::Object(element, detail::Path{nullptr, 0, name}, object);
}

// The object's fields from `element`, all or nothing; names the object did
// not mention are added to *unknown when given.
template <class T>
void LoadFrom(JQuorLoader* element, T& object, std::vector<std::string>* unknown) {
  static_assert(detail::IsDescribed<T>::value, "Load takes an object with a Describe member template");
  detail::UndoLog log;
  std::vector<std::string> found;
  try {
    const std::string name = detail::NameOf(element);
    detail::LoadFields::Object(element, detail::Path{nullptr, 0, name}, object, &log,
                               unknown != nullptr ? &found : nullptr);
  } catch (...) {
    log.RollBack();
    throw;
  }
  if (unknown != nullptr) unknown->insert(unknown->end(), found.begin(), found.end());
}

// The object as one line of the text form, its element named `rootName`.
template <class T>
std::string Save(const T& object, const std::string& rootName) {
  CQuorXMLFactory factory;
  JQuorElement* made = nullptr;
  factory.CreateRootElement(rootName, &made);
  std::unique_ptr<JQuorElement> root(made);
  SaveTo(ElementRole(root.get()).element(), object);
  std::string text;
  root->Persist(&text);
  return text;
}

// The object read from `text` (the root element's name is not compared).
template <class T>
void Load(const std::string& text, T& object, std::vector<std::string>* unknown) {
  CQuorXMLFactory factory;
  JQuorElement* made = nullptr;
  factory.RestoreElement(text, &made);
  std::unique_ptr<JQuorElement> root(made);
  LoadFrom(ElementRole(root.get()).element(), object, unknown);
}

}  // namespace quorxml

// Inside a class derived from CQuorPersistImpl that has a Describe member
// template: Save and Load through it.
#define QUORXML_PERSIST_BY_DESCRIBE                                                  \
  void Save(JQuorSaver* saver) override { ::quorxml::SaveTo(saver, *this); }        \
  void Load(JQuorLoader* loader) override { ::quorxml::LoadFrom(loader, *this); }

#endif  // QUORXML_DESCRIBE_H_
