#ifndef QUORXML_TOOLS_NAME_TABLE_H_
#define QUORXML_TOOLS_NAME_TABLE_H_

// The names of the children of an element, or of the attributes of a start
// tag, for telling repeats as the reader does: by their bytes as the text
// holds them, escapes still in them. The names stay in the text, which is
// held anyway; an entry refers to its name by position and length, so that
// a child costs a few dozen bytes rather than a string and a tree node of
// its own. An open-addressing table, its capacity a power of two, each
// name's hash computed from the text when it is looked for or moved.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

namespace quorxml::tool {

// Entry has `std::uint32_t name_at, name_size` (the name's bytes in the
// text) and is default-constructible; name_size kFree marks a free slot.
template <class Entry>
class NameTable {
 public:
  static constexpr std::uint32_t kFree = UINT32_MAX;

  std::size_t size() const { return size_; }

  // The entry of `name`, which stands in `text`, or null.
  Entry* Find(std::string_view text, std::string_view name) const {
    if (size_ == 0) return nullptr;
    for (std::size_t slot = Hash(name) & (capacity_ - 1);; slot = (slot + 1) & (capacity_ - 1)) {
      Entry& entry = slots_[slot];
      if (entry.name_size == kFree) return nullptr;
      if (Same(text, entry, name)) return &entry;
    }
  }

  // A new entry for `name`, which stands in `text` at `name_at` and is not
  // in the table yet; its other fields as Entry's default gives them.
  Entry& Insert(std::string_view text, std::size_t name_at, std::size_t name_size) {
    if ((size_ + 1) * 4 > capacity_ * 3) Grow(text);
    Entry& entry = slots_[FreeSlot(text.substr(name_at, name_size))];
    entry = Entry{};
    entry.name_at = static_cast<std::uint32_t>(name_at);
    entry.name_size = static_cast<std::uint32_t>(name_size);
    ++size_;
    return entry;
  }

  // Calls `visit` on each entry, in no particular order.
  template <class Visit>
  void ForEach(Visit&& visit) const {
    for (std::size_t slot = 0; slot < capacity_; ++slot) {
      if (slots_[slot].name_size != kFree) visit(slots_[slot]);
    }
  }

  void Clear() {
    slots_.reset();
    capacity_ = size_ = 0;
  }

 private:
  static std::size_t Hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

  static bool Same(std::string_view text, const Entry& entry, std::string_view name) {
    return entry.name_size == name.size() && std::memcmp(text.data() + entry.name_at, name.data(), name.size()) == 0;
  }

  std::size_t FreeSlot(std::string_view name) const {
    std::size_t slot = Hash(name) & (capacity_ - 1);
    while (slots_[slot].name_size != kFree) slot = (slot + 1) & (capacity_ - 1);
    return slot;
  }

  void Grow(std::string_view text) {
    const std::size_t old_capacity = capacity_;
    std::unique_ptr<Entry[]> old = std::move(slots_);
    capacity_ = old_capacity == 0 ? 4 : old_capacity * 2;
    slots_ = std::make_unique<Entry[]>(capacity_);
    for (std::size_t slot = 0; slot < capacity_; ++slot) slots_[slot].name_size = kFree;
    for (std::size_t slot = 0; slot < old_capacity; ++slot) {
      const Entry& entry = old[slot];
      if (entry.name_size != kFree) slots_[FreeSlot(text.substr(entry.name_at, entry.name_size))] = entry;
    }
  }

  std::unique_ptr<Entry[]> slots_;
  std::size_t capacity_ = 0, size_ = 0;
};

}  // namespace quorxml::tool

#endif  // QUORXML_TOOLS_NAME_TABLE_H_
