// Typed values and editing: the text forms, reading and writing them on
// elements, and replacing and removing what a restored tree holds.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "quorxml/quorxml.h"
#include "test_support.h"

namespace {

using namespace quorxml_test;

// Gives the stored bits of a float or double as fixed-width hexadecimal, so two values can be
// compared exactly as text, NaNs and signed zeros included. The double 1.0 gives 3ff0000000000000,
// sixteen digits; a float gives eight.
template <class T>
std::string Bits(T value) {
  // Only 4-byte and 8-byte types have an unsigned integer of their own size here. A wider long
  // double, as on x86 Linux, stops the build rather than being cut short.
  static_assert(sizeof(T) == 8 || sizeof(T) == 4);
  std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t> bits = 0;
  std::memcpy(&bits, &value, sizeof value);
  char text[24];
  // The width comes from the argument list, two digits per byte, and is filled with zeros: 0.0
  // gives sixteen zeros, not one. Sixteen digits and the terminator fit the 24 bytes of the
  // buffer.
  std::snprintf(text, sizeof text, "%0*llx", static_cast<int>(2 * sizeof(T)), static_cast<unsigned long long>(bits));
  return text;
}

// The same value, -0 told from 0; every NaN is the same value.
template <class T>
bool Same(T a, T b) {
  // A NaN is unequal even to itself, so this has to come before the comparison below. The sign of
  // a NaN is not compared here; the tests that care about it use signbit.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  // The == operator holds 0 and -0 equal, so the sign is checked separately. Without it a writer
  // that dropped the minus of -0 would pass.
  return a == b && std::signbit(a) == std::signbit(b);
}

template <class T>
std::vector<T> Specials() {
  using L = std::numeric_limits<T>;
  // L::min() is the smallest positive normal number, not the most negative value, which is
  // L::lowest(). The last item is the largest subnormal, one step below the normal range; 0.1 and
  // 1/3 have no exact binary form, so their texts need the full precision.
  return {T(0),          -T(0),        T(1),           -T(1),          L::min(),      -L::min(),
          L::max(),      L::lowest(),  L::denorm_min(), -L::denorm_min(), L::epsilon(), L::infinity(),
          -L::infinity(), L::quiet_NaN(), T(0.1),       T(1) / T(3),    T(1e-7),       L::min() - L::denorm_min()};
}

// Doubles and floats drawn over the whole range: random bit patterns, which
// spread evenly over the exponents, subnormals and NaNs included.
template <class T>
std::vector<T> RandomValues(std::size_t count, std::uint64_t seed) {
  // The C++ standard fixes the output of this engine for a given seed, so the bit patterns drawn
  // are the same on every platform. DoublesText relies on that for its stored file.
  std::mt19937_64 random(seed);
  // The special values come first and count towards `count`: a request for 2000 gives the 18
  // specials and 1982 random ones.
  std::vector<T> values = Specials<T>();
  while (values.size() < count) {
    const std::uint64_t bits = random();
    T value;
    if constexpr (sizeof(T) == 8) {
      std::memcpy(&value, &bits, sizeof value);
    } else {
      // A float needs 32 bits of the 64 drawn. The shift drops the lowest 17 and the cast keeps
      // the next 32.
      const std::uint32_t narrow = static_cast<std::uint32_t>(bits >> 17);
      std::memcpy(&value, &narrow, sizeof value);
    }
    values.push_back(value);
  }
  return values;
}

// long double has no bit pattern every platform shares: random significands
// at random binary exponents over its whole range, down to its subnormals.
std::vector<long double> RandomLongDoubles(std::size_t count) {
  using L = std::numeric_limits<long double>;
  std::mt19937_64 random(7);
  // The significand drawn below is an integer of up to 64 bits, so the largest exponent stays 64
  // under max_exponent to keep the product in range. The lower end goes `digits` below
  // min_exponent, where small draws come out subnormal.
  std::uniform_int_distribution<int> exponent(L::min_exponent - L::digits, L::max_exponent - 64);
  std::vector<long double> values = Specials<long double>();
  while (values.size() < count) {
    long double value = std::ldexp(static_cast<long double>(random()), exponent(random));
    // The draws are unsigned, so the sign needs a draw of its own.
    if (random() & 1) value = -value;
    values.push_back(value);
  }
  return values;
}

// Checks each value on two paths: straight through Format and Parse, and then through Put, the
// written text, a restored tree and Get. A value that passes the first and fails the second was
// damaged by the tree or its text, not by the conversion.
template <class T>
void ExpectRoundTrips(const std::vector<T>& values) {
  Root root = CreateRoot("r");
  for (std::size_t i = 0; i < values.size(); ++i) {
    const T value = values[i];
    // Each value needs a name of its own, since Put refuses a name that the element already has.
    const std::string name = "v" + std::to_string(i);
    quorxml::Put(root.get(), name, value);
    // An ASSERT leaves this helper at the first bad value, so one broken conversion does not
    // report thousands of lines. The calling test still goes on to its next type.
    ASSERT_TRUE(Same(value, quorxml::Parse<T>(quorxml::Format(value)))) << quorxml::Format(value);
  }
  // Through the written text and a new tree.
  Root back = RestoreRoot(Text(root));
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Values are looked up by name because the tree orders attributes by name, not by insertion:
    // v10 is written before v2.
    const T read = quorxml::Get<T>(AsLoader(back.get()), "v" + std::to_string(i));
    ASSERT_TRUE(Same(values[i], read)) << i << ": " << quorxml::Format(values[i]);
  }
}

