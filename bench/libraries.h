/*
 * Puts QuorXML, several XML libraries and two baselines behind static functions that a benchmark
 * template can call. Parse and Build produce a Tree that owns its nodes; Write and Lookup work on
 * an existing one. Build and Lookup leave the traversal to BuildWalk and LookupWalk and pass in
 * lambdas that handle a single element. Check parses first, then tests the one operation asked
 * for: readers of the QuorXML text compare whole texts, the others compare counts. Floor stands
 * apart: TokensOf prepares its input, Make builds from it, and the cache in TokensOf is the only
 * state kept between calls.
 */
#ifndef QUORXML_BENCH_LIBRARIES_H_
#define QUORXML_BENCH_LIBRARIES_H_

// One adapter per library, all with the same static surface, so that every
// benchmark is written once as a template:
//
//   kName                       the column of the table
//   Tree                        owns a whole tree; destroying it frees it
//   Input(doc)                  the text this library reads (QuorXML or XML form)
//   Parse(text, error) -> Tree  std::string to tree; empty Tree and *error on failure
//   Write(tree, out)            tree to std::string
//   Build(doc) -> Tree          the document's tree, made call by call
//   Lookup(tree, doc, value)    every attribute and child by name; returns hits
//   Check(doc, task)            empty when the library reads this document
//                               correctly and does `task` (Task, below)
//                               right; else what went wrong
//
// Each uses the library's fastest idiomatic DOM calls. Strings are copied
// into the tree where QuorXML copies them (building), and every attribute
// lookup hands its value out as a std::string, as GetAttribute does.

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <pugixml.hpp>
#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>
#include <tinyxml2.h>

#include "bound/bound.h"
#include "documents.h"
#include "quorxml/quorxml.h"
#include "walk.h"

namespace bench {

// What a check covers besides reading: the operation its benchmark times.
enum class Task { kParse, kWrite, kBuild, kLookup };

// The check of a library that reads the QuorXML text: its writer sorts, so a
// correct tree writes back the very text it was read from, and a built tree
// writes the same text.
template <class Lib>
std::string CheckQuorText(const Document& doc, Task task) {
  std::string error;
  // The text is parsed whatever the task, so a reading failure is reported before any writing,
  // building or lookup is judged.
  typename Lib::Tree tree = Lib::Parse(doc.quor, &error);
  if (!tree) return error;
  std::string out, value;
  switch (task) {
    // Reading and writing share one test: a text that comes back byte for byte shows both that the
    // tree was read right and that it is written right.
    case Task::kParse:
    case Task::kWrite:
      Lib::Write(tree, out);
      if (out != doc.quor) return "restored tree writes a different text";
      break;
    case Task::kBuild:
      // The built tree is a temporary that lives until Write returns; the parsed tree plays no
      // part in this case.
      Lib::Write(Lib::Build(doc), out);
      if (out != doc.quor) return "built tree writes a different text";
      break;
    case Task::kLookup:
      // `value` is only a place for Lookup to put each attribute it finds; the number of hits
      // decides the result.
      if (Lib::Lookup(tree, doc, value) != doc.Lookups()) return "lookups missed";
      break;
  }
  return {};
}

// ---------------------------------------------------------------- QuorXML

struct QuorXml {
  static constexpr const char* kName = "quorxml";
  using Tree = std::unique_ptr<JQuorElement>;

  static const std::string& Input(const Document& doc) { return doc.quor; }

  static Tree Parse(const std::string& text, std::string* error = nullptr) {
    // The factory ends with this call while the tree lives on in the caller, so elements must not
    // depend on the factory that made them. Build relies on the same.
    CQuorXMLFactory factory;
    JQuorElement* root = nullptr;
    try {
      factory.RestoreElement(text, &root);
    } catch (const QuorResult& failure) {
      // RestoreElement reports failure by throwing; it is turned here into the empty tree and
      // message that the shared surface promises. A null `error` means the caller wants no
      // message.
      if (error) *error = failure.what();
      return nullptr;
    }
    return Tree(root);
  }

