#ifndef QUORXML_MEMORY_H_
#define QUORXML_MEMORY_H_

#include <cstddef>

#include "quorxml/export.h"

namespace quorxml {

// The memory the class library keeps when no tree needs it.
//
// Every tree takes its memory in chunks. When a tree is deleted, the library
// keeps up to 16 of its 64 KiB chunks (1 MiB, for the whole process and all
// its threads) for the next tree that is read or built, so that a program
// that restores and releases trees in turn does not pay for fresh pages on
// every restore. The library keeps nothing else once the last tree is gone;
// the chunks kept are those at the top of the heap, so the heap keeps the
// memory the deleted trees used below them, free for any allocation, rather
// than handing it back to the system.
//
// ReleaseKeptMemory hands those chunks back to the heap at once, for a
// program that is done with trees for a while, and returns how many bytes it
// gave back; the heap may then return what lies free at its top to the
// system. Any thread may call it at any time; trees that live meanwhile
// are not touched, and the library keeps chunks again as trees end.
QUORXML_API std::size_t ReleaseKeptMemory() noexcept;

}  // namespace quorxml

#endif  // QUORXML_MEMORY_H_
