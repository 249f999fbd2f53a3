/*
 * Turns the value a script passes for an attribute into the text that gets stored. VariantText
 * first follows references to the real value, then picks a formatter by type: integers,
 * floating-point numbers and truth values go to the core formatters, while currency and decimal
 * values are split into 32-bit words for ScaledDecimal. Whatever has no case ends in Refuse, which
 * raises a failure naming the type and the attribute. Nothing is kept between calls.
 */
#include "com/variant_text.h"

#include <cstdint>
#include <string>

#include "com/element_access.h"
#include "core/text_form.h"
#include "grel/bstr.h"

namespace {

namespace core = quorxml::core;

// The text is the bare placeholder because Refuse builds the whole sentence itself and passes it
// in as the value.
constexpr core::Failure kNoTextForm{core::Status::kInvalidArg, "%1"};

// An unsigned integer of up to 96 bits (three 32-bit words, high first) and
// a count of decimal places as text: the digits, with a point before the
// last `scale` of them.
std::string ScaledDecimal(bool negative, std::uint32_t high, std::uint32_t mid, std::uint32_t low, unsigned scale) {
  std::uint32_t words[3] = {high, mid, low};
  std::string digits;
  auto zero = [&] { return words[0] == 0 && words[1] == 0 && words[2] == 0; };
  while (!zero()) {
    std::uint64_t remainder = 0;
    // Long division by ten, high word first, carrying each remainder into the next word. The
    // remainder stays below 10, so each quotient fits in 32 bits. With mid 1 and low 0
    // (4294967296), the low word becomes 429496729 and the digit 6 comes out.
    for (std::uint32_t& word : words) {
      const std::uint64_t part = (remainder << 32) | word;
      word = static_cast<std::uint32_t>(part / 10);
      remainder = part % 10;
    }
    digits.insert(digits.begin(), static_cast<char>('0' + remainder));
  }
  // Leaves at least one digit before the point. With scale 4, the digit 5 becomes 00005 and ends
  // as 0.0005; zero, which produced no digits above, becomes 00000 and ends as 0.
  if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
  std::string whole = digits.substr(0, digits.size() - scale);
  std::string fraction = digits.substr(digits.size() - scale);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string text = whole;
  if (!fraction.empty()) text.append(".").append(fraction);
  // A DECIMAL can carry a sign on zero; it is written as plain 0.
  if (negative && text != "0") text.insert(0, "-");
  return text;
}

std::string CurrencyText(const CY& value) {
  const std::int64_t units = value.int64;
  const bool negative = units < 0;
  // Negating in unsigned arithmetic also handles the lowest 64-bit value, whose magnitude no
  // signed 64-bit integer can hold.
  const std::uint64_t magnitude =
      negative ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  // Currency counts ten-thousandths, hence four places: 125000 units become 12.5.
  return ScaledDecimal(negative, 0, static_cast<std::uint32_t>(magnitude >> 32),
                       static_cast<std::uint32_t>(magnitude & 0xFFFFFFFFu), 4);
}

std::string DecimalText(const DECIMAL& value) {
  return ScaledDecimal((value.sign & DECIMAL_NEG) != 0, value.Hi32, static_cast<std::uint32_t>(value.Lo64 >> 32),
                       static_cast<std::uint32_t>(value.Lo64 & 0xFFFFFFFFu), value.scale);
}

// The type as a script's developer looks it up: its number and, for the
// types scripts pass most, its name.
std::string TypeName(VARTYPE type) {
  std::string text = std::to_string(type);
  const char* name = nullptr;
  // The match is on the full type, flags included, so a date passed by reference shows only its
  // number, 16391.
  switch (type) {
    case VT_EMPTY: name = "VT_EMPTY"; break;
    case VT_NULL: name = "VT_NULL"; break;
    case VT_DATE: name = "VT_DATE"; break;
    case VT_DISPATCH: name = "VT_DISPATCH"; break;
    case VT_ERROR: name = "VT_ERROR"; break;
    case VT_UNKNOWN: name = "VT_UNKNOWN"; break;
    case VT_ARRAY | VT_VARIANT: name = "VT_ARRAY | VT_VARIANT"; break;
    default: break;
  }
  if (name != nullptr) text.append(" (").append(name).append(")");
  return text;
}

[[noreturn]] void Refuse(VARTYPE type, const std::string& name) {
  std::string message = "Cannot store a value of variant type " + TypeName(type) + " in attribute " + name +
                        ": SetAttribute stores text, numbers and truth values.";
  quorxml::com::ComElementAccess::Raise(kNoTextForm, message);
}

}  // namespace

