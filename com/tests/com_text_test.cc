// Text crossing the interfaces: BSTRs become the core's narrow text as
// UTF-8 and back, without loss and whatever the ANSI code page; positions
// count bytes of the UTF-8 text; a BSTR with an unpaired surrogate or an
// odd number of bytes is refused with E_INVALIDARG. These tests also run
// under a double-byte code page (932) and under one that holds Cyrillic but
// not Chinese (1251), and must give the same results there.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "com_test_support.h"

namespace quorxml::comtest {
namespace {

using Text = ComTest;

// Wine takes the ANSI code page from the process's Unix locale; a run under
// a named locale must really get that locale's code page, or its cases
// would test the default one again.
TEST_F(Text, TheCodePageIsTheLocalesOne) {
  CPINFOEXW info = {};
  ASSERT_TRUE(GetCPInfoExW(CP_ACP, 0, &info));
  std::printf("ANSI code page %u (%s), at most %u bytes a character\n", GetACP(), Utf8(info.CodePageName).c_str(),
              info.MaxCharSize);
  const char* locale = std::getenv("LC_ALL");
  if (locale == nullptr) GTEST_SKIP() << "no locale named";
  const std::pair<const char*, UINT> known[] = {
      {"ja_JP", 932}, {"zh_CN", 936}, {"ko_KR", 949}, {"ru_RU", 1251}, {"en_US", 1252}};
  for (const auto& [prefix, codePage] : known) {
    if (std::strncmp(locale, prefix, std::strlen(prefix)) == 0) {
      EXPECT_EQ(codePage, GetACP()) << "under LC_ALL=" << locale;
      return;
    }
  }
  GTEST_SKIP() << "no code page known for LC_ALL=" << locale;
}

struct Sample {
  const char* label;
  std::wstring wide;
  std::string utf8;
};

const Sample kSamples[] = {
    {"Cyrillic", L"\x0416\x0430\x0440", "\xD0\x96\xD0\xB0\xD1\x80"},
    {"CJK", L"\x4E2D\x6587", "\xE4\xB8\xAD\xE6\x96\x87"},
    {"emoji", L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
    {"mixed", L"A\x00E9\x0416\x4E2D\xD83D\xDE00", "A\xC3\xA9\xD0\x96\xE4\xB8\xAD\xF0\x9F\x98\x80"},
};

// A child's name, an attribute's name and value, the written text and the
// text restored from it: every character comes back.
TEST_F(Text, EveryCharacterComesBackThroughEveryRoad) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  for (const Sample& sample : kSamples) {
    SCOPED_TRACE(sample.label);
    const std::wstring& s = sample.wide;
    Ref<IQuorElement> root = NewRoot(factory.get(), s);
    ASSERT_TRUE(root);
    EXPECT_EQ(s, WideNameOf(root.get()));
    Ref<IQuorSaver> saver = Query<IQuorSaver>(root.get(), IID_IQuorSaver);
    Ref<IQuorSaver> child;
    ASSERT_HR(S_OK, saver->AddElement(Bstr(s), child.Out()));
    EXPECT_EQ(s, WideNameOf(Query<IQuorElement>(child.get(), IID_IQuorElement).get()));
    ASSERT_HR(S_OK, saver->AddAttribute(Bstr(s), Bstr(L"v" + s)));
    Ref<IQuorLoader> loader = Query<IQuorLoader>(root.get(), IID_IQuorLoader);
    Bstr value;
    ASSERT_HR(S_OK, loader->GetAttribute(Bstr(s), value.Out()));
    EXPECT_EQ(L"v" + s, value.Wide());
    Bstr text;
    ASSERT_HR(S_OK, root->Persist(text.Out()));
    const std::wstring expected = L"<" + s + L" " + s + L"=\"v" + s + L"\"><" + s + L"/></" + s + L">";
    EXPECT_EQ(expected, text.Wide());
    Ref<IQuorElement> restored;
    ASSERT_HR(S_OK, factory->RestoreElement(text, restored.Out()));
    Bstr again;
    ASSERT_HR(S_OK, restored->Persist(again.Out()));
    EXPECT_EQ(expected, again.Wide());
    // A missing name is reported with its characters.
    Ref<IQuorLoader> none;
    const Outcome missing = Attempt([&] { return loader->GetElement(Bstr(L"x" + s), none.Out()); });
    EXPECT_TRUE(FailedWith(missing, E_UNEXPECTED, "Unable to find element x" + sample.utf8 + "."));
  }
}

// Names that differed only in characters a code page could not hold are
// different names.
TEST_F(Text, NamesThatDifferOnlyBeyondTheCodePageStayApart) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<IQuorElement> root = NewRoot(factory.get(), L"r");
  Ref<IQuorSaver> saver = Query<IQuorSaver>(root.get(), IID_IQuorSaver);
  for (const wchar_t* name : {L"\x4E2D", L"\x6587", L"?", L"\xD83D\xDE00", L"\xD83D\xDE01"}) {
    Ref<IQuorSaver> child;
    EXPECT_HR(S_OK, saver->AddElement(Bstr(name), child.Out()));
  }
  EXPECT_EQ("<r><?/><\xE4\xB8\xAD/><\xE6\x96\x87/><\xF0\x9F\x98\x80/><\xF0\x9F\x98\x81/></r>",
            PersistOf(root.get()));
}

// Positions count bytes of the UTF-8 text: two for Cyrillic, three for
// CJK, four for an emoji (two UTF-16 units).
TEST_F(Text, PositionsCountUtf8Bytes) {
  struct Case {
    std::wstring prefix;
    long bytes;
  };
  const Case cases[] = {{L"xxxxx", 5}, {L"\x0416", 2}, {L"\x4E2D", 3}, {L"\xD83D\xDE00", 4},
                        {L"\x0416\x4E2D\xD83D\xDE00", 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Ref<IQuorElement> element = NewUnnamedElement();
    ASSERT_TRUE(element);
    long position = c.bytes;
    ASSERT_HR(S_OK, element->LoadElement(Bstr(c.prefix + L"<a/>"), &position));
    EXPECT_EQ(c.bytes + 4, position);
    EXPECT_EQ("a", NameOf(element.get()));
  }
  // Inside a character no element starts; the message names the byte.
  Ref<IQuorElement> element = NewUnnamedElement();
  ASSERT_TRUE(element);
  long position = 1;
  const Outcome inside = Attempt([&] { return element->LoadElement(Bstr(L"\x4E2D<a/>"), &position); });
  EXPECT_TRUE(FailedWith(inside, E_UNEXPECTED, "XML expected character '<' at position 1."));
  EXPECT_EQ(1, position);
  // An element whose name is one emoji ends after 1 + 4 + 2 bytes.
  position = 0;
  ASSERT_HR(S_OK, element->LoadElement(Bstr(L"<\xD83D\xDE00/>"), &position));
  EXPECT_EQ(7, position);
  EXPECT_EQ(L"\xD83D\xDE00", WideNameOf(element.get()));
}

// A BSTR of these bytes exactly, made as SysAllocStringByteLen makes it: the
// count may be odd, which no wide string literal gives.
Bstr BytesBstr(const wchar_t* wide, UINT bytes) {
  Bstr text;
  *text.Out() = SysAllocStringByteLen(reinterpret_cast<const char*>(wide), bytes);
  return text;
}

// A BSTR with an unpaired surrogate or an odd number of bytes has no UTF-8
// form: every method that takes text refuses it with E_INVALIDARG and
// changes nothing. An odd BSTR's last byte is half a character, which a
// conversion would drop: a 3-byte value would be stored as 2.
TEST_F(Text, TextWithoutAUtf8FormIsRefusedEverywhere) {
  struct Refused {
    const char* label;
    Bstr text;  // refused as a name and as a value
    Bstr xml;   // refused as a text to read
    std::string message;
  };
  const Refused kinds[] = {
      {"unpaired surrogate", Bstr(L"a\xD800"), Bstr(L"<a k=\"\xDC00\"/>"),
       "Text holds an unpaired surrogate and has no UTF-8 form."},
      {"3 bytes", BytesBstr(L"ab", 3), BytesBstr(L"<a/>", 9),
       "Text holds an odd number of bytes and has no UTF-8 form."},
      {"5 bytes", BytesBstr(L"abc", 5), BytesBstr(L"<a k=\"v\"/>", 21),
       "Text holds an odd number of bytes and has no UTF-8 form."},
      {"1 byte", BytesBstr(L"a", 1), BytesBstr(L"a", 1),
       "Text holds an odd number of bytes and has no UTF-8 form."},
  };
  for (const Refused& kind : kinds) {
    SCOPED_TRACE(kind.label);
    Ref<IQuorXMLFactory> factory = NewFactory();
    ASSERT_TRUE(factory);
    Ref<IQuorElement> root = NewRoot(factory.get(), L"r");
    Ref<IQuorSaver> saver = Query<IQuorSaver>(root.get(), IID_IQuorSaver);
    Ref<IQuorLoader> loader = Query<IQuorLoader>(root.get(), IID_IQuorLoader);
    Ref<IQuorElement2> element2 = Query<IQuorElement2>(root.get(), IID_IQuorElement2);
    AddAttribute(saver.get(), "k", "v");
    const BSTR refused = kind.text;
    Ref<IQuorElement> element;
    Ref<IQuorSaver> child;
    Ref<IQuorLoader> found;
    Ref<IQuorElement2> found2;
    Bstr value;
    VARIANT_BOOL has = VARIANT_TRUE;
    long position = 0;
    const std::pair<const char*, std::function<HRESULT()>> calls[] = {
        {"CreateRootElement", [&] { return factory->CreateRootElement(refused, element.Out()); }},
        {"RestoreElement", [&] { return factory->RestoreElement(kind.xml, element.Out()); }},
        {"LoadElement", [&] { return NewUnnamedElement()->LoadElement(kind.xml, &position); }},
        {"AddElement", [&] { return saver->AddElement(refused, child.Out()); }},
        {"AddAttribute name", [&] { return saver->AddAttribute(refused, B("v")); }},
        {"AddAttribute value", [&] { return saver->AddAttribute(B("n"), refused); }},
        {"AddAttribute value of an existing name", [&] { return saver->AddAttribute(B("k"), refused); }},
        {"GetAttribute", [&] { return loader->GetAttribute(refused, value.Out()); }},
        {"GetElement", [&] { return loader->GetElement(refused, found.Out()); }},
        {"IQuorElement2::GetElement", [&] { return element2->GetElement(refused, found2.Out()); }},
        {"HasAttribute", [&] { return element2->HasAttribute(refused, &has); }},
        {"HasElement", [&] { return element2->HasElement(refused, &has); }},
    };
    for (const auto& [label, call] : calls) {
      SCOPED_TRACE(label);
      const Outcome outcome = Attempt(call);
      EXPECT_TRUE(FailedWith(outcome, E_INVALIDARG, kind.message));
    }
    EXPECT_FALSE(element);
    EXPECT_EQ(0, position);
    EXPECT_EQ(VARIANT_TRUE, has);
    EXPECT_EQ("<r k=\"v\"/>", PersistOf(root.get()));
  }
}

// The text tests/data/utf8_values.qxml is what the class library writes on
// Linux (its own test says so); read through COM it gives the same
// characters and writes the same bytes.
TEST_F(Text, ATextWrittenByTheClassLibraryReadsTheSame) {
  // Wine sees the Unix file system as drive Z:.
  std::string path = std::string("Z:") + QUORXML_SOURCE_DIR + "/tests/data/utf8_values.qxml";
  for (char& c : path) c = c == '/' ? '\\' : c;
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << "cannot open " << path;
  const std::string fixture((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<IQuorElement> root = Restore(factory.get(), fixture);
  ASSERT_TRUE(root);
  Ref<IQuorLoader> loader = Query<IQuorLoader>(root.get(), IID_IQuorLoader);
  const std::pair<const wchar_t*, const wchar_t*> attributes[] = {
      {L"author", L"\x0410\x043D\x043D\x0430"},
      {L"greeting", L"\x4F60\x597D"},
      {L"mood", L"\xD83D\xDE00 ok"},
      {L"title", L"\x0416 \x4E2D"},
      {L"\x540D", L"\x503C"},
  };
  for (const auto& [name, expected] : attributes) {
    Bstr value;
    ASSERT_HR(S_OK, loader->GetAttribute(Bstr(name), value.Out()));
    EXPECT_EQ(std::wstring(expected), value.Wide());
  }
  Ref<IQuorLoader> section;
  ASSERT_HR(S_OK, loader->GetElement(Bstr(L"\x0420\x0430\x0437\x0434\x0435\x043B"), section.Out()));
  EXPECT_EQ("1", AttributeOf(section.get(), "n"));
  Ref<IQuorLoader> chinese;
  ASSERT_HR(S_OK, loader->GetElement(Bstr(L"\x4E2D\x6587"), chinese.Out()));
  EXPECT_EQ(fixture, PersistOf(root.get()));
}

}  // namespace
}  // namespace quorxml::comtest