TEST(Values, FloatingPointRoundTripsOverTheWholeRange) {
  ExpectRoundTrips(RandomValues<double>(20000, 1));
  ExpectRoundTrips(RandomValues<float>(20000, 2));
  ExpectRoundTrips(RandomLongDoubles(5000));
}

TEST(Values, TextFormsAreExact) {
  // Floating-point values are written with the fewest digits that read back to the same value in
  // their own type. That is why 0.1f gives 0.1, while 0.1 + 0.2, a different double from 0.3,
  // needs seventeen digits. The row with quotes and angle brackets shows that Format escapes
  // nothing; that happens when the tree is written.
  const std::pair<std::string, std::string> cases[] = {
      {quorxml::Format(1e-7), "1e-07"},
      {quorxml::Format(1.0 / 3), "0.3333333333333333"},
      {quorxml::Format(0.1), "0.1"},
      {quorxml::Format(0.1 + 0.2), "0.30000000000000004"},
      {quorxml::Format(0.1f), "0.1"},
      {quorxml::Format(100.0), "100"},
      {quorxml::Format(1e300), "1e+300"},
      {quorxml::Format(-0.0), "-0"},
      {quorxml::Format(std::numeric_limits<double>::infinity()), "inf"},
      {quorxml::Format(-std::numeric_limits<double>::infinity()), "-inf"},
      {quorxml::Format(std::numeric_limits<double>::quiet_NaN()), "nan"},
      {quorxml::Format(-std::numeric_limits<double>::quiet_NaN()), "-nan"},
      {quorxml::Format(std::numeric_limits<float>::quiet_NaN()), "nan"},
      {quorxml::Format(-std::numeric_limits<float>::quiet_NaN()), "-nan"},
      {quorxml::Format(-std::numeric_limits<long double>::quiet_NaN()), "-nan"},
      {quorxml::Format(std::numeric_limits<double>::denorm_min()), "5e-324"},
      {quorxml::Format(true), "true"},
      {quorxml::Format(false), "false"},
      {quorxml::Format(-42), "-42"},
      {quorxml::Format(static_cast<signed char>(-128)), "-128"},
      {quorxml::Format(static_cast<unsigned char>(255)), "255"},
      {quorxml::Format(std::numeric_limits<unsigned long long>::max()), "18446744073709551615"},
      {quorxml::Format(std::string("a \"b\" <c>")), "a \"b\" <c>"},
      {quorxml::Format("literal"), "literal"},
  };
  for (const auto& [written, expected] : cases) EXPECT_EQ(expected, written);
}

