#ifndef QUORXML_BENCH_DOCUMENTS_H_
#define QUORXML_BENCH_DOCUMENTS_H_

// The documents the benchmarks run on, generated from fixed seeds so that
// every run, on every machine, sees the same bytes.
//
// A document is first a neutral tree (names, attributes and children in the
// order a caller would add them), from which both texts are written: the
// QuorXML form and the equivalent standard XML that every peer reads
// unchanged. Both texts have the same shape, one line, attributes and
// children sorted by name; they differ only in how attribute values escape
// reserved characters (backslashes against entity references).
//
// Names have 5 to 8 letters and come from one vocabulary of 2,000 words, as
// the names of saved state repeat; only where one element has more children
// than that (the root of wide and of state) are its children's names drawn
// freely. Values have 6 to 16 letters and digits.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Attribute {
  std::string name, value;
};

struct Node {
  std::string name;
  std::vector<Attribute> attributes;    // in the order they are added
  std::vector<std::uint32_t> children;  // indices into Document::nodes, in the order added
};

struct Document {
  std::string key;          // "state", "wide", "deep", "values", "state-10k", ...
  std::string description;  // one line for the table
  std::vector<Node> nodes;  // nodes[0] is the root
  // Lookups visit every child_stride-th child of each element. Peers find a
  // child by a linear scan, so on the wide document looking every one of
  // 100,000 children up would take minutes for them; all libraries then look
  // up the same evenly spread sample instead.
  std::size_t child_stride = 1;
  std::string quor;  // the QuorXML text
  std::string xml;   // the standard XML text

  std::size_t Elements() const { return nodes.size(); }
  // How many GetAttribute/GetElement calls one lookup pass makes.
  std::size_t Lookups() const;
};

// The documents by key, generated on first use and kept for the process:
//   state      100,000 elements, 4 attributes each, depth at most 6
//   wide       one root with 100,000 children
//   deep       a chain of 100,000 nested elements, 4 attributes each
//   values     5 elements whose 20 attribute values hold 10,000,000 bytes,
//              one byte in five reserved
//   state-10k, state-1m    the state shape at 10,000 and 1,000,000 elements
//   deep-1k, deep-10k      the deep shape at 1,000 and 10,000 levels
const Document& Get(const std::string& key);

}  // namespace bench

#endif  // QUORXML_BENCH_DOCUMENTS_H_
