/*
 * Checks the text GrelFormat builds from a pattern and the values streamed into it. Each row of
 * one table holds a label, a function that does the formatting and the expected text, and a single
 * parameterised test compares the two.
 */
#include "grel/format.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

namespace {

struct FormatCase {
  const char* name;
  // A function rather than a finished string, so that the formatting runs inside the test and not
  // while the table is initialised.
  std::function<std::string()> build;
  std::string expected;
};

void PrintTo(const FormatCase& value, std::ostream* os) { *os << value.name; }

// 4294967295 would read -1 if it passed through a signed 32-bit type. In "[%1]" the 12 is kept and
// "later" is dropped.
const FormatCase kCases[] = {
    {"string", [] { return std::string(GrelFormat("Unable to find attribute %1.") << std::string("colour")); },
     "Unable to find attribute colour."},
    {"GrelBSTR", [] { return std::string(GrelFormat("Unable to find element %1.") << GrelBSTR(std::string("kids"))); },
     "Unable to find element kids."},
    {"unsigned", [] { return std::string(GrelFormat("position %1") << 4294967295u); }, "position 4294967295"},
    {"negative long", [] { return std::string(GrelFormat("position %1") << -7L); }, "position -7"},
    {"every placeholder", [] { return std::string(GrelFormat("%1 and %1") << std::string("x")); }, "x and x"},
    {"first value only", [] { return std::string(GrelFormat("[%1]") << 12 << std::string("later")); }, "[12]"},
    {"nothing inserted", [] { return std::string(GrelFormat("kept %1")); }, "kept %1"},
    {"no placeholder", [] { return std::string(GrelFormat("plain") << std::string("dropped")); }, "plain"},
    {"value not expanded", [] { return std::string(GrelFormat("v=%1;") << std::string("%1%1")); }, "v=%1%1;"},
    {"empty value", [] { return std::string(GrelFormat("<%1>") << std::string()); }, "<>"},
};

class GrelFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(GrelFormatTest, ReplacesThePlaceholder) { EXPECT_EQ(GetParam().build(), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Cases, GrelFormatTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                           std::string name;
                           // Test names may not contain spaces, so "first value only" becomes
                           // "firstvalueonly"; labels must stay distinct after this.
                           for (const char* c = info.param.name; *c; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

}  // namespace
