/*
 * Empties the process-wide store of kept chunks, returning the bytes freed.
 */
#include "quorxml/memory.h"

#include "classlib/pool.h"

namespace quorxml {

std::size_t ReleaseKeptMemory() noexcept { return Pool::ReleaseKept(); }

}  // namespace quorxml
