#include "grel/bstr.h"

#include "grel/result.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A callee with an [out] BSTR parameter.
void ProduceOut(BSTR* out, const wchar_t* text) { *out = SysAllocString(text); }

std::wstring WideOf(BSTR bstr) { return std::wstring(bstr, SysStringLen(bstr)); }

TEST(GrelBSTR, CopiesShareOneBSTR) {
  GrelBSTR original(std::string("shared"));
  GrelBSTR copied(original);
  GrelBSTR assigned;
  assigned = copied;
  EXPECT_EQ(static_cast<BSTR>(copied), static_cast<BSTR>(original));
  EXPECT_EQ(static_cast<BSTR>(assigned), static_cast<BSTR>(original));
  EXPECT_EQ(assigned.ToString(), "shared");
}

TEST(GrelBSTR, CopyOnWriteSeparatesOnlyTheWriter) {
  GrelBSTR original(std::string("before"));
  GrelBSTR writer(original);
  BSTR* slot = writer.CopyOnWrite();
  ASSERT_NE(*slot, static_cast<BSTR>(original));
  EXPECT_EQ(writer.ToString(), "before");

  // The slot as an [in, out] BSTR*: the callee replaces what it holds.
  ASSERT_TRUE(SysReAllocString(slot, L"after"));
  EXPECT_EQ(writer.ToString(), "after");
  EXPECT_EQ(original.ToString(), "before");
}

TEST(GrelBSTR, CopyOnWriteOfAPrivateRecordKeepsItsBSTR) {
  GrelBSTR alone(std::string("mine"));
  BSTR held = alone;
  EXPECT_EQ(*alone.CopyOnWrite(), held);

  GrelBSTR other(alone);
  other = GrelBSTR();  // the copy goes again: the record is private once more
  EXPECT_EQ(*alone.CopyOnWrite(), held);
}

TEST(GrelBSTR, OutParameterIntoAnEmptyHolderLeavesTheSharedEmptyRecordAlone) {
  GrelBSTR receiver;
  GrelBSTR bystander;
  ProduceOut(receiver.CopyOnWrite(), L"produced");
  EXPECT_EQ(receiver.ToString(), "produced");
  EXPECT_EQ(static_cast<BSTR>(bystander), nullptr);
  EXPECT_EQ(static_cast<BSTR>(GrelBSTR()), nullptr);
  EXPECT_EQ(nullBSTRData.m_bstr, nullptr);
}

TEST(GrelBSTR, ConstructionFromABSTRMakesAPrivateCopy) {
  BSTR original = SysAllocStringLen(L"a\0b", 3);
  ASSERT_NE(original, nullptr);
  GrelBSTR holder(original);
  EXPECT_NE(static_cast<BSTR>(holder), original);
  SysFreeString(original);
  EXPECT_EQ(SysStringLen(holder), 3u);
  EXPECT_EQ(holder.ToString(), std::string("a\0b", 3));
}

TEST(GrelBSTR, DetachHandsOverAPrivateBSTRAndCopiesASharedOne) {
  GrelBSTR alone(std::string("alone"));
  BSTR held = alone;
  BSTR detached = alone.Detach();
  EXPECT_EQ(detached, held);
  EXPECT_EQ(static_cast<BSTR>(alone), nullptr);
  EXPECT_EQ(alone.ToString(), "");
  SysFreeString(detached);

  GrelBSTR first(std::string("shared"));
  GrelBSTR second(first);
  detached = second.Detach();
  EXPECT_NE(detached, static_cast<BSTR>(first));
  EXPECT_EQ(WideOf(detached), L"shared");
  EXPECT_EQ(first.ToString(), "shared");
  EXPECT_EQ(static_cast<BSTR>(second), nullptr);
  SysFreeString(detached);
}

TEST(GrelBSTR, NullAndEmptyBSTRsAreTheEmptyText) {
  BSTR empty = SysAllocString(L"");
  ASSERT_NE(empty, nullptr);
  std::vector<GrelBSTR> holders;
  holders.emplace_back();
  holders.emplace_back(static_cast<BSTR>(nullptr));
  holders.emplace_back(empty);
  holders.emplace_back(std::string());
  SysFreeString(empty);
  for (std::size_t i = 0; i < holders.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(holders[i].ToString(), "");
    EXPECT_EQ(holders[i].ToTString(), "");
    EXPECT_EQ(SysStringLen(holders[i]), 0u);
    BSTR detached = holders[i].Detach();
    EXPECT_EQ(SysStringLen(detached), 0u);
    SysFreeString(detached);
  }
}

TEST(GrelBSTR, MovedFromAndSelfAssignedHoldersStayUsable) {
  GrelBSTR source(std::string("moved"));
  BSTR held = source;
  GrelBSTR target(std::move(source));
  EXPECT_EQ(static_cast<BSTR>(target), held);
  EXPECT_EQ(source.ToString(), "");

  GrelBSTR& alias = target;
  target = alias;
  EXPECT_EQ(target.ToString(), "moved");
  source = std::move(target);
  EXPECT_EQ(static_cast<BSTR>(source), held);
}

TEST(GrelBSTR, CopiesOnManyThreadsKeepTheRecordAlive) {
  GrelBSTR shared(std::string("threads"));
  BSTR held = shared;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < 20000; ++i) {
        GrelBSTR copy(shared);
        GrelBSTR another;
        another = copy;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(static_cast<BSTR>(shared), held);
  EXPECT_EQ(shared.ToString(), "threads");
  // Still shared with no one: a count that drifted would make it a copy.
  EXPECT_EQ(shared.Detach(), held);
  SysFreeString(held);
}

