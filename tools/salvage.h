#ifndef QUORXML_TOOLS_SALVAGE_H_
#define QUORXML_TOOLS_SALVAGE_H_

// What recover keeps of a damaged text. The text is read tag by tag, each
// tag taken only when it is sound: the reader's syntax, with no byte in a
// name or value that marks damage (tools/suspicious.h). Where a tag is not
// sound, reading goes on at the next '<' that begins a sound start tag or
// the end tag of an element still open; what lies between is dropped, and
// the sound part of a damaged start tag (its name and the attributes before
// the damage) is kept. Whether the elements left open by the damage end
// there or go on is told by the first end tag after it that belongs to the
// level reading goes on at: the element it closes stays open, and those
// inside it are closed where the damage ends. A byte-order mark, XML
// declarations, processing instructions, comments and white space between
// tags are dropped.
//
// The kept tags are copied into one text that the reader reads whole, with
// the few bytes that close what the damage cut ("/>", ">", end tags); a
// text with nothing to drop is copied unchanged. Time is linear in the
// text: each byte is scanned a bounded number of times.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorxml::tool {

// One part of the text that was not kept, or, empty (from == to), a place
// where something was closed.
struct Region {
  std::size_t from, to;  // bytes [from, to) of the text
  std::string what;      // "damaged text in element a/b", already visible
  std::string why;
};

struct Salvage {
  bool utf16 = false;   // the text begins with a UTF-16 byte-order mark
  bool rooted = false;  // the root element's name was read: there is a tree
  std::string repaired;         // the kept tags, as one text
  std::string_view line_end;    // the file's own line end after the root
  std::vector<Region> regions;  // in text order

  // The position in the text of a position in `repaired`.
  std::size_t Original(std::size_t repaired_at) const;

  struct Piece {
    std::size_t at;    // in `repaired`
    std::size_t from;  // in the text
    bool copied;       // else bytes added, which stand at `from`
  };
  std::vector<Piece> pieces;
  std::size_t size = 0;  // of the text
};

Salvage SalvageText(const std::string& text);

}  // namespace quorxml::tool

#endif  // QUORXML_TOOLS_SALVAGE_H_