TEST(Values, ReadingTakesTheWholeTextInOneForm) {
  EXPECT_EQ(true, quorxml::Parse<bool>("1"));
  EXPECT_EQ(false, quorxml::Parse<bool>("0"));
  EXPECT_EQ(true, quorxml::Parse<bool>("true"));
  EXPECT_EQ(7, quorxml::Parse<int>("007"));
  // A minus sign is taken for an unsigned type only when the value is zero; "-1" is refused
  // further down.
  EXPECT_EQ(0u, quorxml::Parse<unsigned>("-0"));
  EXPECT_EQ(0.5, quorxml::Parse<double>(".5"));
  EXPECT_EQ(5.0, quorxml::Parse<double>("5."));
  EXPECT_EQ(1500.0, quorxml::Parse<double>("1.5E+3"));
  EXPECT_EQ(42.0, quorxml::Parse<double>("42"));
  EXPECT_TRUE(std::isinf(quorxml::Parse<double>("-Infinity")));
  EXPECT_TRUE(std::isnan(quorxml::Parse<float>("NaN")));
  // A NaN keeps the sign of its text, in every floating type.
  for (const char* text : {"nan", "NaN", "-nan", "-NAN"}) {
    // The expected sign is taken from the text itself. It is checked with signbit because no
    // comparison with a NaN would tell the two signs apart.
    const bool negative = text[0] == '-';
    SCOPED_TRACE(text);
    EXPECT_TRUE(std::isnan(quorxml::Parse<float>(text)));
    EXPECT_EQ(negative, std::signbit(quorxml::Parse<float>(text)));
    EXPECT_EQ(negative, std::signbit(quorxml::Parse<double>(text)));
    EXPECT_EQ(negative, std::signbit(quorxml::Parse<long double>(text)));
    EXPECT_EQ(negative ? "-nan" : "nan", quorxml::Format(quorxml::Parse<double>(text)));
  }
  // The smallest subnormal double is about 4.94e-324, so this text rounds to it. Format writes the
  // same value as 5e-324; both texts name one double.
  EXPECT_EQ(std::numeric_limits<double>::denorm_min(), quorxml::Parse<double>("4.9e-324"));

  struct Refused {
    std::string text;
    std::string outcome;
  };
  // These helpers turn a refusal into its message, so the loops below check both that a text is
  // refused and that the message names the right type. A text wrongly accepted shows up as "no
  // exception".
  auto asInt = [](const std::string& text) { return Outcome([&] { quorxml::Parse<int>(text); }); };
  auto asDouble = [](const std::string& text) { return Outcome([&] { quorxml::Parse<double>(text); }); };
  auto asBool = [](const std::string& text) { return Outcome([&] { quorxml::Parse<bool>(text); }); };
  auto asUnsigned = [](const std::string& text) { return Outcome([&] { quorxml::Parse<unsigned>(text); }); };
  // Besides stray characters, the list holds numbers that other readers would take: a leading
  // plus, a hexadecimal prefix, and 1e3, which is whole but not in integer form. The last three
  // lie outside int.
  for (const std::string text : {"", " 1", "1 ", "+1", "0x10", "1.5", "1e3", "--1", "-", "1,000", "\xD9\xA1", "one",
                                 "2147483648", "-2147483649", "99999999999999999999999"}) {
    EXPECT_EQ("Value \"" + text + "\" does not read as int.", asInt(text)) << text;
  }
  for (const std::string text : {"-1", "4294967296", "+0", "- 0"}) {
    EXPECT_EQ("Value \"" + text + "\" does not read as unsigned int.", asUnsigned(text)) << text;
  }
  // Texts beyond the range are refused, not rounded: 1e400 does not become infinity, and 1e-400
  // does not become zero.
  for (const std::string text : {"", " 1", "1 ", "+1", "0x10", "1,5", "1e", "e5", ".", "-.", "1e+", "nan(1)", "infin",
                                 "true", "1e400", "-1e400", "1e-400", "1.5.5", "1\n"}) {
    EXPECT_EQ("Value \"" + text + "\" does not read as double.", asDouble(text)) << text;
  }
  for (const std::string text : {"TRUE", "yes", "2", "", " true", "-0"}) {
    EXPECT_EQ("Value \"" + text + "\" does not read as bool.", asBool(text)) << text;
  }
  // Range is judged by the type asked for. Both texts would read as double, but the largest float
  // is about 3.4e38 and the smallest about 1.4e-45.
  EXPECT_EQ("Value \"1e39\" does not read as float.", Outcome([] { quorxml::Parse<float>("1e39"); }));
  EXPECT_EQ("Value \"1e-50\" does not read as float.", Outcome([] { quorxml::Parse<float>("1e-50"); }));
}

