#include "grel/bstr.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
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

TEST(NarrowConversion, ACharacterTheCodePageCannotHoldBecomesADefaultCharacter) {
  BSTR text = SysAllocString(L"a\x4E2D" L"b");
  GrelBSTR holder(text);
  SysFreeString(text);
  CPINFO info{};
  ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
  if (info.MaxCharSize == 1) {
    // No single-byte code page holds U+4E2D.
    EXPECT_EQ(holder.ToString(), "a?b");
    EXPECT_EQ(holder.ToTString(), "a?b");
  } else {
    // A multi-byte code page (Chinese, UTF-8) may hold it: then it comes back.
    SCOPED_TRACE(GetACP());
    EXPECT_EQ(WideOf(GrelBSTR(holder.ToString())), L"a\x4E2D" L"b");
  }
}

TEST(NarrowConversion, UsesTheAnsiCodePage) {
  if (GetACP() != 1252) GTEST_SKIP() << "ANSI code page " << GetACP() << ", not 1252";
  GrelBSTR holder(std::string("caf\xE9"));
  EXPECT_EQ(WideOf(holder), L"caf\x00E9");
  EXPECT_EQ(holder.ToString(), "caf\xE9");
}

}  // namespace
