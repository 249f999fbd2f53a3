#ifndef QUORXML_CORE_TEXT_FORM_H_
#define QUORXML_CORE_TEXT_FORM_H_

// The text forms of typed values: how a number or a truth value is written
// into an attribute, and how an attribute's text reads back as one. Both
// bindings write and read values through these functions only, so a text
// written by one reads back the same in the other, on every platform and
// under every locale.
//
//   bool             writes true / false; reads true, false, 1, 0
//   integers         decimal, an optional '-' before the digits and nothing
//                    else around them; a value outside the type's range does
//                    not read
//   float, double,   the shortest text that reads back to the same value
//   long double      (1e-07, 0.1, 0.30000000000000004, -0, inf, -inf, nan,
//                    -nan: a NaN keeps its sign, not its payload);
//                    reading takes an optional '-', digits with an optional
//                    point and exponent, or inf, infinity, nan in any case. A
//                    value that overflows, or that is not zero and would read
//                    as zero, does not read.
//
// Reading consumes the whole text and never looks at the locale. A parser
// returns false, leaving `value` as it was, for a text that is not of its
// type.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorxml::core {

std::string FormatBool(bool value);
bool ParseBool(std::string_view text, bool& value);

std::string FormatInteger(long long value);
std::string FormatInteger(unsigned long long value);
// Every integer type reads through one of these two, with its own limits.
bool ParseSigned(std::string_view text, long long low, long long high, long long& value);
bool ParseUnsigned(std::string_view text, unsigned long long high, unsigned long long& value);

// The same texts written at `at`, which has room for kNumberRoom bytes;
// each returns the end of what it wrote. No number's text holds a reserved
// character.
inline constexpr std::size_t kNumberRoom = 64;
char* FormatIntegerTo(char* at, long long value);
char* FormatIntegerTo(char* at, unsigned long long value);
char* FormatFloatingTo(char* at, float value);
char* FormatFloatingTo(char* at, double value);

std::string FormatFloating(float value);
std::string FormatFloating(double value);
std::string FormatFloating(long double value);
bool ParseFloating(std::string_view text, float& value);
bool ParseFloating(std::string_view text, double& value);
bool ParseFloating(std::string_view text, long double& value);

// The message for an attribute whose text does not read as `type`, or, with
// no attribute name, for a text given to be read. A long value is shown by
// its beginning.
std::string ValueRefusal(const std::string* attribute, std::string_view value, std::string_view type);

}  // namespace quorxml::core

#endif  // QUORXML_CORE_TEXT_FORM_H_