// Every integer width at its limits, and one past each refused.
template <class T>
void ExpectLimits(const char* name, const std::string& below, const std::string& above) {
  SCOPED_TRACE(name);
  using L = std::numeric_limits<T>;
  // The cast around the division keeps the list to one type: for types narrower than int the
  // quotient is an int, and a braced list of mixed types would not compile.
  for (T value : {L::min(), L::max(), T(0), T(L::max() / 3)}) {
    EXPECT_EQ(value, quorxml::Parse<T>(quorxml::Format(value)));
  }
  // The values outside the range are passed as text because T cannot hold them.
  for (const std::string& outside : {below, above}) {
    EXPECT_EQ("Value \"" + outside + "\" does not read as " + name + ".",
              Outcome([&] { quorxml::Parse<T>(outside); }));
  }
}

TEST(Values, IntegerLimitsOfEveryWidth) {
  ExpectLimits<signed char>("signed char", "-129", "128");
  ExpectLimits<unsigned char>("unsigned char", "-1", "256");
  ExpectLimits<short>("short", "-32769", "32768");
  ExpectLimits<unsigned short>("unsigned short", "-1", "65536");
  ExpectLimits<int>("int", "-2147483649", "2147483648");
  ExpectLimits<unsigned int>("unsigned int", "-1", "4294967296");
  // long has 8 bytes on 64-bit Linux and 4 on Windows, so its limits are picked by size and not by
  // platform name.
  if constexpr (sizeof(long) == 8) {
    ExpectLimits<long>("long", "-9223372036854775809", "9223372036854775808");
    ExpectLimits<unsigned long>("unsigned long", "-1", "18446744073709551616");
  } else {
    ExpectLimits<long>("long", "-2147483649", "2147483648");
    ExpectLimits<unsigned long>("unsigned long", "-1", "4294967296");
  }
  ExpectLimits<long long>("long long", "-9223372036854775809", "9223372036854775808");
  ExpectLimits<unsigned long long>("unsigned long long", "-1", "18446744073709551616");
  // The magnitude of this value does not fit a positive long long, so a formatter that negates
  // first and then writes the digits would overflow here.
  EXPECT_EQ("-9223372036854775808", quorxml::Format(std::numeric_limits<long long>::min()));
}

