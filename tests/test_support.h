#ifndef QUORXML_TESTS_TEST_SUPPORT_H_
#define QUORXML_TESTS_TEST_SUPPORT_H_

// Small helpers shared by the test programs. They use the public headers
// only, as any client of the class library does.

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "quorxml/quorxml.h"
#include "reader_cases.h"  // kSceneText

namespace quorxml_test {

// A root element owned by the test; deleting it destroys the whole tree.
using Root = std::unique_ptr<JQuorElement>;

// What `action` did, as one comparable string: the message of the QuorResult
// it threw, "int N" for a thrown int (the null-argument signal is "int 1"),
// "std::exception: what" for a standard exception, "no exception" when it
// returned normally.
template <class Action>
std::string Outcome(Action&& action) {
  try {
    std::forward<Action>(action)();
  } catch (const QuorResult& result) {
    return result.what();
  } catch (int value) {
    return "int " + std::to_string(value);
  } catch (const std::exception& e) {
    return std::string("std::exception: ") + e.what();
  } catch (...) {
    return "unknown exception";
  }
  return "no exception";
}

inline const char kNoException[] = "no exception";
inline const char kNullSignal[] = "int 1";
inline const char kInvalidName[] = "Element name contains invalid character";

inline JQuorElement* AsElement(JQuorLoader* loader) { return dynamic_cast<JQuorElement*>(loader); }
inline JQuorElement* AsElement(JQuorSaver* saver) { return dynamic_cast<JQuorElement*>(saver); }
inline JQuorLoader* AsLoader(JQuorElement* element) { return dynamic_cast<JQuorLoader*>(element); }
inline JQuorLoader* AsLoader(JQuorSaver* saver) { return dynamic_cast<JQuorLoader*>(saver); }
inline JQuorSaver* AsSaver(JQuorElement* element) { return dynamic_cast<JQuorSaver*>(element); }
inline JQuorSaver* AsSaver(JQuorLoader* loader) { return dynamic_cast<JQuorSaver*>(loader); }
// An element constructed by the test is all three roles at once.
inline JQuorElement* AsElement(CQuorElement* element) { return element; }
inline JQuorLoader* AsLoader(CQuorElement* element) { return element; }
inline JQuorSaver* AsSaver(CQuorElement* element) { return element; }

// The text that Persist writes for `element`.
inline std::string Text(JQuorElement* element) {
  std::string xml;
  element->Persist(&xml);
  return xml;
}
inline std::string Text(JQuorLoader* loader) { return Text(AsElement(loader)); }
inline std::string Text(JQuorSaver* saver) { return Text(AsElement(saver)); }
inline std::string Text(CQuorElement* element) { return Text(AsElement(element)); }
inline std::string Text(const Root& root) { return Text(root.get()); }

inline std::string Name(JQuorElement* element) {
  std::string name;
  element->GetName(&name);
  return name;
}
inline std::string Name(JQuorLoader* loader) { return Name(AsElement(loader)); }
inline std::string Name(CQuorElement* element) { return Name(AsElement(element)); }

inline std::string Attribute(JQuorLoader* loader, const std::string& name) {
  std::string value;
  loader->GetAttribute(name, &value);
  return value;
}

inline JQuorLoader* Child(JQuorLoader* loader, const std::string& name) {
  JQuorLoader* child = nullptr;
  loader->GetElement(name, &child);
  return child;
}

inline JQuorSaver* AddChild(JQuorSaver* saver, const std::string& name) {
  JQuorSaver* child = nullptr;
  saver->AddElement(name, &child);
  return child;
}

inline Root CreateRoot(const std::string& name) {
  CQuorXMLFactory factory;
  JQuorElement* element = nullptr;
  factory.CreateRootElement(name, &element);
  return Root(element);
}

inline Root RestoreRoot(const std::string& xml) {
  CQuorXMLFactory factory;
  JQuorElement* element = nullptr;
  factory.RestoreElement(xml, &element);
  return Root(element);
}

// Repeats `piece` `count` times.
inline std::string Repeat(const std::string& piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

}  // namespace quorxml_test

#endif  // QUORXML_TESTS_TEST_SUPPORT_H_
