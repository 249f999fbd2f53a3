// The pool of a tree: where its elements and table nodes live, that memory
// given back is used again, and that copies live in the pool of the element
// that receives them. These tests look inside the library (the element's
// tables and their allocator), which a client never does.

#include "classlib/pool.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/resource.h>
#endif

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "classlib/element_access.h"
#include "classlib/pool_audit.h"
#include "quorxml/quorxml.h"

namespace {

using quorxml::ElementAccess;
using quorxml::Pool;

std::string Text(CQuorElement& element) {
  std::string xml;
  element.Persist(&xml);
  return xml;
}

void Load(CQuorElement& element, const std::string& xml) {
  unsigned int position = 0;
  element.LoadElement(xml, &position);
}

CQuorElement& Child(CQuorElement& parent, const std::string& name) {
  JQuorLoader* child = nullptr;
  parent.GetElement(name, &child);
  return *dynamic_cast<CQuorElement*>(child);
}

// The account of the pool of `root` holds exactly the strings of its tree
// that hold heap memory (see AuditAccount). Every test of the pool and the
// tables runs it on its trees before they end.
void ExpectExactAccount(const CQuorElement& root) { EXPECT_EQ(quorxml::AuditAccount(root), ""); }

// Every element of the subtree of `top` and its tables use `pool`; a root's
// account is exact.
void ExpectAllIn(const CQuorElement& top, const Pool& pool) {
  if (ElementAccess::OwnsPool(top)) ExpectExactAccount(top);
  std::vector<const CQuorElement*> work{&top};
  while (!work.empty()) {
    const CQuorElement& element = *work.back();
    work.pop_back();
    ASSERT_EQ(&ElementAccess::PoolOf(element), &pool);
    ASSERT_EQ(ElementAccess::Attributes(element).get_allocator().pool(), &pool);
    for (const auto& entry : ElementAccess::Children(element)) work.push_back(&ElementAccess::Deref(entry.second));
  }
}

// Two digits, so that the text lists names in table order.
std::string Number(int n) { return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10); }

// A document of a few sections, each with items and values of which some are
// longer than a string keeps in place, as Persist writes it.
std::string Document(const std::string& tag) {
  std::string xml = "<doc version=\"" + tag + "\">";
  for (int s = 0; s < 20; ++s) {
    xml += "<s" + Number(s) + " title=\"section number " + Number(s) + " of the document\">";
    for (int i = 0; i < 30; ++i) xml += "<item" + Number(i) + " k=\"" + Number(i) + "\" v=\"" + tag + "\"/>";
    xml += "</s" + Number(s) + ">";
  }
  return xml + "</doc>";
}

TEST(Pool, BlockGivenBackIsTheNextOfItsSize) {
  Pool pool(nullptr);
  for (std::size_t bytes : {1u, 8u, 72u, 96u, 168u, 512u}) {
    void* first = pool.Allocate(bytes);
    void* other = pool.Allocate(bytes);
    pool.Deallocate(first, bytes);
    EXPECT_EQ(pool.Allocate(bytes), first) << bytes;
    pool.Deallocate(other, bytes);
  }
}

TEST(Pool, LargeBlocksAreGivenBackAtOnce) {
  Pool pool(nullptr);
  pool.Allocate(8);
  const std::size_t chunks = pool.ReservedBytes();
  void* large = pool.Allocate(Pool::kLargest + 1);
  EXPECT_EQ(pool.ReservedBytes(), chunks + Pool::kLargest + 1);
  pool.Deallocate(large, Pool::kLargest + 1);
  EXPECT_EQ(pool.ReservedBytes(), chunks);
}

// A pool that has grown `full` chunks of the full size.
std::unique_ptr<Pool> PoolOfFullChunks(std::size_t full) {
  auto pool = std::make_unique<Pool>(nullptr);
  std::size_t small = 0;
  for (std::size_t bytes = Pool::kFirstChunkBytes; bytes < Pool::kChunkBytes; bytes *= 2) small += bytes;
  while (pool->ReservedBytes() < small + full * Pool::kChunkBytes) pool->Allocate(Pool::kLargest);
  return pool;
}