  static void Write(const Tree& tree, std::string& out) { tree->Persist(&out); }

  static Tree Build(const Document& doc) {
    CQuorXMLFactory factory;
    JQuorElement* root = nullptr;
    factory.CreateRootElement(doc.nodes[0].name, &root);
    // The tree takes ownership before the walk starts, so an exception from a call inside
    // BuildWalk still frees the root.
    Tree tree(root);
    // The walk works through the JQuorSaver interface of each element, which the dynamic_cast
    // fetches from the root; AddElement hands the child's interface back through its out-parameter
    // for the walk to descend into.
    BuildWalk(
        doc, dynamic_cast<JQuorSaver*>(root),
        [](JQuorSaver* s, const Attribute& a) { s->AddAttribute(a.name, a.value); },
        [](JQuorSaver* s, const std::string& name) {
          JQuorSaver* child = nullptr;
          s->AddElement(name, &child);
          return child;
        });
    return tree;
  }

  static std::size_t Lookup(const Tree& tree, const Document& doc, std::string& value) {
    return LookupWalk(
        doc, dynamic_cast<JQuorLoader*>(tree.get()),
        [&](JQuorLoader* l, const std::string& name) {
          // A return from GetAttribute counts as a hit. The walk's lambdas catch nothing, so a
          // QuorResult thrown here is left to Check.
          l->GetAttribute(name, &value);
          return true;
        },
        [](JQuorLoader* l, const std::string& name) {
          JQuorLoader* child = nullptr;
          l->GetElement(name, &child);
          return child;
        });
  }

  // Parse catches QuorResult itself, but Write, Build and Lookup let it through, so it is caught
  // here and becomes the text that says what went wrong.
  static std::string Check(const Document& doc, Task task) {
    try {
      return CheckQuorText<QuorXml>(doc, task);
    } catch (const QuorResult& failure) {
      return failure.what();
    }
  }
};

// ---------------------------------------------------------------- the bound

// The data model's lower bound (bound/bound.h), through the same calls.
struct Bound {
  static constexpr const char* kName = "bound";
  using Tree = std::unique_ptr<bound::Tree>;

  static const std::string& Input(const Document& doc) { return doc.quor; }

  static Tree Parse(const std::string& text, std::string* error = nullptr) {
    Tree tree = bound::Read(text);
    // An empty tree is all that Read gives back on failure, so the message is a fixed one.
    if (!tree && error) *error = "the text does not read";
    return tree;
  }

  static void Write(const Tree& tree, std::string& out) { bound::Write(*tree, out); }

  static Tree Build(const Document& doc) {
    auto tree = std::make_unique<bound::Tree>();
    // The lambda below needs the tree to make elements. A raw pointer stays right when the
    // unique_ptr is returned, because the tree itself does not move.
    bound::Tree* owner = tree.get();
    // A new tree already has its root element, so the root only gets a name; NewElement is for the
    // elements below it.
    owner->Root().name = doc.nodes[0].name;
    BuildWalk(
        doc, &owner->Root(),
        [](bound::Element* e, const Attribute& a) { e->attributes.emplace(a.name, a.value); },
        [owner](bound::Element* e, const std::string& name) {
          // The name is stored twice, in the child itself and as its key in the parent's table,
          // and the two must agree: Lookup goes by the key.
          bound::Element* child = owner->NewElement();
          child->name = name;
          e->children.emplace(name, child);
          return child;
        });
    return tree;
  }

  static std::size_t Lookup(const Tree& tree, const Document& doc, std::string& value) {
    return LookupWalk(
        doc, &tree->Root(),
        [&](bound::Element* e, const std::string& name) {
          auto it = e->attributes.find(name);
          // On a miss `value` keeps what the previous lookup left in it, so only the returned flag
          // tells whether it is current.
          if (it == e->attributes.end()) return false;
          value = it->second;
          return true;
        },
        [](bound::Element* e, const std::string& name) -> bound::Element* {
          auto it = e->children.find(name);
          return it == e->children.end() ? nullptr : it->second;
        });
  }