TEST(Bstrdup, CopiesTheExactLengthAndNullAsNull) {
  EXPECT_EQ(bstrdup(nullptr), nullptr);
  BSTR odd = SysAllocStringByteLen("abc", 3);
  ASSERT_NE(odd, nullptr);
  BSTR copy = bstrdup(odd);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, odd);
  EXPECT_EQ(SysStringByteLen(copy), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy), 3), "abc");
  SysFreeString(copy);
  SysFreeString(odd);
}

TEST(NarrowConversion, TextAndEmbeddedNulsSurviveTheRoundTrip) {
  const std::string narrow("name\0with nul", 13);
  GrelBSTR wide(narrow);
  EXPECT_EQ(WideOf(wide), std::wstring(L"name\0with nul", 13));
  EXPECT_EQ(wide.ToString(), narrow);
}

// Narrow text is UTF-8 whatever the ANSI code page: every character of a
// BSTR comes back, surrogate pairs included.
TEST(NarrowConversion, Utf8BothWaysWithoutLoss) {
  struct Case {
    const char* label;
    std::wstring wide;
    std::string utf8;
  };
  const Case cases[] = {
      {"ASCII", L"plain", "plain"},
      {"Latin-1", L"caf\x00E9", "caf\xC3\xA9"},
      {"Cyrillic", L"\x0416\x0430\x0440", "\xD0\x96\xD0\xB0\xD1\x80"},
      {"CJK", L"\x4E2D\x6587", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"emoji (a surrogate pair)", L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {"highest code point", L"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
      {"mixed, with a NUL", std::wstring(L"a\0\x0416\xD83D\xDE00", 5), std::string("a\0\xD0\x96\xF0\x9F\x98\x80", 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BSTR text = SysAllocStringLen(c.wide.data(), static_cast<UINT>(c.wide.size()));
    GrelBSTR fromWide(text);
    SysFreeString(text);
    EXPECT_EQ(fromWide.ToTString(), c.utf8);
    EXPECT_EQ(fromWide.ToString(), c.utf8);
    GrelBSTR fromNarrow(c.utf8);
    EXPECT_EQ(WideOf(fromNarrow), c.wide);
  }
}

// What a conversion refuses: GrelResult with the status and description
// that the catch ladder hands to the client.
template <class Convert>
std::string Refusal(Convert convert) {
  try {
    convert();
  } catch (const GrelResult& e) {
    char status[16];
    std::snprintf(status, sizeof status, "%08lX", static_cast<unsigned long>(e.m_status));
    return std::string(status) + " " + e.Description();
  }
  return "converted";
}

TEST(NarrowConversion, AnUnpairedSurrogateHasNoUtf8Form) {
  const std::string refused = std::string("80070057 ") + kUnpairedSurrogate;
  const std::wstring cases[] = {
      L"a\xD800",        // high surrogate at the end
      L"\xD800z",        // high surrogate before a character that is not a low one
      L"\xDC00",         // low surrogate alone
      L"\xDE00\xD83D",   // a pair the wrong way round
      L"\xD83D\xD83D\xDE00",  // a high surrogate before a whole pair
  };
  for (const std::wstring& wide : cases) {
    SCOPED_TRACE(wide.size());
    BSTR text = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    GrelBSTR holder(text);
    SysFreeString(text);
    EXPECT_EQ(Refusal([&] { holder.ToTString(); }), refused);
    EXPECT_EQ(Refusal([&] { holder.ToString(); }), refused);
  }
}

// SysAllocStringByteLen makes BSTRs of any byte length: the last byte of an
// odd one is half a character, and the text has no UTF-8 form. An even
// byte length converts as its characters do.
TEST(NarrowConversion, AnOddNumberOfBytesHasNoUtf8Form) {
  const std::string refused = std::string("80070057 ") + kOddByteLength;
  const wchar_t wide[] = L"abc";
  const std::pair<UINT, std::string> cases[] = {
      {1, refused}, {3, refused}, {5, refused}, {2, "a"}, {4, "ab"}, {6, "abc"}, {0, ""},
  };
  for (const auto& [bytes, expected] : cases) {
    SCOPED_TRACE(bytes);
    BSTR text = SysAllocStringByteLen(reinterpret_cast<const char*>(wide), bytes);
    ASSERT_EQ(bytes, SysStringByteLen(text));
    GrelBSTR holder(text);
    SysFreeString(text);
    for (auto convert : {&GrelBSTR::ToTString, &GrelBSTR::ToString}) {
      std::string narrow;
      const std::string refusal = Refusal([&] { narrow = (holder.*convert)(); });
      EXPECT_EQ(refusal == "converted" ? narrow : refusal, expected);
    }
  }
}

TEST(NarrowConversion, BytesThatAreNotUtf8HaveNoBSTRForm) {
  const std::string refused = std::string("8000FFFF ") + kNotUtf8;
  const std::string cases[] = {
      "caf\xE9",              // Latin-1, not UTF-8
      "\x80",                 // a continuation byte alone
      "\xE4\xB8",             // a sequence cut short
      "\xC0\xAF",             // an overlong form of '/'
      "\xE0\x80\xAF",         // another
      "\xED\xA0\x80",         // an encoded surrogate
      "\xF4\x90\x80\x80",     // above U+10FFFF
      "\xFF",                 // never in UTF-8
      "ok\xF0\x9F\x98",       // an emoji cut short at the end
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    EXPECT_EQ(Refusal([&] { GrelBSTR{bytes}; }), refused);
  }
}

}  // namespace