// The full-size chunks of an ended tree wait for the next tree, up to the
// bound; the smaller first chunks go back to the heap at once.
TEST(KeptChunks, AnEndedPoolKeepsItsFullChunksUpToTheBound) {
  Pool::ReleaseKept();
  struct Case {
    std::size_t full, kept;
  };
  for (const Case& c : {Case{0, 0}, Case{3, 3}, Case{Pool::kKeptChunks, Pool::kKeptChunks},
                        Case{3 * Pool::kKeptChunks, Pool::kKeptChunks}}) {
    PoolOfFullChunks(c.full).reset();
    EXPECT_EQ(Pool::ReleaseKept(), c.kept * Pool::kChunkBytes) << c.full;
    EXPECT_EQ(Pool::ReleaseKept(), 0u);
  }
}

// The next pool takes the kept chunks before it asks the heap; while it
// holds them there is nothing to release, and they come back when it ends.
TEST(KeptChunks, TheNextPoolTakesTheKeptChunks) {
  Pool::ReleaseKept();
  PoolOfFullChunks(5).reset();
  auto next = PoolOfFullChunks(3);
  EXPECT_EQ(Pool::ReleaseKept(), 2 * Pool::kChunkBytes);
  next.reset();
  EXPECT_EQ(Pool::ReleaseKept(), 3 * Pool::kChunkBytes);
}

// Trees made and ended on many threads, and trees made on one thread and
// ended on another, share the one store: nothing is lost on the way, and it
// never holds more than the bound.
TEST(KeptChunks, ThreadsShareOneBoundedStore) {
  Pool::ReleaseKept();
  std::vector<std::thread> threads;
  std::vector<std::unique_ptr<Pool>> handed(4);
  for (std::size_t t = 0; t < handed.size(); ++t) {
    threads.emplace_back([t, &handed] {
      for (std::size_t round = 0; round < 20; ++round) PoolOfFullChunks(round % 7).reset();
      handed[t] = PoolOfFullChunks(Pool::kKeptChunks / 2);
    });
  }
  for (auto& thread : threads) thread.join();
  threads.clear();
  // Each pool made on another thread ends on this one, the last ones
  // while a thread keeps releasing.
  handed[0].reset();
  handed[1].reset();
  threads.emplace_back([] {
    for (int round = 0; round < 20; ++round) Pool::ReleaseKept();
  });
  handed[2].reset();
  handed[3].reset();
  threads.front().join();
  // Whatever the order was, the store holds no more than the bound, and a
  // pool made afterwards fills it again.
  EXPECT_LE(Pool::ReleaseKept(), Pool::kKeptChunks * Pool::kChunkBytes);
  PoolOfFullChunks(Pool::kKeptChunks).reset();
  EXPECT_EQ(Pool::ReleaseKept(), Pool::kKeptChunks * Pool::kChunkBytes);
}

// The exported call gives back what the library keeps after a large tree.
TEST(KeptChunks, ReleaseKeptMemoryGivesBackTheLibrarysChunks) {
  std::string text = "<r>";
  for (int i = 0; i < 20000; ++i) text += "<e" + std::to_string(i) + " k=\"v\"/>";
  text += "</r>";
  quorxml::ReleaseKeptMemory();
  CQuorXMLFactory factory;
  JQuorElement* root = nullptr;
  factory.RestoreElement(text, &root);
  EXPECT_EQ(quorxml::ReleaseKeptMemory(), 0u);
  delete root;
  EXPECT_EQ(quorxml::ReleaseKeptMemory(), Pool::kKeptChunks * Pool::kChunkBytes);
  EXPECT_EQ(quorxml::ReleaseKeptMemory(), 0u);
}

