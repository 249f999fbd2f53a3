#ifndef QUORXML_TOOLS_FINDINGS_H_
#define QUORXML_TOOLS_FINDINGS_H_

// The reader is lenient: it completes a text that ends before its end tags,
// lets the later of two children or two attributes of one name replace the
// earlier, and stops at the end of the root element whatever follows. The
// tree it builds then no longer holds all of the text, and writing that tree
// back would lose the rest without a word. These are the findings that say
// what was accepted.

#include <cstddef>
#include <string>
#include <vector>

namespace quorxml::tool {

// One sentence per finding, in text order, already made visible: text left
// open at the end, each repeated child or attribute, text after the root
// element. `end` is where the reader stopped; the text up to it must be one
// the reader accepts.
std::vector<std::string> FindLosses(const std::string& text, std::size_t end);

}  // namespace quorxml::tool

#endif  // QUORXML_TOOLS_FINDINGS_H_