  static std::string Check(const Document& doc, Task task) { return CheckQuorText<Bound>(doc, task); }
};

// ---------------------------------------------------------------- the floor

// The model's floor: the bound's tables built from tokens split and sorted
// beforehand, in the order a reader meets them (a start tag, its attributes,
// then its children, depth first), every insertion hinted at the table's end,
// every node from the bump allocator. What building the model costs with no
// text scanned at all: the figure RestoreElement is compared with.
struct Floor {
  // Splitting and sorting happen in TokensOf and building in Make, so the cost of one can be
  // measured without the other.
  static constexpr const char* kName = "floor";
  using Tree = std::unique_ptr<bound::Tree>;

  // The elements in the order of the text, depth first, children in order;
  // every name and value copied into one buffer in that order too, as they
  // lie in a text.
  struct Tokens {
    // The child count is enough to recover the nesting, since elements lie depth first. A root `a`
    // with children `b` and `d`, where `b` holds `c`, is stored as a:2, b:1, c:0, d:0.
    struct Element {
      std::string_view name;
      std::size_t first_attribute, attributes;  // a run of `pairs`
      std::size_t children;
    };
    std::vector<Element> elements;
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    // Every view in `elements` and `pairs` points into this buffer, so it must not change once the
    // views are made, and a copy of Tokens would still point into the original's buffer.
    std::string bytes;
  };

  // Split once per document and kept.
  static const Tokens& TokensOf(const Document& doc) {
    // The key is the document's address, not its content: a document must stay in place and
    // unchanged for as long as its tokens are asked for.
    static std::map<const Document*, std::unique_ptr<Tokens>> cache;
    // Indexing adds an empty slot for a document not seen before. Later insertions into the map do
    // not move a slot's Tokens, so references returned earlier stay valid.
    auto& slot = cache[&doc];
    if (slot) return *slot;
    slot = std::make_unique<Tokens>();
    Tokens& t = *slot;
    // Offsets first: `bytes` moves while it grows.
    struct Span {
      std::size_t at, size;
    };
    // One span per entry of `t.elements`, in the same order; the loop near the end pairs them up
    // by index.
    std::vector<Span> names;
    std::vector<std::pair<Span, Span>> pairs;
    // Appends a string and returns where it lies. With 5 bytes already in the buffer, putting "id"
    // returns {5, 2} and leaves 7 bytes.
    auto put = [&](const std::string& s) {
      const Span span{t.bytes.size(), s.size()};
      t.bytes += s;
      return span;
    };
    // A stack of node indices, starting with the root at index 0. Keeping it on the heap means a
    // deep document does not use up the call stack.
    std::vector<std::uint32_t> todo{0};
    while (!todo.empty()) {
      const Node& node = doc.nodes[todo.back()];
      todo.pop_back();
      std::vector<const Attribute*> attributes;
      for (const Attribute& a : node.attributes) attributes.push_back(&a);
      // Pointers are sorted rather than the attributes, so the document keeps its own order. Make
      // needs ascending names, because it hints each insertion at the table's end.
      std::sort(attributes.begin(), attributes.end(),
                [](const Attribute* x, const Attribute* y) { return x->name < y->name; });
      names.push_back(put(node.name));
      // The name stays empty until the buffer is complete. `pairs.size()` is taken before this
      // element's attributes are added, so it is the index of the first: after a root with 2
      // attributes, the next element starts at 2.
      t.elements.push_back(Tokens::Element{{}, pairs.size(), attributes.size(), node.children.size()});
      for (const Attribute* a : attributes) {
        const Span name = put(a->name);
        pairs.emplace_back(name, put(a->value));
      }
      std::vector<std::uint32_t> children = node.children;
      // Descending, because the stack is taken from its back. Children b, a, c go on as c, b, a,
      // so `a` comes off first, and its own children are then stacked above `b` and finished
      // before it.
      std::sort(children.begin(), children.end(),
                [&](std::uint32_t x, std::uint32_t y) { return doc.nodes[x].name > doc.nodes[y].name; });
      todo.insert(todo.end(), children.begin(), children.end());
    }
    // Only from here on may views be taken: nothing is appended to `bytes` any more, so its
    // address is final.
    auto view = [&](Span span) { return std::string_view(t.bytes.data() + span.at, span.size); };
    for (std::size_t i = 0; i < t.elements.size(); ++i) t.elements[i].name = view(names[i]);
    for (const auto& [name, value] : pairs) t.pairs.emplace_back(view(name), view(value));
    return t;
  }