std::string VariantText(const VARIANT& given, const std::string& name) {
  // A variable passed by reference (VBScript passes them so) is a VARIANT
  // that points at another; follow it to the value.
  const VARIANT* value = &given;
  // Up to eight links are followed; a ninth is refused, which also ends a VARIANT that refers to
  // itself.
  for (int hops = 0; V_VT(value) == (VT_BYREF | VT_VARIANT); ++hops) {
    if (V_VARIANTREF(value) == nullptr || hops == 8) Refuse(V_VT(value), name);
    value = V_VARIANTREF(value);
  }
  const VARTYPE type = V_VT(value);
  const bool byRef = (type & VT_BYREF) != 0;
  // Must come before the switch, whose cases dereference the pointer unchecked. Arrays can skip
  // it, since they are refused without being read.
  if ((type & VT_ARRAY) == 0 && byRef && value->byref == nullptr) Refuse(type, name);
  // Only the reference flag is removed. The array flag stays, so an array of integers cannot match
  // the integer case.
  switch (type & ~VT_BYREF) {
    case VT_BSTR:
      return GrelBSTR(byRef ? *V_BSTRREF(value) : V_BSTR(value)).ToTString();
    case VT_I1:
      return core::FormatInteger(static_cast<long long>(byRef ? *V_I1REF(value) : V_I1(value)));
    case VT_I2:
      return core::FormatInteger(static_cast<long long>(byRef ? *V_I2REF(value) : V_I2(value)));
    case VT_I4:
      return core::FormatInteger(static_cast<long long>(byRef ? *V_I4REF(value) : V_I4(value)));
    case VT_INT:
      return core::FormatInteger(static_cast<long long>(byRef ? *V_INTREF(value) : V_INT(value)));
    case VT_I8:
      return core::FormatInteger(static_cast<long long>(byRef ? *V_I8REF(value) : V_I8(value)));
    case VT_UI1:
      return core::FormatInteger(static_cast<unsigned long long>(byRef ? *V_UI1REF(value) : V_UI1(value)));
    case VT_UI2:
      return core::FormatInteger(static_cast<unsigned long long>(byRef ? *V_UI2REF(value) : V_UI2(value)));
    case VT_UI4:
      return core::FormatInteger(static_cast<unsigned long long>(byRef ? *V_UI4REF(value) : V_UI4(value)));
    case VT_UINT:
      return core::FormatInteger(static_cast<unsigned long long>(byRef ? *V_UINTREF(value) : V_UINT(value)));
    case VT_UI8:
      return core::FormatInteger(static_cast<unsigned long long>(byRef ? *V_UI8REF(value) : V_UI8(value)));
    case VT_R4:
      // Passed on as a float: widened to double, 0.1f would need the text 0.10000000149011612 to
      // be exact to the nearest double.
      return core::FormatFloating(byRef ? *V_R4REF(value) : V_R4(value));
    case VT_R8:
      return core::FormatFloating(byRef ? *V_R8REF(value) : V_R8(value));
    case VT_BOOL:
      // VARIANT_TRUE is -1, but any nonzero value counts as true.
      return core::FormatBool((byRef ? *V_BOOLREF(value) : V_BOOL(value)) != VARIANT_FALSE);
    case VT_CY:
      return CurrencyText(byRef ? *V_CYREF(value) : V_CY(value));
    case VT_DECIMAL:
      return DecimalText(byRef ? *V_DECIMALREF(value) : V_DECIMAL(value));
    default:
      Refuse(type, name);
  }
}
