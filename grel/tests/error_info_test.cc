#include "grel/error_info.h"

#include <oaidl.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// {F2403E41-D0D4-4A5A-B547-1B4E680FABF2}
const CLSID kClass = {0xf2403e41, 0xd0d4, 0x4a5a, {0xb5, 0x47, 0x1b, 0x4e, 0x68, 0x0f, 0xab, 0xf2}};
// {5532DD11-F046-461E-90B9-FFCE815BD779}
const IID kInterface = {0x5532dd11, 0xf046, 0x461e, {0x90, 0xb9, 0xff, 0xce, 0x81, 0x5b, 0xd7, 0x79}};

struct ReadBack {
  std::wstring description;
  std::wstring source;
  GUID guid = GUID_NULL;
};

// Takes the thread's error information, as a client does after a failure.
ReadBack TakeErrorInfo() {
  ReadBack read;
  IErrorInfo* info = nullptr;
  EXPECT_EQ(GetErrorInfo(0, &info), S_OK);
  if (info == nullptr) return read;
  BSTR text = nullptr;
  EXPECT_EQ(info->GetDescription(&text), S_OK);
  read.description.assign(text, SysStringLen(text));
  SysFreeString(text);
  text = nullptr;
  EXPECT_EQ(info->GetSource(&text), S_OK);
  read.source.assign(text, SysStringLen(text));
  SysFreeString(text);
  EXPECT_EQ(info->GetGUID(&read.guid), S_OK);
  info->Release();
  return read;
}

TEST(GrelSetErrorInfo, ClientReadsTheMessageTheInterfaceAndTheClass) {
  ASSERT_EQ(GrelSetErrorInfo("Unable to find attribute colour.", kClass, kInterface), S_OK);
  ReadBack read = TakeErrorInfo();
  EXPECT_EQ(read.description, L"Unable to find attribute colour.");
  EXPECT_TRUE(IsEqualGUID(read.guid, kInterface));
  EXPECT_EQ(read.source, L"{F2403E41-D0D4-4A5A-B547-1B4E680FABF2}");
}

TEST(GrelSetErrorInfo, NullIdentityLeavesSourceEmptyAndGuidNull) {
  ASSERT_EQ(GrelSetErrorInfo("Internal Error", GUID_NULL, GUID_NULL), S_OK);
  ReadBack read = TakeErrorInfo();
  EXPECT_EQ(read.description, L"Internal Error");
  EXPECT_TRUE(IsEqualGUID(read.guid, GUID_NULL));
  EXPECT_EQ(read.source, L"");
}

TEST(GrelSetErrorInfo, ReplacesEarlierErrorInformation) {
  ASSERT_EQ(GrelSetErrorInfo("inner", GUID_NULL, GUID_NULL), S_OK);
  ASSERT_EQ(GrelSetErrorInfo("outer", kClass, kInterface), S_OK);
  EXPECT_EQ(TakeErrorInfo().description, L"outer");
}

TEST(GrelSetErrorInfo, EmptyMessageGivesEmptyDescription) {
  ASSERT_EQ(GrelSetErrorInfo("", kClass, kInterface), S_OK);
  EXPECT_EQ(TakeErrorInfo().description, L"");
}

TEST(GrelSetErrorInfo, MessageIsUtf8) {
  ASSERT_EQ(GrelSetErrorInfo("caf\xC3\xA9 \xF0\x9F\x98\x80", kClass, kInterface), S_OK);
  EXPECT_EQ(TakeErrorInfo().description, L"caf\x00E9 \xD83D\xDE00");
}

// A message is published even when it is not UTF-8 (a foreign exception's
// what(), say): what cannot be read becomes U+FFFD.
TEST(GrelSetErrorInfo, MessageThatIsNotUtf8IsStillPublished) {
  ASSERT_EQ(GrelSetErrorInfo("caf\xE9", kClass, kInterface), S_OK);
  EXPECT_EQ(TakeErrorInfo().description, L"caf\xFFFD");
}

const char* NameTheTestClass(REFCLSID clsid) { return IsEqualGUID(clsid, kClass) ? "Test.Class" : nullptr; }

// The source is the class's name from the namer (a server's class table),
// and the identifier in registry form for a class the namer does not know.
TEST(GrelSetErrorInfo, SourceIsTheNameTheClassNamerGives) {
  GrelSetClassNamer(&NameTheTestClass);
  ASSERT_EQ(GrelSetErrorInfo("named", kClass, kInterface), S_OK);
  EXPECT_EQ(TakeErrorInfo().source, L"Test.Class");
  ASSERT_EQ(GrelSetErrorInfo("unnamed", kInterface, kInterface), S_OK);
  EXPECT_EQ(TakeErrorInfo().source, L"{5532DD11-F046-461E-90B9-FFCE815BD779}");
  GrelSetClassNamer(nullptr);
  ASSERT_EQ(GrelSetErrorInfo("no namer", kClass, kInterface), S_OK);
  EXPECT_EQ(TakeErrorInfo().source, L"{F2403E41-D0D4-4A5A-B547-1B4E680FABF2}");
}

}  // namespace