  // Rebuilds the nesting from the flat list in one pass. `tokens` must hold at least the root, as
  // those from TokensOf do, and child counts that match the elements that follow. The strings are
  // copied, so the tree does not depend on the tokens afterwards.
  static Tree Make(const Tokens& tokens) {
    auto tree = std::make_unique<bound::Tree>();
    bound::Tree* owner = tree.get();
    struct Open {
      bound::Element* element;
      std::size_t left;  // children still to come
    };
    // The path from the root to the current element, holding only elements that were given
    // children; an entry with none left is dropped when the next element arrives.
    std::vector<Open> open;
    auto fill = [&](bound::Element* e, const Tokens::Element& t) {
      e->name.assign(t.name);
      // The run's start may be the end of `pairs` when the element has no attributes; the loop
      // then does not read through it.
      const auto* pair = tokens.pairs.data() + t.first_attribute;
      for (std::size_t i = 0; i < t.attributes; ++i, ++pair) {
        // Key and value are constructed in place from the two views, with no temporary strings.
        // The hint is right because the names come in ascending order.
        e->attributes.emplace_hint(e->attributes.end(), std::piecewise_construct, std::forward_as_tuple(pair->first),
                                   std::forward_as_tuple(pair->second));
      }
      // An element without children is never a parent, so it does not go on the stack.
      if (t.children != 0) open.push_back(Open{e, t.children});
    };
    fill(&owner->Root(), tokens.elements[0]);
    for (std::size_t i = 1; i < tokens.elements.size(); ++i) {
      while (open.back().left == 0) open.pop_back();
      // The top is now the nearest element still waiting for a child. For a:2, b:1, c:0, d:0: `b`
      // takes a to 1 and opens b:1, `c` takes b to 0, then for `d` the finished `b` is popped and
      // a goes to 0.
      --open.back().left;
      // The pointer is copied out of the stack because the `fill` below may push an entry and move
      // the stack's storage.
      bound::Element* parent = open.back().element;
      const Tokens::Element& t = tokens.elements[i];
      bound::Element* child = owner->NewElement();
      parent->children.emplace_hint(parent->children.end(), std::piecewise_construct, std::forward_as_tuple(t.name),
                                    std::forward_as_tuple(child));
      // Runs after the child is linked to its parent, and opens the child if it has children, so
      // that the next element in the list goes under it.
      fill(child, t);
    }
    return tree;
  }
};

// ---------------------------------------------------------------- pugixml

struct PugiXml {
  static constexpr const char* kName = "pugixml";
  using Tree = std::unique_ptr<pugi::xml_document>;

  static const std::string& Input(const Document& doc) { return doc.xml; }

  static Tree Parse(const std::string& text, std::string* error = nullptr) {
    auto tree = std::make_unique<pugi::xml_document>();
    // load_buffer copies the text: the tree keeps its strings in that copy.
    pugi::xml_parse_result result = tree->load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    // The result converts to false on a parse error, and the half-read document is then dropped,
    // so a caller never gets part of a tree.
    if (!result) {
      if (error) *error = result.description();
      return nullptr;
    }
    return tree;
  }

  // Receives the output of `save` piece by piece and appends each piece. It refers to the caller's
  // string, which must outlive it.
  struct StringWriter : pugi::xml_writer {
    explicit StringWriter(std::string& s) : out(s) {}
    void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
    std::string& out;
  };

