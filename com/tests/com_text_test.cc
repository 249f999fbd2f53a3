// Text crossing the interfaces: BSTRs become the core's narrow text in the
// ANSI code page, where a character the code page cannot hold becomes '?',
// and positions count in that narrow text. The expectations follow the code
// page of the Wine prefix (or Windows) the test runs under.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "com_test_support.h"

namespace quorxml::comtest {
namespace {

using Text = ComTest;

// The ANSI code page's form of `wide`, and whether it lost a character.
struct Narrow {
  std::string bytes;
  bool lossy = false;
};

Narrow InAnsiCodePage(const std::wstring& wide) {
  Narrow narrow;
  const int count =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  narrow.bytes.assign(static_cast<std::size_t>(count), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &narrow.bytes[0], count, nullptr,
                      nullptr);
  BOOL usedDefault = FALSE;
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                      &usedDefault);
  narrow.lossy = usedDefault != FALSE;
  return narrow;
}

// The narrow bytes as the wide text they convert back to.
std::wstring BackFromAnsiCodePage(const std::string& bytes) {
  if (bytes.empty()) return std::wstring();
  const int count = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), &wide[0], count);
  return wide;
}

// A character that the ANSI code page cannot hold, if there is one.
std::optional<std::wstring> Unrepresentable() {
  for (const wchar_t* candidate : {L"\u4E2D", L"\u0E01", L"\u05D0", L"\u2603", L"\uAC00"}) {
    if (InAnsiCodePage(candidate).lossy) return std::wstring(candidate);
  }
  return std::nullopt;
}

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

TEST_F(Text, RootKeepsTheCallersBstrWhileChildrenAreNamedFromTheNarrowForm) {
  const std::optional<std::wstring> lost = Unrepresentable();
  if (!lost) GTEST_SKIP() << "the ANSI code page " << GetACP() << " holds every candidate character";
  const Narrow narrow = InAnsiCodePage(*lost);
  ASSERT_EQ("?", narrow.bytes);

  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<IQuorElement> root = NewRoot(factory.get(), *lost);
  Bstr name;
  ASSERT_HR(S_OK, root->GetName(name.Out()));
  EXPECT_EQ(*lost, name.Wide()) << "the root's name is the caller's BSTR exactly";
  EXPECT_EQ("<?/>", PersistOf(root.get()));

  Ref<IQuorSaver> saver = Query<IQuorSaver>(root.get(), IID_IQuorSaver);
  Ref<IQuorSaver> child;
  ASSERT_HR(S_OK, saver->AddElement(Bstr(*lost), child.Out()));
  EXPECT_EQ(L"?", WideNameOf(Query<IQuorElement>(child.get(), IID_IQuorElement).get()));

  // Both names have the one narrow form, so both find the child.
  Ref<IQuorLoader> loader = Query<IQuorLoader>(root.get(), IID_IQuorLoader);
  Ref<IQuorLoader> byWide;
  Ref<IQuorLoader> byNarrow;
  ASSERT_HR(S_OK, loader->GetElement(Bstr(*lost), byWide.Out()));
  ASSERT_HR(S_OK, loader->GetElement(B("?"), byNarrow.Out()));
  EXPECT_EQ(Identity(child.get()).get(), Identity(byWide.get()).get());
  EXPECT_EQ(Identity(child.get()).get(), Identity(byNarrow.get()).get());
  // And both are the same name when added again.
  Ref<IQuorSaver> again;
  const Outcome duplicate = Attempt([&] { return saver->AddElement(B("?"), again.Out()); });
  EXPECT_TRUE(FailedWith(duplicate, E_UNEXPECTED, "Element name ? is not unique."));
  // A missing name is reported in its narrow form.
  Ref<IQuorLoader> none;
  const Outcome notFound = Attempt([&] { return loader->GetElement(Bstr(L"x" + *lost), none.Out()); });
  EXPECT_TRUE(FailedWith(notFound, E_UNEXPECTED, "Unable to find element x?."));

  // Values are narrow text too.
  ASSERT_HR(S_OK, saver->AddAttribute(B("k"), Bstr(*lost)));
  Bstr value;
  ASSERT_HR(S_OK, loader->GetAttribute(B("k"), value.Out()));
  EXPECT_EQ(L"?", value.Wide());
  EXPECT_EQ("<? k=\"?\"><?/></?>", PersistOf(root.get()));
}