TEST(Values, GetNamesTheAttributeTheValueAndTheType) {
  // The grid size ends in a capital letter O, not a zero, so it starts like a number and fails at
  // its second character.
  Root root = RestoreRoot("<Settings gridSize=\"2O\" zoom=\"1,5\" name=\"x\"/>");
  JQuorLoader* settings = AsLoader(root.get());
  EXPECT_EQ("Attribute gridSize value \"2O\" does not read as int.",
            Outcome([&] { quorxml::Get<int>(settings, "gridSize"); }));
  // A damaged value is not replaced by the fallback.
  EXPECT_EQ("Attribute gridSize value \"2O\" does not read as int.",
            Outcome([&] { quorxml::Get(settings, "gridSize", 10); }));
  // An optional covers a missing attribute, not a damaged one: the call throws instead of giving
  // an empty optional, and the message names the inner type.
  EXPECT_EQ("Attribute zoom value \"1,5\" does not read as double.",
            Outcome([&] { quorxml::Get<std::optional<double>>(settings, "zoom"); }));
  EXPECT_EQ("Unable to find attribute missing.", Outcome([&] { quorxml::Get<int>(settings, "missing"); }));
  EXPECT_EQ("Unable to find attribute missing.", Outcome([&] { quorxml::Get<std::string>(settings, "missing"); }));

  // A long value is shown by its beginning, not cut inside a character.
  Root big = CreateRoot("r");
  // The two-byte character takes bytes 64 and 65, so a cut after 64 bytes would split it. The
  // message therefore shows only the 63 letters before it.
  const std::string value = std::string(63, 'x') + "\xC3\xA9" + std::string(1000, 'y');
  unsigned position = 0;
  big->LoadElement("<r v=\"" + value + "\"/>", &position);
  EXPECT_EQ("Attribute v value \"" + std::string(63, 'x') + "...\" does not read as long.",
            Outcome([&] { quorxml::Get<long>(AsLoader(big.get()), "v"); }));
}

// Where a refusal cuts the value it shows: 64 bytes and shorter are shown
// whole, a longer one by its first 64 bytes and "...", or fewer where the
// 65th byte continues a character.
TEST(Values, RefusalsShowAValueWholeUpTo64Bytes) {
  struct Cut {
    std::string value;
    std::string shown;
  };
  const std::string e = "\xC3\xA9";  // two bytes of UTF-8
  // The first three values have 63, 64 and 64 bytes and are shown whole; the others have 65 and
  // are cut. With 62 letters, a two-byte character and "y", the cut falls right after the
  // character, which stays. With 62 letters and a three-byte character it would fall inside, so
  // the whole character goes and 62 bytes are left.
  const Cut cuts[] = {
      {std::string(63, 'x'), std::string(63, 'x')},
      {std::string(64, 'x'), std::string(64, 'x')},
      {std::string(62, 'x') + e, std::string(62, 'x') + e},
      {std::string(65, 'x'), std::string(64, 'x') + "..."},
      {std::string(62, 'x') + e + "y", std::string(62, 'x') + e + "..."},
      {std::string(63, 'x') + e, std::string(63, 'x') + "..."},
      {std::string(61, 'x') + "\xE2\x82\xAC" + "y", std::string(61, 'x') + "\xE2\x82\xAC..."},
      {std::string(62, 'x') + "\xE2\x82\xAC", std::string(62, 'x') + "..."},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.value.size());
    Root root = CreateRoot("r");
    AsSaver(root.get())->AddAttribute("v", cut.value);
    EXPECT_EQ("Attribute v value \"" + cut.shown + "\" does not read as int.",
              Outcome([&] { quorxml::Get<int>(AsLoader(root.get()), "v"); }));
    EXPECT_EQ("Value \"" + cut.shown + "\" does not read as double.",
              Outcome([&] { quorxml::Parse<double>(cut.value); }));
  }
}

TEST(Values, FallbacksAndOptionals) {
  Root root = RestoreRoot("<r n=\"5\" s=\"\" t=\"text\"/>");
  JQuorLoader* r = AsLoader(root.get());
  EXPECT_EQ(5, quorxml::Get(r, "n", 10));
  EXPECT_EQ(10, quorxml::Get(r, "missing", 10));
  EXPECT_EQ(2.5, quorxml::Get<double>(r, "missing", 2.5));
  EXPECT_EQ("none", quorxml::Get<std::string>(r, "missing", "none"));
  // An attribute that is present but empty counts as found, so the fallback is not used.
  EXPECT_EQ("", quorxml::Get<std::string>(r, "s", "none"));
  EXPECT_EQ(std::optional<int>(5), quorxml::Get<std::optional<int>>(r, "n"));
  EXPECT_EQ(std::nullopt, quorxml::Get<std::optional<int>>(r, "missing"));
  EXPECT_EQ(std::optional<std::string>("text"), quorxml::Get<std::optional<std::string>>(r, "t"));
  EXPECT_EQ(std::optional<int>(3), quorxml::Get(r, "missing", std::optional<int>(3)));
  EXPECT_EQ(std::optional<int>(5), quorxml::Get(r, "n", std::optional<int>(3)));
  EXPECT_EQ("text", quorxml::Get<std::string>(r, "t"));
}