  // Appends to `out` without clearing it, as RapidXml::Write does, so a caller that reuses a
  // string has to empty it first.
  static void Write(const Tree& tree, std::string& out) {
    StringWriter writer(out);
    // The raw format adds no indentation or line breaks, and the declaration is left out, so the
    // output is just the tree.
    tree->save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  }

  static Tree Build(const Document& doc) {
    auto tree = std::make_unique<pugi::xml_document>();
    // The document is itself a node, so the root element is appended to it like any child.
    pugi::xml_node root = tree->append_child(doc.nodes[0].name.c_str());
    BuildWalk(
        doc, root,
        [](pugi::xml_node n, const Attribute& a) {
          // The value goes in with its length, which saves measuring it; the name has to be
          // zero-terminated.
          n.append_attribute(a.name.c_str()).set_value(a.value.data(), a.value.size());
        },
        [](pugi::xml_node n, const std::string& name) { return n.append_child(name.c_str()); });
    return tree;
  }

  static std::size_t Lookup(const Tree& tree, const Document& doc, std::string& value) {
    return LookupWalk(
        doc, tree->first_child(),
        [&](pugi::xml_node n, const std::string& name) {
          pugi::xml_attribute a = n.attribute(name.c_str());
          // A missing attribute gives a null handle whose value is the empty string, so `value` is
          // emptied on a miss and the handle alone decides the hit.
          value.assign(a.value());
          return static_cast<bool>(a);
        },
        [](pugi::xml_node n, const std::string& name) { return n.child(name.c_str()); });
  }

  // Counts the root and every node below it, whatever its kind. The figure equals the number of
  // elements only if the tree holds nothing else: a text node would add one.
  static std::size_t Count(pugi::xml_node root) {
    std::size_t count = 0;
    std::vector<pugi::xml_node> todo{root};
    while (!todo.empty()) {
      pugi::xml_node n = todo.back();
      todo.pop_back();
      ++count;
      for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) todo.push_back(c);
    }
    return count;
  }

  // Defined after CheckPeer, which it calls; the same goes for the other peers.
  static std::string Check(const Document& doc, Task task);
};

// ---------------------------------------------------------------- RapidXML

struct RapidXml {
  static constexpr const char* kName = "rapidxml";
  // Keeps the buffer and the document that points into it together. Moving the vector keeps its
  // storage in place, so the tree's strings stay valid when an Owned is returned. A tree from
  // Build leaves `text` empty, its strings being in the document's own pool.
  struct Owned {
    std::vector<char> text;  // parsed in place: the tree's strings live here
    std::unique_ptr<rapidxml::xml_document<>> doc;
    // The document decides, not the text: a built tree has an empty buffer and is still a tree.
    explicit operator bool() const { return static_cast<bool>(doc); }
    rapidxml::xml_document<>* operator->() const { return doc.get(); }
  };
  using Tree = Owned;

  static const std::string& Input(const Document& doc) { return doc.xml; }

  static Tree Parse(const std::string& text, std::string* error = nullptr) {
    Tree tree;
    // Room for the text and its terminator at once, so the push_back below does not reallocate: 11
    // bytes for a text of 10.
    tree.text.reserve(text.size() + 1);
    tree.text.assign(text.begin(), text.end());
    // The parser takes no length and stops at the zero byte.
    tree.text.push_back('\0');
    tree.doc = std::make_unique<rapidxml::xml_document<>>();
    try {
      // With no flags set, the parser writes into the buffer, expanding entities and terminating
      // strings in place. That is why it works on a copy and not on the caller's text.
      tree.doc->parse<0>(tree.text.data());
    } catch (const rapidxml::parse_error& e) {
      if (error) *error = e.what();
      // A fresh Tree, because `tree.doc` is already set and the half-parsed tree would test as
      // true.
      return Tree{};
    }
    return tree;
  }

  static void Write(const Tree& tree, std::string& out) {
    rapidxml::print(std::back_inserter(out), *tree.doc, rapidxml::print_no_indenting);
  }