// glibc's heap as a program gets it: the sanitizers bring their own. GCC
// says so with its macros, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORXML_POOL_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORXML_POOL_TEST_SANITIZED 1
#endif
#endif
#if defined(__GLIBC__) && !defined(QUORXML_POOL_TEST_SANITIZED)
// A thread that reads a large text of one shape and then, again and again,
// a larger one of another finds the second tree's pages in place from its
// third read on: the store keeps the chunks that hold the top of the
// thread's heap, so the heap has nothing at its top to hand back to the
// system. Without that, glibc unmapped the thread's newest 64 MiB heap at
// the end of every such read and each read faulted its tree in again, at
// half the speed or less. Page faults, not time, tell.
TEST(KeptChunks, ATextOfAnotherShapeFindsItsPagesInPlace) {
  const auto flat = [](int elements, int attributes, bool long_values) {
    std::string text = "<r>";
    for (int i = 0; i < elements; ++i) {
      text += "<e" + std::to_string(i);
      for (int a = 0; a < attributes; ++a) {
        text += " a" + std::to_string(a) + "=\"" +
                (long_values ? std::string(20, 'v') : std::to_string(i * 7 + a)) + "\"";
      }
      text += "/>";
    }
    return text + "</r>";
  };
  std::vector<long> faults;
  std::thread([&] {
    const std::string first = flat(100000, 4, true), second = flat(150000, 6, false);
    CQuorXMLFactory factory;
    const auto read = [&](const std::string& text) {
      rusage before, after;
      getrusage(RUSAGE_THREAD, &before);
      std::string copy = text;  // as a caller holds the text it read, until the tree is done
      JQuorElement* root = nullptr;
      factory.RestoreElement(copy, &root);
      delete root;
      copy = std::string();
      getrusage(RUSAGE_THREAD, &after);
      return after.ru_minflt - before.ru_minflt;
    };
    for (int i = 0; i < 3; ++i) read(first);
    for (int i = 0; i < 8; ++i) faults.push_back(read(second));
  }).join();
  ASSERT_GT(faults[0], 1000);  // the first read of the larger tree faults it in
  for (std::size_t i = 2; i < faults.size(); ++i) EXPECT_LT(faults[i], faults[0] / 8) << "read " << i;
}
#endif

// Deleting the pool ends exactly the strings on its account, wherever in its
// chunks they lie: in the first chunk and the last, at either end of a word
// of marks, put on account twice, or in a block given back and used again.
// A string taken off the account is its owner's to end. Under the
// sanitizers a string ended twice or never shows.
TEST(Pool, EndsExactlyTheStringsOnAccount) {
  using std::string;
  const string long_text = "a string too long to be kept in its own buffer, number ";
  auto pool = std::make_unique<Pool>(nullptr);
  const auto make = [&](int n) {
    auto* text = new (pool->Allocate(sizeof(string))) string(long_text + std::to_string(n));
    pool->Track(*text);
    return text;
  };
  std::vector<string*> strings;
  for (int i = 0; i < 20000; ++i) strings.push_back(make(i));
  EXPECT_GT(pool->ReservedBytes(), 8 * Pool::kChunkBytes);
  pool->Track(*strings.front());
  pool->Track(*strings.back());
  // Every third string, last first, leaves the account and ends with its
  // owner; half of their blocks become strings again.
  for (std::size_t i = strings.size(); i-- > 0;) {
    if (i % 3 != 0) continue;
    pool->Untrack(*strings[i]);
    strings[i]->~string();
    pool->Deallocate(strings[i], sizeof(string));
    strings[i] = i % 2 == 0 ? make(-static_cast<int>(i)) : nullptr;
  }
  strings.erase(std::remove(strings.begin(), strings.end(), nullptr), strings.end());
  std::vector<const string*> expected(strings.begin(), strings.end());
  std::sort(expected.begin(), expected.end(), std::less<const string*>());
  EXPECT_TRUE(pool->OnAccount() == expected);
  pool.reset();
}

TEST(ElementPool, EveryElementOfARestoredTreeIsInItsRootsPool) {
  CQuorXMLFactory factory;
  JQuorElement* restored = nullptr;
  factory.RestoreElement(Document("a"), &restored);
  std::unique_ptr<CQuorElement> root(dynamic_cast<CQuorElement*>(restored));
  EXPECT_TRUE(ElementAccess::OwnsPool(*root));
  ExpectAllIn(*root, ElementAccess::PoolOf(*root));
  JQuorSaver* added = nullptr;
  Child(*root, "s03").AddElement("extra", &added);
  ExpectAllIn(*root, ElementAccess::PoolOf(*root));
}

