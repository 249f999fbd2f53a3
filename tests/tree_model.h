#ifndef QUORXML_TESTS_TREE_MODEL_H_
#define QUORXML_TESTS_TREE_MODEL_H_

// Random element trees for property tests: a plain model of a tree, a
// deterministic generator over all 256 byte values, the text that a tree
// must be written as, and a builder that makes the tree through the saver
// role.

#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "quorxml/quorxml.h"

namespace quorxml_test {

struct ModelNode {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::map<std::string, std::size_t> children;  // name to index in Model::nodes
};

// nodes[0] is the root.
struct Model {
  std::vector<ModelNode> nodes;
};

inline bool IsReserved(unsigned char c) {
  return c == '\\' || c == '/' || c == '"' || c == '<' || c == '>';
}

// Whether an attribute name is read back as written: every '=' in it must
// stand after an odd run of backslashes (the reader skips it as escaped),
// and it must not end in an odd run (that run would escape the '=' that the
// writer puts after the name).
inline bool AttributeNameReadsBack(const std::string& name) {
  std::size_t run = 0;
  for (char c : name) {
    if (c == '=' && run % 2 == 0) return false;
    run = c == '\\' ? run + 1 : 0;
  }
  return run % 2 == 0;
}

class TreeGenerator {
 public:
  explicit TreeGenerator(std::uint32_t seed) : rng_(seed) {}

  // A tree of up to `max_nodes` elements. The shape varies with the seed:
  // chains, flat lists, bushy and random trees.
  Model Generate(std::size_t max_nodes) {
    Model model;
    model.nodes.push_back(ModelNode{ElementName(), Attributes(), {}});
    const std::size_t count = 1 + Below(max_nodes);
    const unsigned shape = Below(4);
    for (std::size_t attempt = 1; attempt < count; ++attempt) {
      const std::size_t i = model.nodes.size();  // the index the new node gets
      std::size_t parent = 0;
      switch (shape) {
        case 0: parent = i - 1; break;                                 // a chain
        case 1: parent = 0; break;                                     // all under the root
        case 2: parent = i - 1 - Below(static_cast<unsigned>(i < 3 ? i : 3)); break;  // bushy
        default: parent = Below(static_cast<unsigned>(i)); break;     // anywhere
      }
      std::string name = ElementName();
      // Child names are unique under one parent; give up on this node after
      // a few collisions.
      for (int tries = 0; model.nodes[parent].children.count(name) != 0 && tries < 8; ++tries) name = ElementName();
      if (model.nodes[parent].children.count(name) != 0) continue;
      model.nodes[parent].children.emplace(name, model.nodes.size());
      model.nodes.push_back(ModelNode{name, Attributes(), {}});
    }
    return model;
  }

  unsigned Below(std::size_t n) { return n == 0 ? 0 : static_cast<unsigned>(rng_() % n); }

  // Any byte, with the characters that the text form gives meaning to, and
  // a few letters for shared prefixes, coming up more often.
  unsigned char Byte() {
    static const char kSpecial[] = "\\/\"<>= &'aAbB\n\t";
    if (Below(3) == 0) return static_cast<unsigned char>(kSpecial[Below(sizeof kSpecial - 1)]);
    if (Below(4) == 0) return static_cast<unsigned char>(Below(3) == 0 ? 0 : "ab"[Below(2)]);
    return static_cast<unsigned char>(Below(256));
  }

  std::string Bytes(std::size_t max_length) {
    std::string s(Below(max_length + 1), '\0');
    for (char& c : s) c = static_cast<char>(Byte());
    return s;
  }

  // Within the naming rule, and without a space, which would end the name
  // when read.
  std::string ElementName() {
    std::string name;
    const std::size_t length = Below(2) == 0 ? Below(3) : Below(9);
    while (name.size() < length) {
      const unsigned char c = Byte();
      if (!IsReserved(c) && c != ' ') name.push_back(static_cast<char>(c));
    }
    return name;
  }

  std::string AttributeName() {
    for (;;) {
      std::string name = Bytes(Below(2) == 0 ? 2 : 10);
      if (AttributeNameReadsBack(name)) return name;
    }
  }

  std::map<std::string, std::string> Attributes() {
    std::map<std::string, std::string> attributes;
    const std::size_t count = Below(3) == 0 ? 0 : Below(6);
    for (std::size_t i = 0; i < count; ++i) attributes[AttributeName()] = Bytes(Below(4) == 0 ? 60 : 8);
    return attributes;
  }

 private:
  std::mt19937 rng_;
};

// The text of node `index` and its subtree: attributes and children in
// ascending order of their names, reserved characters of values escaped.
inline void AppendExpectedText(const Model& model, std::size_t index, const std::string* parentName,
                               std::string& out) {
  const ModelNode& node = model.nodes[index];
  out += '<';
  out += node.name;
  for (const auto& [name, value] : node.attributes) {
    out += ' ';
    out += name;
    out += "=\"";
    for (char c : value) {
      if (IsReserved(static_cast<unsigned char>(c))) out += '\\';
      out += c;
    }
    out += '"';
  }
  if (node.children.empty()) {
    // An unnamed element without attributes inside an unnamed parent takes
    // the long form: "</>" there would end the parent.
    const bool endTagShape = node.name.empty() && node.attributes.empty() && parentName != nullptr && parentName->empty();
    out += endTagShape ? "></>" : "/>";
    return;
  }
  out += '>';
  for (const auto& entry : node.children) AppendExpectedText(model, entry.second, &node.name, out);
  out += "</";
  out += node.name;
  out += '>';
}

inline std::string ExpectedText(const Model& model) {
  std::string out;
  AppendExpectedText(model, 0, nullptr, out);
  return out;
}

// Builds the subtree of node `index` into `saver`, whose element is already
// named.
inline void BuildInto(const Model& model, std::size_t index, JQuorSaver* saver) {
  const ModelNode& node = model.nodes[index];
  for (const auto& [name, value] : node.attributes) saver->AddAttribute(name, value);
  for (const auto& [name, child] : node.children) {
    JQuorSaver* created = nullptr;
    saver->AddElement(name, &created);
    BuildInto(model, child, created);
  }
}

}  // namespace quorxml_test

#endif  // QUORXML_TESTS_TREE_MODEL_H_