  static Tree Build(const Document& doc) {
    Tree tree;
    tree.doc = std::make_unique<rapidxml::xml_document<>>();
    rapidxml::xml_document<>& d = *tree.doc;
    // Copies the name into the document's pool and makes an unattached element there; the caller
    // has to append it. The length is passed along because the copy is not zero-terminated.
    auto element = [&d](const std::string& name) {
      return d.allocate_node(rapidxml::node_element, d.allocate_string(name.data(), name.size()), nullptr,
                             name.size());
    };
    rapidxml::xml_node<>* root = element(doc.nodes[0].name);
    d.append_node(root);
    BuildWalk(
        doc, root,
        [&d](rapidxml::xml_node<>* n, const Attribute& a) {
          // The attribute and both strings come from the document's pool, so they are freed with
          // the document and need no cleanup of their own.
          n->append_attribute(d.allocate_attribute(d.allocate_string(a.name.data(), a.name.size()),
                                                   d.allocate_string(a.value.data(), a.value.size()),
                                                   a.name.size(), a.value.size()));
        },
        [&element](rapidxml::xml_node<>* n, const std::string& name) {
          rapidxml::xml_node<>* child = element(name);
          n->append_node(child);
          return child;
        });
    return tree;
  }

  static std::size_t Lookup(const Tree& tree, const Document& doc, std::string& value) {
    return LookupWalk(
        doc, tree.doc->first_node(),
        [&](rapidxml::xml_node<>* n, const std::string& name) {
          rapidxml::xml_attribute<>* a = n->first_attribute(name.data(), name.size());
          if (!a) return false;
          // Copied by length, since a value in a built tree has no terminator to stop at.
          value.assign(a->value(), a->value_size());
          return true;
        },
        [](rapidxml::xml_node<>* n, const std::string& name) { return n->first_node(name.data(), name.size()); });
  }

  // Like PugiXml::Count, takes in every kind of node, so character data would add to the figure.
  static std::size_t Count(rapidxml::xml_node<>* root) {
    std::size_t count = 0;
    std::vector<rapidxml::xml_node<>*> todo{root};
    while (!todo.empty()) {
      rapidxml::xml_node<>* n = todo.back();
      todo.pop_back();
      ++count;
      for (rapidxml::xml_node<>* c = n->first_node(); c; c = c->next_sibling()) todo.push_back(c);
    }
    return count;
  }

  static std::string Check(const Document& doc, Task task);
};

// ---------------------------------------------------------------- tinyxml2

struct TinyXml2 {
  static constexpr const char* kName = "tinyxml2";
  using Tree = std::unique_ptr<tinyxml2::XMLDocument>;

  static const std::string& Input(const Document& doc) { return doc.xml; }

  static Tree Parse(const std::string& text, std::string* error = nullptr) {
    auto tree = std::make_unique<tinyxml2::XMLDocument>();
    if (tree->Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
      // The message belongs to the document, so it is copied out before the return destroys it.
      if (error) *error = tree->ErrorStr();
      return nullptr;
    }
    return tree;
  }