// Reading a text into one long-lived element again and again replaces its
// children; the replaced ones give their memory to the next reading. A read
// into an element with content is built beside it before the old children
// go (all or nothing, as an assignment), so the pool holds two copies once,
// and grows no more.
TEST(ElementPool, RepeatedLoadsReuseTheMemoryOfReplacedChildren) {
  CQuorElement root;
  Load(root, Document("first"));
  const std::size_t once = ElementAccess::PoolOf(root).ReservedBytes();
  Load(root, Document("second"));
  const std::size_t twice = ElementAccess::PoolOf(root).ReservedBytes();
  for (int i = 0; i < 100; ++i) Load(root, Document(std::to_string(i)));
  EXPECT_TRUE(Text(root) == Document("99"));
  EXPECT_LE(twice, 3 * once);
  EXPECT_EQ(ElementAccess::PoolOf(root).ReservedBytes(), twice);
  ExpectExactAccount(root);
}

// A read that fails deep in the text leaves the elements it had opened out
// of every table; the blocks set aside for their entries go back to the
// pool with the hold, so failing again and again grows nothing.
TEST(ElementPool, RepeatedFailedLoadsGrowNothing) {
  std::string damaged = Document("damaged");
  damaged.insert(damaged.rfind("v=\"") + 3, "\"");  // a quote too many, in the last item
  CQuorElement root;
  Load(root, Document("first"));
  for (int round = 0; round < 2; ++round) EXPECT_THROW(Load(root, damaged), QuorResult);
  const std::size_t twice = ElementAccess::PoolOf(root).ReservedBytes();
  for (int i = 0; i < 1000; ++i) EXPECT_THROW(Load(root, damaged), QuorResult);
  EXPECT_EQ(ElementAccess::PoolOf(root).ReservedBytes(), twice);
  EXPECT_TRUE(Text(root) == Document("first"));
  ExpectExactAccount(root);
}

// Deeper than the blocks set aside for entries go: the entries past that
// depth are cut as they go in, each the one of its own element, and a text
// read again and again into one element, whole or failing at its deepest
// element, reads back and grows nothing.
TEST(ElementPool, TextsDeeperThanTheSetAsideBlocksReadBackAndGrowNothing) {
  std::string deep;
  for (int level = 0; level < 300; ++level) deep += "<e" + std::to_string(level) + " a=\"" + std::to_string(level) + "\">";
  deep += "<leaf b=\"x\"/>";
  for (int level = 299; level >= 0; --level) deep += "</e" + std::to_string(level) + ">";
  std::string damaged = deep;
  damaged.insert(damaged.find("<leaf b=\"") + 9, "\"");  // a quote too many
  CQuorElement root;
  for (int round = 0; round < 2; ++round) {
    Load(root, deep);
    EXPECT_THROW(Load(root, damaged), QuorResult);
  }
  const std::size_t twice = ElementAccess::PoolOf(root).ReservedBytes();
  for (int i = 0; i < 50; ++i) {
    Load(root, deep);
    EXPECT_THROW(Load(root, damaged), QuorResult);
  }
  EXPECT_EQ(ElementAccess::PoolOf(root).ReservedBytes(), twice);
  EXPECT_TRUE(Text(root) == deep);
  ExpectExactAccount(root);
}

