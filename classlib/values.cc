/*
 * Reads and writes typed attribute values on the class library's elements. An ElementRole resolves
 * one of four pointer types to the CQuorElement behind it, and the functions after it run the
 * core's attribute operations on that element. FormatText and ParseText carry values between C++
 * types and attribute text: integers go through the widest type of their signedness, floating
 * values keep their own type. A text that does not parse comes back as false, which RaiseNotRead
 * can turn into an exception.
 */
#include "quorxml/values.h"

#include <limits>

#include "classlib/element_access.h"
#include "core/element_ops.h"
#include "core/enumerate.h"
#include "core/text_form.h"

namespace core = quorxml::core;

namespace quorxml {
namespace {

constexpr core::Failure kForeignValues{core::Status::kUnexpected,
                                       "Cannot read or change the values of an element that the class library did "
                                       "not create."};

// The limits of Signed go to the parser, which reads into a long long; for signed char they are
// -128 and 127, so 200 is out of range. The cast then loses nothing. On false, value keeps what it
// held.
template <class Signed>
bool ParseSignedAs(std::string_view text, Signed& value) {
  long long read = 0;
  if (!core::ParseSigned(text, std::numeric_limits<Signed>::min(), std::numeric_limits<Signed>::max(), read)) {
    return false;
  }
  value = static_cast<Signed>(read);
  return true;
}

template <class Unsigned>
bool ParseUnsignedAs(std::string_view text, Unsigned& value) {
  unsigned long long read = 0;
  // Only an upper limit is needed, since the type itself ends at 0; for unsigned char it is 255.
  if (!core::ParseUnsigned(text, std::numeric_limits<Unsigned>::max(), read)) return false;
  value = static_cast<Unsigned>(read);
  return true;
}

}  // namespace

ElementRole::ElementRole(JQuorLoader* element) : m_element(ElementBehind(element, kForeignValues)) {}
ElementRole::ElementRole(JQuorSaver* element) : m_element(ElementBehind(element, kForeignValues)) {}
ElementRole::ElementRole(JQuorElement* element) : m_element(ElementBehind(element, kForeignValues)) {}
ElementRole::ElementRole(CQuorElement* element) : m_element(ElementBehind(element, kForeignValues)) {}

bool RemoveAttribute(ElementRole element, const std::string& name) {
  return core::RemoveAttribute<ElementAccess>(*element.element(), name);
}

bool RemoveElement(ElementRole element, const std::string& name) {
  CQuorElement& node = *element.element();
  // The subtree goes back to the pool block by block.
  Pool::Hold hold(ElementAccess::PoolOf(node));
  // The hold is a local, so it is released only after the removal has finished.
  return core::RemoveChild<ElementAccess>(node, name);
}

namespace detail {

// Returns the core's reference without a copy, so the caller must be done with it before the
// attribute is changed or removed.
const std::string& StoredText(ElementRole element, const std::string& name) {
  return core::FindAttribute<ElementAccess>(*element.element(), name);
}

const std::string* FindText(ElementRole element, const std::string& name) {
  return core::LookUpAttribute<ElementAccess>(*element.element(), name);
}

void AddText(ElementRole element, std::string name, std::string text) {
  core::AddAttribute<ElementAccess>(*element.element(), std::move(name), std::move(text));
}

void SetText(ElementRole element, std::string name, std::string text) {
  core::SetAttribute<ElementAccess>(*element.element(), std::move(name), std::move(text));
}

// Does not return: Raise throws a QuorResult that carries the text from ValueRefusal.
void RaiseNotRead(const std::string* name, const std::string& text, const char* type) {
  ElementAccess::Raise(core::kValueNotRead, core::ValueRefusal(name, text, type));
}

std::string FormatText(bool value) { return core::FormatBool(value); }
// The cast makes a character type a number: a signed char of 65 goes in as 65, not as the letter
// A.
std::string FormatText(signed char value) { return core::FormatInteger(static_cast<long long>(value)); }
// Unsigned types stay unsigned: the largest 64-bit value, 18446744073709551615, would turn into -1
// as a long long.
std::string FormatText(unsigned char value) { return core::FormatInteger(static_cast<unsigned long long>(value)); }
std::string FormatText(short value) { return core::FormatInteger(static_cast<long long>(value)); }
std::string FormatText(unsigned short value) { return core::FormatInteger(static_cast<unsigned long long>(value)); }
std::string FormatText(int value) { return core::FormatInteger(static_cast<long long>(value)); }
std::string FormatText(unsigned int value) { return core::FormatInteger(static_cast<unsigned long long>(value)); }
std::string FormatText(long value) { return core::FormatInteger(static_cast<long long>(value)); }
std::string FormatText(unsigned long value) { return core::FormatInteger(static_cast<unsigned long long>(value)); }
std::string FormatText(long long value) { return core::FormatInteger(value); }
std::string FormatText(unsigned long long value) { return core::FormatInteger(value); }
// Not widened first: the float nearest 0.1 is about 0.1000000015 as a double.
std::string FormatText(float value) { return core::FormatFloating(value); }
std::string FormatText(double value) { return core::FormatFloating(value); }
std::string FormatText(long double value) { return core::FormatFloating(value); }

bool ParseText(std::string_view text, bool& value) { return core::ParseBool(text, value); }
bool ParseText(std::string_view text, signed char& value) { return ParseSignedAs(text, value); }
bool ParseText(std::string_view text, unsigned char& value) { return ParseUnsignedAs(text, value); }
bool ParseText(std::string_view text, short& value) { return ParseSignedAs(text, value); }
bool ParseText(std::string_view text, unsigned short& value) { return ParseUnsignedAs(text, value); }
bool ParseText(std::string_view text, int& value) { return ParseSignedAs(text, value); }
bool ParseText(std::string_view text, unsigned int& value) { return ParseUnsignedAs(text, value); }
// The limits follow the platform: long has 32 bits on Windows and 64 on 64-bit Linux, so
// 3000000000 is in range only on the latter.
bool ParseText(std::string_view text, long& value) { return ParseSignedAs(text, value); }
bool ParseText(std::string_view text, unsigned long& value) { return ParseUnsignedAs(text, value); }
bool ParseText(std::string_view text, long long& value) { return ParseSignedAs(text, value); }
bool ParseText(std::string_view text, unsigned long long& value) { return ParseUnsignedAs(text, value); }
bool ParseText(std::string_view text, float& value) { return core::ParseFloating(text, value); }
bool ParseText(std::string_view text, double& value) { return core::ParseFloating(text, value); }
bool ParseText(std::string_view text, long double& value) { return core::ParseFloating(text, value); }

}  // namespace detail
}  // namespace quorxml