  static void Write(const Tree& tree, std::string& out) {
    // With no file given, the printer collects its output in memory; compact mode leaves out
    // indentation and line breaks.
    tinyxml2::XMLPrinter printer(nullptr, /*compact=*/true);
    tree->Print(&printer);
    // CStrSize counts the terminating zero, hence the 1 taken off: for `<a/>` it is 5 and 4
    // characters are copied. This replaces what `out` held, where the pugixml and RapidXML writers
    // append.
    out.assign(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() - 1));
  }

  static Tree Build(const Document& doc) {
    auto tree = std::make_unique<tinyxml2::XMLDocument>();
    tinyxml2::XMLDocument& d = *tree;
    // NewElement only creates the element, with memory owned by the document; it joins the tree at
    // InsertEndChild.
    tinyxml2::XMLElement* root = d.NewElement(doc.nodes[0].name.c_str());
    d.InsertEndChild(root);
    BuildWalk(
        doc, root,
        [](tinyxml2::XMLElement* e, const Attribute& a) { e->SetAttribute(a.name.c_str(), a.value.c_str()); },
        [&d](tinyxml2::XMLElement* e, const std::string& name) {
          tinyxml2::XMLElement* child = d.NewElement(name.c_str());
          e->InsertEndChild(child);
          return child;
        });
    return tree;
  }

  static std::size_t Lookup(const Tree& tree, const Document& doc, std::string& value) {
    return LookupWalk(
        doc, tree->RootElement(),
        [&](tinyxml2::XMLElement* e, const std::string& name) {
          const char* v = e->Attribute(name.c_str());
          if (!v) return false;
          value.assign(v);
          return true;
        },
        [](tinyxml2::XMLElement* e, const std::string& name) { return e->FirstChildElement(name.c_str()); });
  }

  // Steps from element to element, so text and comments are not counted.
  static std::size_t Count(const tinyxml2::XMLElement* root) {
    std::size_t count = 0;
    std::vector<const tinyxml2::XMLElement*> todo{root};
    while (!todo.empty()) {
      const tinyxml2::XMLElement* e = todo.back();
      todo.pop_back();
      ++count;
      for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) todo.push_back(c);
    }
    return count;
  }

  static std::string Check(const Document& doc, Task task);
};

// ---------------------------------------------------------------- libxml2

struct LibXml2 {
  static constexpr const char* kName = "libxml2";
  // Lets unique_ptr release a document the way libxml2 requires; xmlFreeDoc frees all the nodes
  // linked into it as well.
  struct Free {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
  };
  using Tree = std::unique_ptr<xmlDoc, Free>;

  static const std::string& Input(const Document& doc) { return doc.xml; }

  // libxml2 uses unsigned characters for its UTF-8 strings, so the type is cast and nothing is
  // copied. The pointer is good only as long as `s` lives unchanged.
  static const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

  // xmlReadMemory takes its length as an int, so the text must be shorter than 2 GiB.
  static Tree Parse(const std::string& text, std::string* error = nullptr) {
    // XML_PARSE_HUGE lifts the limits on depth and value length that the
    // deep and values documents exceed.
    Tree tree(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                            XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!tree && error) {
      // The parse options only keep errors from being printed; the last one is still recorded and
      // can be fetched here.
      const xmlError* e = xmlGetLastError();
      *error = e && e->message ? e->message : "xmlReadMemory failed";
    }
    return tree;
  }

  static void Write(const Tree& tree, std::string& out) {
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, nullptr, XML_SAVE_NO_DECL);
    xmlSaveDoc(save, tree.get());
    // Closing flushes what the save context still holds into the buffer, so it must come before
    // the buffer is read.
    xmlSaveClose(save);
    // The content belongs to the buffer and has to be copied before xmlBufferFree.
    out.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)), static_cast<std::size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
  }

  static Tree Build(const Document& doc) {
    Tree tree(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    xmlNodePtr root = xmlNewDocNode(tree.get(), nullptr, X(doc.nodes[0].name), nullptr);
    // Until this call the tree does not reach the root, and freeing the document would not free
    // it.
    xmlDocSetRootElement(tree.get(), root);
    BuildWalk(
        doc, root, [](xmlNodePtr n, const Attribute& a) { xmlNewProp(n, X(a.name), X(a.value)); },
        [](xmlNodePtr n, const std::string& name) { return xmlNewChild(n, nullptr, X(name), nullptr); });
    return tree;
  }

  // libxml2 has no child-by-name call; this loop is what its users write.
  static xmlNodePtr FindChild(xmlNodePtr n, const std::string& name) {
    const xmlChar* want = X(name);
    for (xmlNodePtr c = n->children; c; c = c->next) {
      // The child list also holds text and comments, and libxml2 gives those nodes names of its
      // own, such as "text", so the type is tested before the name.
      if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, want)) return c;
    }
    return nullptr;
  }

  static std::size_t Lookup(const Tree& tree, const Document& doc, std::string& value) {
    return LookupWalk(
        doc, xmlDocGetRootElement(tree.get()),
        [&](xmlNodePtr n, const std::string& name) {
          // xmlHasProp and the value's text node, rather than xmlGetProp,
          // which would return a fresh copy to free.
          xmlAttrPtr a = xmlHasProp(n, X(name));
          if (!a) return false;
          // An empty value can come without a child node; it then counts as a hit with an empty
          // string.
          const xmlChar* v = a->children ? a->children->content : nullptr;
          value.assign(v ? reinterpret_cast<const char*>(v) : "");
          return true;
        },
        FindChild);
  }

  static std::size_t Count(xmlNodePtr root) {
    std::size_t count = 0;
    std::vector<xmlNodePtr> todo{root};
    while (!todo.empty()) {
      xmlNodePtr n = todo.back();
      todo.pop_back();
      ++count;
      // `children` lists nodes of every kind, so elements are picked out by type.
      for (xmlNodePtr c = n->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) todo.push_back(c);
      }
    }
    return count;
  }

  static std::string Check(const Document& doc, Task task);
};