TEST(Values, PutAddsAsAddAttributeAndSetReplaces) {
  Root root = CreateRoot("r");
  JQuorSaver* r = AsSaver(root.get());
  quorxml::Put(r, "zoom", 1.0 / 3);
  quorxml::Put(r, "grid", 20);
  quorxml::Put(r, "on", true);
  quorxml::Put(r, "title", "Plan");
  quorxml::Put(r, "label", std::optional<std::string>());  // nothing
  // The refused Put leaves the old value in place: the text below still has 20.
  EXPECT_EQ("Attribute name grid is not unique.", Outcome([&] { quorxml::Put(r, "grid", 30); }));
  EXPECT_EQ("<r grid=\"20\" on=\"true\" title=\"Plan\" zoom=\"0.3333333333333333\"/>", Text(root));

  quorxml::Set(r, "grid", 30);
  quorxml::Set(r, "label", std::optional<std::string>("a/b"));
  // Setting an empty optional removes an attribute that exists, whereas putting one, as with label
  // above, adds nothing.
  quorxml::Set(r, "title", std::optional<std::string>());  // removes
  EXPECT_EQ("<r grid=\"30\" label=\"a\\/b\" on=\"true\" zoom=\"0.3333333333333333\"/>", Text(root));

  // The building operations' naming rules hold for new names.
  EXPECT_EQ(
      "Attribute name a=b holds an equals sign that the reader would take for the end of the name: the text would "
      "not read back.",
      Outcome([&] { quorxml::Set(r, "a=b", 1); }));
}

TEST(Values, EditingARestoredTree) {
  Root root = RestoreRoot(
      "<Settings gridSize=\"10\" theme=\"dark\"><Cache><Entry key=\"k\"/></Cache><Window height=\"600\" "
      "width=\"800\"/></Settings>");
  JQuorLoader* settings = AsLoader(root.get());
  quorxml::Set(settings, "gridSize", 20);
  quorxml::Set(settings, "zoom", 1.5);
  // The result tells whether there was anything to remove. Removing an absent name is no error, so
  // the second call gives false and does not throw.
  EXPECT_TRUE(quorxml::RemoveAttribute(settings, "theme"));
  EXPECT_FALSE(quorxml::RemoveAttribute(settings, "theme"));
  EXPECT_TRUE(quorxml::RemoveElement(settings, "Cache"));
  EXPECT_FALSE(quorxml::RemoveElement(settings, "Cache"));
  JQuorLoader* window = Child(settings, "Window");
  quorxml::Set(window, "width", 1024);
  EXPECT_TRUE(quorxml::RemoveAttribute(window, "height"));
  EXPECT_EQ("<Settings gridSize=\"20\" zoom=\"1.5\"><Window width=\"1024\"/></Settings>", Text(root));
  // A removed name may be added again.
  JQuorSaver* cache = AddChild(AsSaver(settings), "Cache");
  quorxml::Put(cache, "size", 0);
  // Cache was added last but stands before Window, because children are written in the order of
  // their names.
  EXPECT_EQ("<Settings gridSize=\"20\" zoom=\"1.5\"><Cache size=\"0\"/><Window width=\"1024\"/></Settings>",
            Text(root));
  // The pointer to Window was taken before its sibling Cache was added again, and it still reaches
  // the same element.
  EXPECT_EQ(1024, quorxml::Get<int>(window, "width"));
}