TEST_F(Text, CharactersTheCodePageHoldsComeBackAsTheyWere) {
  // Each is held by some code pages; the ones this code page holds come
  // back through a child's name, a value and a restored text unchanged.
  int held = 0;
  for (const wchar_t* candidate : {L"\u00E9", L"\u00FC", L"\u4E2D", L"\u0416", L"\u20AC"}) {
    const std::wstring character = candidate;
    const Narrow narrow = InAnsiCodePage(character);
    if (narrow.lossy || BackFromAnsiCodePage(narrow.bytes) != character) continue;
    ++held;
    SCOPED_TRACE(Utf8(character));
    Ref<IQuorXMLFactory> factory = NewFactory();
    ASSERT_TRUE(factory);
    Ref<IQuorElement> root = NewRoot(factory.get(), L"r");
    Ref<IQuorSaver> saver = Query<IQuorSaver>(root.get(), IID_IQuorSaver);
    Ref<IQuorSaver> child;
    ASSERT_HR(S_OK, saver->AddElement(Bstr(character), child.Out()));
    EXPECT_EQ(character, WideNameOf(Query<IQuorElement>(child.get(), IID_IQuorElement).get()));
    ASSERT_HR(S_OK, saver->AddAttribute(B("v"), Bstr(character)));
    Bstr text;
    ASSERT_HR(S_OK, root->Persist(text.Out()));
    const std::wstring expected = L"<r v=\"" + character + L"\"><" + character + L"/></r>";
    EXPECT_EQ(expected, text.Wide());
    Ref<IQuorElement> restored;
    ASSERT_HR(S_OK, factory->RestoreElement(text, restored.Out()));
    Bstr again;
    ASSERT_HR(S_OK, restored->Persist(again.Out()));
    EXPECT_EQ(expected, again.Wide());
  }
  RecordProperty("characters_held", held);
  if (held == 0) GTEST_SKIP() << "the ANSI code page " << GetACP() << " holds none of the candidates";
}

TEST_F(Text, PositionsCountTheNarrowText) {
  Ref<IQuorElement> ascii = NewUnnamedElement();
  ASSERT_TRUE(ascii);
  long position = 5;
  ASSERT_HR(S_OK, ascii->LoadElement(B("xxxxx<a/>"), &position));
  EXPECT_EQ(9, position);

  // A character before the element takes as many positions as it has bytes
  // in the narrow form: one where it is lost, one or more where it is held.
  for (const wchar_t* candidate : {L"\u4E2D", L"\u00E9", L"\u0416"}) {
    const std::wstring prefix = candidate;
    SCOPED_TRACE(Utf8(prefix));
    const long bytes = static_cast<long>(InAnsiCodePage(prefix).bytes.size());
    Ref<IQuorElement> element = NewUnnamedElement();
    ASSERT_TRUE(element);
    position = bytes;
    ASSERT_HR(S_OK, element->LoadElement(Bstr(prefix + L"<a/>"), &position));
    EXPECT_EQ(bytes + 4, position);
    EXPECT_EQ("a", NameOf(element.get()));
  }
}

TEST_F(Text, PositionsInsideADoubleByteCharacter) {
  CPINFO info = {};
  ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
  if (info.MaxCharSize < 2) GTEST_SKIP() << "the ANSI code page " << GetACP() << " is single-byte";
  // A character that this code page writes as two bytes.
  std::optional<std::wstring> wide;
  for (const wchar_t* candidate : {L"\u4E2D", L"\uAC00", L"\u3042", L"\u0416"}) {
    const Narrow narrow = InAnsiCodePage(candidate);
    if (!narrow.lossy && narrow.bytes.size() == 2 && narrow.bytes[1] != '<') {
      wide = candidate;
      break;
    }
  }
  if (!wide) GTEST_SKIP() << "no candidate is two bytes in code page " << GetACP();

  Ref<IQuorElement> element = NewUnnamedElement();
  ASSERT_TRUE(element);
  long position = 2;
  ASSERT_HR(S_OK, element->LoadElement(Bstr(*wide + L"<a/>"), &position));
  EXPECT_EQ(6, position);
  // Position 1 is the character's second byte: no element starts there.
  position = 1;
  const Outcome outcome = Attempt([&] { return element->LoadElement(Bstr(*wide + L"<a/>"), &position); });
  EXPECT_TRUE(FailedWith(outcome, E_UNEXPECTED, "XML expected character '<' at position 1."));
  EXPECT_EQ(1, position);
  // Past the end of the narrow text, though within the wide one's length
  // plus one.
  Ref<IQuorElement> other = NewUnnamedElement();
  ASSERT_TRUE(other);
  position = 0;
  ASSERT_HR(S_OK, other->LoadElement(Bstr(L"<" + *wide + L"/>"), &position));
  EXPECT_EQ(5, position);
  EXPECT_EQ(*wide, WideNameOf(other.get()));
}

}  // namespace
}  // namespace quorxml::comtest