#if defined(__GLIBCXX__)
// A read tree lies in memory in the order Persist walks it, so that the walk
// goes forward: an element, its attributes, then for each child its entry in
// the element's table and the child with its subtree; and so does a copy.
// The texts fit in the pool's first chunk, where blocks are cut in turn.
TEST(ElementPool, ARestoredTreeLiesInTheOrderItIsWritten) {
  const auto walked = [](const CQuorElement& root) {
    std::vector<const void*> order;
    std::function<void(const CQuorElement&)> walk = [&](const CQuorElement& element) {
      for (const auto& attribute : ElementAccess::Attributes(element)) order.push_back(&attribute);
      for (const auto& entry : ElementAccess::Children(element)) {
        order.push_back(&entry);
        order.push_back(entry.second);
        walk(ElementAccess::Deref(entry.second));
      }
    };
    walk(root);
    return order;
  };
  for (const char* text : {"<a><b/></a>", "<a k=\"1\"><b x=\"1\" y=\"2\"><c><d x=\"1\"/></c><f/></b><e z=\"3\"/></a>",
                           "<a><b><c><d/></c></b><e><f/></e></a>"}) {
    CQuorXMLFactory factory;
    JQuorElement* restored = nullptr;
    factory.RestoreElement(text, &restored);
    std::unique_ptr<CQuorElement> root(dynamic_cast<CQuorElement*>(restored));
    const std::vector<const void*> read = walked(*root);
    EXPECT_TRUE(std::is_sorted(read.begin(), read.end(), std::less<const void*>())) << text;
    const CQuorElement copy(*root);
    const std::vector<const void*> copied = walked(copy);
    EXPECT_TRUE(std::is_sorted(copied.begin(), copied.end(), std::less<const void*>())) << text;
  }
}
#endif

// An assignment builds the new content before the old goes, so the pool
// holds two copies once; from the second assignment on, each copy is built
// in the blocks the one before gave back, and the pool grows no more.
TEST(ElementPool, RepeatedAssignmentsReuseTheMemoryOfTheOldContent) {
  CQuorElement source;
  Load(source, Document("source"));
  CQuorElement target;
  target = source;
  target = source;
  const std::size_t twice = ElementAccess::PoolOf(target).ReservedBytes();
  for (int i = 0; i < 100; ++i) target = source;
  EXPECT_TRUE(Text(target) == Document("source"));
  EXPECT_EQ(ElementAccess::PoolOf(target).ReservedBytes(), twice);
  ExpectExactAccount(source);
  ExpectExactAccount(target);
}

// A copy made from another tree lives in the pool of the element that
// receives it, and outlives the tree it came from.
TEST(ElementPool, CopiesLiveInTheReceivingTree) {
  auto source = std::make_unique<CQuorElement>();
  Load(*source, Document("source"));
  const std::string section = Text(Child(*source, "s07"));

  CQuorElement constructed(Child(*source, "s07"));
  EXPECT_TRUE(ElementAccess::OwnsPool(constructed));
  ExpectAllIn(constructed, ElementAccess::PoolOf(constructed));

  CQuorElement target;
  Load(target, "<t><s07 old=\"1\"><gone/></s07></t>");
  CQuorElement& slot = Child(target, "s07");
  slot = Child(*source, "s07");
  ExpectAllIn(target, ElementAccess::PoolOf(target));

  CQuorElement assigned;
  assigned = *source;
  ExpectAllIn(assigned, ElementAccess::PoolOf(assigned));

  const std::string whole = Text(*source);
  ExpectExactAccount(*source);
  source.reset();
  EXPECT_EQ(Text(constructed), section);
  EXPECT_EQ(Text(slot), section);
  EXPECT_EQ(Text(assigned), whole);
  ExpectExactAccount(constructed);
  ExpectExactAccount(target);
  ExpectExactAccount(assigned);
}

// Assigning an element of one tree to an element of another swaps nothing
// between their pools: each keeps its own.
TEST(ElementPool, AssignmentKeepsEachSidesPool) {
  CQuorElement a;
  CQuorElement b;
  Load(a, "<a><x/></a>");
  Load(b, "<b><y/></b>");
  Pool* pool_a = &ElementAccess::PoolOf(a);
  Pool* pool_b = &ElementAccess::PoolOf(b);
  a = b;
  b = a;
  EXPECT_EQ(&ElementAccess::PoolOf(a), pool_a);
  EXPECT_EQ(&ElementAccess::PoolOf(b), pool_b);
  ExpectAllIn(a, *pool_a);
  ExpectAllIn(b, *pool_b);
}