TEST(Values, EveryRoleOfALibraryElementAndNothingElse) {
  CQuorElement element;
  element.Init("e");
  quorxml::Set(&element, "a", 1);                            // CQuorElement
  quorxml::Set(static_cast<JQuorElement*>(&element), "b", 2);  // each role
  quorxml::Set(static_cast<JQuorLoader*>(&element), "c", 3);
  quorxml::Set(static_cast<JQuorSaver*>(&element), "d", 4);
  EXPECT_EQ("<e a=\"1\" b=\"2\" c=\"3\" d=\"4\"/>", Text(&element));

  JQuorLoader* none = nullptr;
  EXPECT_EQ(kNullSignal, Outcome([&] { quorxml::Get<int>(none, "a"); }));
  EXPECT_EQ(kNullSignal, Outcome([&] { quorxml::RemoveElement(none, "a"); }));

  // This loader would answer any GetAttribute with "1", which reads as int. The refusal below
  // therefore comes from the kind of object, not from a failed read.
  struct Foreign : JQuorLoader {
    void GetAttribute(std::string, std::string* value) override { *value = "1"; }
    void GetElement(std::string, JQuorLoader**) override {}
  } foreign;
  EXPECT_EQ("Cannot read or change the values of an element that the class library did not create.",
            Outcome([&] { quorxml::Get<int>(&foreign, "a"); }));
}

TEST(Values, RemovingADeepSubtreeDoesNotRecurse) {
  Root root = CreateRoot("r");
  JQuorSaver* at = AsSaver(root.get());
  JQuorSaver* top = AddChild(at, "c");
  at = top;
  // The chain is so deep that a removal with one stack frame per level would be likely to overflow
  // the stack and crash the test program.
  for (int i = 0; i < 200000; ++i) at = AddChild(at, "c");
  EXPECT_TRUE(quorxml::RemoveElement(root.get(), "c"));
  EXPECT_EQ("<r/>", Text(root));
}

// A type of the client's own, through the customisation point.
struct Point {
  int x = 0, y = 0;
};

}  // namespace

// A specialization of a library template cannot be declared inside the unnamed namespace, so that
// namespace is closed before this and opened again after it. It must also stand before the first
// use of Point with Put or Get.
template <>
struct quorxml::TextForm<Point> {
  // This name ends the refusal message: "does not read as Point."
  static constexpr const char* kName = "Point";
  static std::string Format(const Point& p) { return quorxml::Format(p.x) + " " + quorxml::Format(p.y); }
  static bool Parse(std::string_view text, Point& p) {
    const std::size_t space = text.find(' ');
    // The library turns this standard exception into its own message about the whole value. The
    // Parse calls below throw a QuorResult instead, which reaches the caller unchanged and names
    // only the part that failed.
    if (space == std::string_view::npos) throw std::invalid_argument("no space");
    p.x = quorxml::Parse<int>(std::string(text.substr(0, space)));
    p.y = quorxml::Parse<int>(std::string(text.substr(space + 1)));
    return true;
  }
};

namespace {

TEST(Values, ClientTypesThroughTextForm) {
  Root root = CreateRoot("r");
  quorxml::Put(root.get(), "at", Point{3, -4});
  // The damaged values are put as plain strings, since Format for a Point could not produce them.
  // "34" has no space to split at; "3 x" splits, reads 3 and then fails on "x".
  quorxml::Put(root.get(), "bad", std::string("34"));
  quorxml::Put(root.get(), "worse", std::string("3 x"));
  EXPECT_EQ("<r at=\"3 -4\" bad=\"34\" worse=\"3 x\"/>", Text(root));
  const Point p = quorxml::Get<Point>(root.get(), "at");
  EXPECT_EQ(3, p.x);
  EXPECT_EQ(-4, p.y);
  // A standard exception from Parse is a text that does not read; a
  // QuorResult goes through as it is.
  EXPECT_EQ("Attribute bad value \"34\" does not read as Point.", Outcome([&] { quorxml::Get<Point>(root.get(), "bad"); }));
  EXPECT_EQ("Value \"x\" does not read as int.", Outcome([&] { quorxml::Get<Point>(root.get(), "worse"); }));
}

// A comma-decimal locale for the C library and for C++ streams changes
// nothing: the text forms never look at the locale.
TEST(Values, TextFormsIgnoreTheLocale) {
  const char* german = nullptr;
  // Systems spell the same locale differently. A name that is not installed gives null and leaves
  // the current locale as it was, so the loop can just try the next.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "German_Germany.1252", "German"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
      german = name;
      break;
    }
  }
  if (german == nullptr) GTEST_SKIP() << "no German locale on this machine";
  // Makes sure that the comma is really in force; with a decimal point the checks below would
  // prove nothing.
  ASSERT_STREQ(",", std::localeconv()->decimal_point);
  Root root = CreateRoot("r");
  quorxml::Put(root.get(), "x", 0.1);
  quorxml::Put(root.get(), "l", 0.1L);
  quorxml::Put(root.get(), "f", 2.5f);
  // All results are collected while the German locale is set and compared only after the return to
  // "C", so that a failing comparison cannot leave the locale changed for later tests.
  const std::string text = Text(root);
  const double x = quorxml::Get<double>(root.get(), "x");
  const long double l = quorxml::Parse<long double>("0.5");
  const std::string refused = Outcome([] { quorxml::Parse<long double>("0,5"); });
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ("<r f=\"2.5\" l=\"0.1\" x=\"0.1\"/>", text) << german;
  EXPECT_EQ(0.1, x);
  EXPECT_EQ(0.5L, l);
  EXPECT_EQ("Value \"0,5\" does not read as long double.", refused);
}

