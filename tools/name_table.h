#ifndef QUORXML_TOOLS_NAME_TABLE_H_
#define QUORXML_TOOLS_NAME_TABLE_H_

// The names of the children of an element, or of the attributes of a start
// tag, for telling repeats as the reader does: by their bytes as the text
// holds them, escapes still in them. The names stay in the text, which is
// held anyway; an entry refers to its name by its position, so that a
// child costs 12 bytes rather than a string and a tree node of its own.
// An open-addressing table with linear probing, its capacity a
// power of two, filled to 7/8 before it doubles (a child is looked for once
// as it opens and once as it closes, so probing costs less than the room
// would); each name's hash is computed from the text when it is looked for
// or moved. A table holds fewer than 2^31 names: each takes bytes of a text
// that a reader position reaches.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

namespace quorxml::tool {

// Entry is default-constructible and has `std::uint32_t name_at`, where its
// name stands in the text (kFree in a free slot), and
//   static std::string_view NameIn(std::string_view text, const Entry&)
//   static bool Names(std::string_view text, const Entry&, std::string_view name)
// (whether `name` is the entry's name; the cheaper of the two).
template <class Entry>
class NameTable {
 public:
  static constexpr std::uint32_t kFree = UINT32_MAX;

  std::size_t size() const { return size_; }

  // The entry of `name` or null; `text` holds the names of the entries.
  Entry* Find(std::string_view text, std::string_view name) const {
    if (size_ == 0) return nullptr;
    for (std::size_t slot = Hash(name) & (capacity_ - 1);; slot = (slot + 1) & (capacity_ - 1)) {
      Entry& entry = slots_[slot];
      if (entry.name_at == kFree) return nullptr;
      if (Entry::Names(text, entry, name)) return &entry;
    }
  }

  // A new entry for `name`, which stands in `text` at `name_at` and has no
  // entry yet; its other fields as Entry's default gives them.
  Entry& Insert(std::string_view text, std::size_t name_at, std::string_view name) {
    if ((std::uint64_t{size_} + 1) * 8 > std::uint64_t{capacity_} * 7) Grow(text);
    Entry& entry = slots_[FreeSlot(name)];
    entry = Entry{};
    entry.name_at = static_cast<std::uint32_t>(name_at);
    ++size_;
    return entry;
  }

  // Calls `visit` on each entry, in no particular order.
  template <class Visit>
  void ForEach(Visit&& visit) const {
    for (std::size_t slot = 0; slot < capacity_; ++slot) {
      if (slots_[slot].name_at != kFree) visit(slots_[slot]);
    }
  }

  void Clear() {
    slots_.reset();
    capacity_ = size_ = 0;
  }

 private:
  static std::size_t Hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

  std::size_t FreeSlot(std::string_view name) const {
    std::size_t slot = Hash(name) & (capacity_ - 1);
    while (slots_[slot].name_at != kFree) slot = (slot + 1) & (capacity_ - 1);
    return slot;
  }

  void Grow(std::string_view text) {
    const std::size_t old_capacity = capacity_;
    std::unique_ptr<Entry[]> old = std::move(slots_);
    capacity_ = old_capacity == 0 ? 4 : static_cast<std::uint32_t>(old_capacity * 2);
    slots_ = std::make_unique<Entry[]>(capacity_);
    for (std::size_t slot = 0; slot < capacity_; ++slot) slots_[slot].name_at = kFree;
    for (std::size_t slot = 0; slot < old_capacity; ++slot) {
      const Entry& entry = old[slot];
      if (entry.name_at != kFree) slots_[FreeSlot(Entry::NameIn(text, entry))] = entry;
    }
  }

  std::unique_ptr<Entry[]> slots_;
  std::uint32_t capacity_ = 0, size_ = 0;
};

}  // namespace quorxml::tool

#endif  // QUORXML_TOOLS_NAME_TABLE_H_
