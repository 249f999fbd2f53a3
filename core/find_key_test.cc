// FindKey answers what std::map::find answers, on both sides of the size
// where it stops scanning and searches instead.

#include "core/find_key.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using quorxml::core::FindKey;
using quorxml::core::kScannedTableSize;

// Keys that share lengths and first bytes, so that every test a scan makes
// has to decide: the empty name, a prefix, bytes that differ late, a NUL.
const std::vector<std::string> kKeys = {
    "",   "a",   "b",   "ab",  "ac",  "ba",    "abc", "abd", "abcd",
    "Ab", "a b", "ab\\", std::string("a\0c", 3), std::string("a\0d", 3), "zzzzzzzzzzzzzzzzzzzz"};

// Names that no table holds, beside the keys themselves.
const std::vector<std::string> kAbsent = {"c", "ad", "abe", "abcde", "aB", std::string("a\0", 2),
                                          "zzzzzzzzzzzzzzzzzzzy"};

TEST(FindKey, AnswersAsFindDoesForEveryTableSize) {
  for (std::size_t size = 0; size <= kKeys.size(); ++size) {
    std::map<std::string, int> table;
    for (std::size_t i = 0; i < size; ++i) table.emplace(kKeys[i], static_cast<int>(i));
    std::vector<std::string> names = kKeys;
    names.insert(names.end(), kAbsent.begin(), kAbsent.end());
    for (const std::string& name : names) {
      EXPECT_TRUE(FindKey(table, name) == table.find(name)) << "table of " << size << ", name '" << name << "'";
    }
  }
  // The sizes above reach past the scanned ones into the search.
  static_assert(kScannedTableSize + 1 < 15, "the key list covers both ways");
}

TEST(FindKey, GivesAnEntryThatCanBeChanged) {
  std::map<std::string, std::string> table{{"k", "old"}};
  FindKey(table, std::string("k"))->second = "new";
  EXPECT_EQ(table.at("k"), "new");
  const auto& view = table;
  EXPECT_TRUE(FindKey(view, std::string("x")) == view.end());
}

}  // namespace