// A text of doubles as the class library writes them, kept in the source
// tree: the COM server's GetNumber reads it back under Wine (com_values_test)
// to the same bits. Each item holds the value and its bits.
std::string DoublesText() {
  // The stored file depends on this count, this seed and the list in Specials. A change to any of
  // them means that the file has to be written anew.
  std::vector<double> values = RandomValues<double>(2000, 18);
  // A signaling NaN comes out of an x87 register quiet (32-bit x86 passes
  // doubles through one), so the stored bits would depend on the build: the
  // text holds the quiet form of each NaN, which every build keeps.
  for (double& value : values) {
    if (!std::isnan(value)) continue;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // Bit 51 is the top bit of a double's significand, the one that marks a NaN as quiet. The
    // pattern 7ff0000000000001 becomes 7ff8000000000001; a NaN that is already quiet does not
    // change.
    bits |= std::uint64_t{1} << 51;
    std::memcpy(&value, &bits, sizeof bits);
  }
  Root root = CreateRoot("doubles");
  quorxml::Put(root.get(), "count", values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::string name = std::to_string(i);
    // Padding to four digits makes the order of names the order of numbers: 7 becomes 0007 and
    // comes before 0010. The subtraction is unsigned and would wrap round for a five-digit index,
    // so the list must not grow past 10000 values.
    name.insert(0, 4 - name.size(), '0');
    JQuorSaver* item = AddChild(AsSaver(root.get()), name);
    quorxml::Put(item, "v", values[i]);
    quorxml::Put(item, "bits", Bits(values[i]));
  }
  return Text(root) + "\n";
}

TEST(Values, TheStoredTextOfDoublesIsWhatTheWriterWrites) {
  const char* source = std::getenv("QUORXML_SOURCE_DIR");
  ASSERT_NE(nullptr, source);
#if defined(_WIN32)
  const std::string path = std::string("Z:") + source + "/tests/data/doubles.qxml";  // Wine's drive for /
#else
  const std::string path = std::string(source) + "/tests/data/doubles.qxml";
#endif
  const std::string expected = DoublesText();
  // With this variable set, the file is written first and then read back below, which renews the
  // stored data. Without it the test only compares.
  if (std::getenv("QUORXML_WRITE_TEST_DATA") != nullptr) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the file is opened for reading. Binary mode keeps the line end a single byte on Windows too.
    std::ofstream(path, std::ios::binary) << expected;
  }
  // A missing file is not reported on its own: nothing is read, and the comparison fails against
  // an empty string.
  std::ifstream file(path, std::ios::binary);
  std::stringstream stored;
  stored << file.rdbuf();
  EXPECT_EQ(expected, stored.str());
}

}  // namespace