// The peers' checks: the tree has every element, and as `task` asks, what
// the library writes is about as long as what it read, a built tree has
// every element, or every lookup hits.
template <class Lib, class Root>
std::string CheckPeer(const Document& doc, Root root_of, Task task) {
  std::string error;
  auto tree = Lib::Parse(Lib::Input(doc), &error);
  // Some failures may leave no message, but an empty result would mean success, so a text is put
  // in its place.
  if (!tree) return error.empty() ? std::string("parse failed") : error;
  // This count is the whole test for kParse; names and values are not compared.
  if (Lib::Count(root_of(tree)) != doc.Elements()) return "parsed tree has the wrong element count";
  std::string out, value;
  switch (task) {
    case Task::kParse:
      break;
    case Task::kWrite:
      Lib::Write(tree, out);
      // Half leaves room for differences in quoting, escaping and empty tags: for 1000 bytes read,
      // 500 written pass and 499 do not. `out` starts empty, which matters for the writers that
      // append.
      if (out.size() < Lib::Input(doc).size() / 2) return "written text is too short";
      break;
    case Task::kBuild:
      // The built tree is a temporary, but it lasts to the end of the whole condition, so the root
      // taken from it is valid while Count runs.
      if (Lib::Count(root_of(Lib::Build(doc))) != doc.Elements()) return "built tree has the wrong element count";
      break;
    case Task::kLookup:
      if (Lib::Lookup(tree, doc, value) != doc.Lookups()) return "lookups missed";
      break;
  }
  return {};
}

// By default pugixml keeps no nodes for the declaration, comments or doctype, so the first child
// is the root element. The definition is inline because it stands in a header outside its class.
inline std::string PugiXml::Check(const Document& doc, Task task) {
  return CheckPeer<PugiXml>(doc, [](const Tree& t) { return t->first_child(); }, task);
}
inline std::string RapidXml::Check(const Document& doc, Task task) {
  // With no parse flags RapidXML likewise makes no declaration or comment nodes, so the first node
  // is the root element.
  return CheckPeer<RapidXml>(doc, [](const Tree& t) { return t.doc->first_node(); }, task);
}
inline std::string TinyXml2::Check(const Document& doc, Task task) {
  // tinyxml2 keeps declarations and comments as nodes; RootElement skips them.
  return CheckPeer<TinyXml2>(doc, [](const Tree& t) { return t->RootElement(); }, task);
}
inline std::string LibXml2::Check(const Document& doc, Task task) {
  // Comments and processing instructions may come before the root in the document's list, so
  // libxml2 is asked for the root element itself.
  return CheckPeer<LibXml2>(doc, [](const Tree& t) { return xmlDocGetRootElement(t.get()); }, task);
}

}  // namespace bench

#endif  // QUORXML_BENCH_LIBRARIES_H_