// Names and values longer than a string keeps in place hold heap memory,
// which the pool ends with the tree. Every way such a string comes, changes
// and goes is here; under the sanitizers a string ended twice or never shows.
TEST(ElementPool, StringsOnTheHeapEndWithTheirTree) {
  const std::string long_name = "an_element_name_too_long_to_be_kept_in_place";
  const std::string long_value = "an attribute value too long to be kept in place";
  auto tree = std::make_unique<CQuorElement>();
  tree->InitRoot(long_name);
  Load(*tree, "<" + long_name + " " + long_name + "=\"" + long_value + "\"><" + long_name + " k=\"" + long_value +
                  "\" k=\"short\" j=\"short\" j=\"" + long_value + "\"/><b/></" + long_name + ">");
  CQuorElement& child = Child(*tree, long_name);
  EXPECT_EQ(Text(child), "<" + long_name + " j=\"" + long_value + "\" k=\"short\"/>");
  ExpectExactAccount(*tree);
  tree->InitRoot("short");
  tree->InitRoot(long_name + "_again");
  CQuorElement& b = Child(*tree, "b");
  JQuorSaver* added = nullptr;
  b.AddElement(long_name, &added);
  added->AddAttribute(long_name, long_value);
  ExpectExactAccount(*tree);

  // Read again over the same tree: the child of the long name is replaced.
  Load(*tree, "<" + long_name + "><" + long_name + " x=\"" + long_value + "\"/></" + long_name + ">");
  auto other = std::make_unique<CQuorElement>(*tree);
  Child(*other, "b") = Child(*tree, long_name);
  Child(*tree, "b") = *other;
  const std::string text = Text(*tree);
  ExpectExactAccount(*other);
  other.reset();
  EXPECT_EQ(Text(*tree), text);
  ExpectExactAccount(*tree);
  tree.reset();
}

// A child's name that holds heap memory ends with the root, wherever the
// layout puts the name in the child's block: past three vtable pointers, 12
// bytes in on i686 and 24 on x86-64, so on 32-bit builds not on a grain.
TEST(ElementPool, LongNameOfAChildEndsWithTheRoot) {
  auto root = std::make_unique<CQuorElement>();
  root->InitRoot("root");
  JQuorSaver* child = nullptr;
  root->AddElement("child_name_longer_than_15", &child);
  child->AddAttribute("attribute_name_longer_than_15", "a value longer than fifteen");
  JQuorSaver* grandchild = nullptr;
  child->AddElement("grandchild_name_longer_than_15", &grandchild);
  EXPECT_EQ(Text(*root), "<root><child_name_longer_than_15 attribute_name_longer_than_15=\"a value longer than "
                         "fifteen\"><grandchild_name_longer_than_15/></child_name_longer_than_15></root>");
  ExpectExactAccount(*root);
  root.reset();
}

// The tool changes a value in place; the value moves between its string's
// own buffer and the heap, and the pool's account follows (the sanitizers
// see a value ended twice or never).
TEST(ElementPool, ValueChangedInPlaceKeepsTheAccount) {
  const std::string long_value = "a value too long to be kept in its string's own buffer";
  CQuorElement root;
  Load(root, "<r a=\"short\"><c b=\"" + long_value + "\"/></r>");
  CQuorElement& child = Child(root, "c");
  std::string& a = ElementAccess::Attributes(root).find("a")->second;
  std::string& b = ElementAccess::Attributes(child).find("b")->second;
  ElementAccess::SetValue(root, a, long_value);
  ElementAccess::SetValue(child, b, "short");
  ElementAccess::SetValue(child, b, long_value + " again");
  EXPECT_EQ(Text(root), "<r a=\"" + long_value + "\"><c b=\"" + long_value + " again\"/></r>");
  ExpectExactAccount(root);
  // Back in place for good, and off the account.
  ElementAccess::SetValue(child, b, "short again");
  EXPECT_EQ(Text(child), "<c b=\"short again\"/>");
  ExpectExactAccount(root);
}

}  // namespace
