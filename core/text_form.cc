#include "core/text_form.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

namespace quorxml::core {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// The floating-point text every platform reads alike: an optional '-', then
// digits with an optional point (at least one digit on either side of it)
// and an optional exponent, or one of inf, infinity, nan in any case. What
// the standard readers would take beyond that (a '+' sign, hexadecimal,
// nan(...)) is not a value of the text form.
bool IsFloatingText(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && text[i] == '-') ++i;
  const std::string_view rest = text.substr(i);
  if (EqualsIgnoringCase(rest, "inf") || EqualsIgnoringCase(rest, "infinity") || EqualsIgnoringCase(rest, "nan")) {
    return true;
  }
  std::size_t digits = 0;
  while (i < n && IsDigit(text[i])) ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < n && IsDigit(text[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == n;
}

template <class Float>
char* ShortestTo(char* at, Float value) {
  // NaN is written with its sign and without its payload, which no reader
  // keeps alike.
  if (std::isnan(value)) {
    if (std::signbit(value)) *at++ = '-';
    std::memcpy(at, "nan", 3);
    return at + 3;
  }
  return std::to_chars(at, at + kNumberRoom, value).ptr;
}

template <class Float>
std::string Shortest(Float value) {
  char buffer[kNumberRoom];
  return std::string(buffer, ShortestTo(buffer, value));
}

template <class Integer>
char* DecimalTo(char* at, Integer value) {
  return std::to_chars(at, at + kNumberRoom, value).ptr;
}

template <class Integer>
std::string Decimal(Integer value) {
  char buffer[kNumberRoom];
  return std::string(buffer, DecimalTo(buffer, value));
}

// A NaN takes the sign its text gives it, whatever the platform's reader
// makes of "-nan"; every other value is as read.
template <class Float>
Float WithSignOfText(std::string_view text, Float read) {
  if (!std::isnan(read)) return read;
  return std::copysign(read, !text.empty() && text[0] == '-' ? Float(-1) : Float(1));
}

template <class Float>
bool FromChars(std::string_view text, Float& value) {
  if (!IsFloatingText(text)) return false;
  Float read{};
  const char* end = text.data() + text.size();
  const std::from_chars_result result = std::from_chars(text.data(), end, read);
  // Out of range: an overflow, or a value that is not zero and would read
  // as zero.
  if (result.ec != std::errc() || result.ptr != end) return false;
  value = WithSignOfText(text, read);
  return true;
}

// long double: std::from_chars does not read it at full precision on every
// platform (MinGW's reads it as a double), so it goes through the C
// library's strtold, which reads the decimal point of the C locale in force:
// the text's point is given to it as that.
bool LongDoubleFromText(std::string_view text, long double& value) {
  if (!IsFloatingText(text)) return false;
  std::string local(text);
  const std::lconv* conventions = std::localeconv();
  const char* point = conventions != nullptr && conventions->decimal_point != nullptr &&
                              conventions->decimal_point[0] != '\0'
                          ? conventions->decimal_point
                          : ".";
  const std::size_t at = local.find('.');
  if (at != std::string::npos) local.replace(at, 1, point);
  char* end = nullptr;
  errno = 0;
  const long double read = std::strtold(local.c_str(), &end);
  if (end != local.c_str() + local.size()) return false;
  // strtold also reports a result below the normal range; only an overflow
  // (a finite text read as infinite) and a value read as zero are outside the
  // type's range.
  if (errno == ERANGE && (std::isinf(read) || read == 0)) return false;
  value = WithSignOfText(text, read);
  return true;
}

template <class Integer>
bool DigitsOf(std::string_view digits, Integer& value) {
  if (digits.empty() || !IsDigit(digits[0])) return false;
  Integer read{};
  const char* end = digits.data() + digits.size();
  const std::from_chars_result result = std::from_chars(digits.data(), end, read);
  if (result.ec != std::errc() || result.ptr != end) return false;
  value = read;
  return true;
}

}  // namespace

std::string FormatBool(bool value) { return value ? "true" : "false"; }

bool ParseBool(std::string_view text, bool& value) {
  if (text == "true" || text == "1") {
    value = true;
    return true;
  }
  if (text == "false" || text == "0") {
    value = false;
    return true;
  }
  return false;
}

std::string FormatInteger(long long value) { return Decimal(value); }
std::string FormatInteger(unsigned long long value) { return Decimal(value); }
char* FormatIntegerTo(char* at, long long value) { return DecimalTo(at, value); }
char* FormatIntegerTo(char* at, unsigned long long value) { return DecimalTo(at, value); }

bool ParseSigned(std::string_view text, long long low, long long high, long long& value) {
  long long read = 0;
  if (!text.empty() && text[0] == '-') {
    // Digits after the sign only; from_chars takes the sign itself.
    if (text.size() < 2 || !IsDigit(text[1])) return false;
    const char* end = text.data() + text.size();
    const std::from_chars_result result = std::from_chars(text.data(), end, read);
    if (result.ec != std::errc() || result.ptr != end) return false;
  } else if (!DigitsOf(text, read)) {
    return false;
  }
  if (read < low || read > high) return false;
  value = read;
  return true;
}

bool ParseUnsigned(std::string_view text, unsigned long long high, unsigned long long& value) {
  unsigned long long read = 0;
  if (!text.empty() && text[0] == '-') {
    // -0 is zero; any other negative number is below the range.
    if (!DigitsOf(text.substr(1), read) || read != 0) return false;
  } else if (!DigitsOf(text, read)) {
    return false;
  }
  if (read > high) return false;
  value = read;
  return true;
}

std::string FormatFloating(float value) { return Shortest(value); }
std::string FormatFloating(double value) { return Shortest(value); }
std::string FormatFloating(long double value) { return Shortest(value); }
char* FormatFloatingTo(char* at, float value) { return ShortestTo(at, value); }
char* FormatFloatingTo(char* at, double value) { return ShortestTo(at, value); }

bool ParseFloating(std::string_view text, float& value) { return FromChars(text, value); }
bool ParseFloating(std::string_view text, double& value) { return FromChars(text, value); }

bool ParseFloating(std::string_view text, long double& value) {
  if constexpr (std::numeric_limits<long double>::digits == std::numeric_limits<double>::digits) {
    double read = 0;
    if (!FromChars(text, read)) return false;
    value = read;
    return true;
  } else {
    return LongDoubleFromText(text, value);
  }
}

std::string ValueRefusal(const std::string* attribute, std::string_view value, std::string_view type) {
  // A value of any length may come here; the message shows enough of it to
  // recognise, cut where no UTF-8 sequence is split.
  constexpr std::size_t kShown = 64;
  std::string shown;
  if (value.size() <= kShown) {
    shown.assign(value);
  } else {
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    shown.assign(value.substr(0, cut)).append("...");
  }
  std::string message;
  if (attribute != nullptr) {
    message.append("Attribute ").append(*attribute).append(" value \"");
  } else {
    message.append("Value \"");
  }
  message.append(shown).append("\" does not read as ").append(type).append(".");
  return message;
}

}  // namespace quorxml::core
