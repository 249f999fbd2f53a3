#ifndef QUORXML_CORE_FAILURE_H_
#define QUORXML_CORE_FAILURE_H_

#include <cstdint>

namespace quorxml::core {

// The COM status that goes with a failure. The class library drops it; the
// COM server returns it as the method's HRESULT.
enum class Status : std::uint32_t {
  kInvalidArg = 0x80070057u,  // the naming rule, and names that would not read back
  kUnexpected = 0x8000FFFFu,  // every other failure of the core
  kTypeMismatch = 0x80020005u,  // DISP_E_TYPEMISMATCH: a stored text that is not a value of the type asked for
};

// One failure of the core: its status and its message. A message that names
// a value holds the placeholder %1 once; each binding fills it its own way
// (joined literally, or through the COM framework's formatter), with the same
// resulting text.
struct Failure {
  Status status;
  const char* text;
};

// Building.
inline constexpr Failure kInvalidName{Status::kInvalidArg, "Element name contains invalid character"};
// A name the building operations refuse because its written form would read
// back as something else. Element names reach this test only past the naming
// rule, so a space is all that can be left to cut them.
inline constexpr Failure kUnreadableElementName{
    Status::kInvalidArg, "Element name %1 holds a space, where the reader would end the name: the text would not read back."};
inline constexpr Failure kUnreadableAttributeName{
    Status::kInvalidArg,
    "Attribute name %1 holds an equals sign that the reader would take for the end of the name: the text would not read "
    "back."};
inline constexpr Failure kAttributeNameEndsInEscape{
    Status::kInvalidArg,
    "Attribute name %1 ends in a backslash that would hide the equals sign after it from the reader: the text would not "
    "read back."};
inline constexpr Failure kDuplicateAttribute{Status::kUnexpected, "Attribute name %1 is not unique."};
inline constexpr Failure kDuplicateElement{Status::kUnexpected, "Element name %1 is not unique."};

// A child sits in its parent's table under its name, so nothing may give it
// another one.
inline constexpr Failure kRenameChild{Status::kUnexpected,
                                      "Cannot rename a child element to %1: its parent holds the child under its "
                                      "present name."};

// Lookups.
inline constexpr Failure kNoSuchAttribute{Status::kUnexpected, "Unable to find attribute %1."};
inline constexpr Failure kNoSuchElement{Status::kUnexpected, "Unable to find element %1."};

// Reading. The spelling of "attriubte" is what stored callers compare
// against; it stays.
inline constexpr Failure kBeyondEnd{Status::kUnexpected, "Cannot LoadElement from beyond the end of the string."};
inline constexpr Failure kExpectedLess{Status::kUnexpected, "XML expected character '<' at position %1."};
inline constexpr Failure kNoNameEnd{Status::kUnexpected, "Failed to find end of element name"};
inline constexpr Failure kNoAttributeNameEnd{Status::kUnexpected, "Failed to find end of attriubte name"};
inline constexpr Failure kExpectedQuote{Status::kUnexpected, "XML expected character '\"' at position %1."};
inline constexpr Failure kNoAttributeValueEnd{Status::kUnexpected, "Failed to find end of attriubte value"};
inline constexpr Failure kImproperlyTerminated{Status::kUnexpected, "XML String improperly terminated"};
inline constexpr Failure kExpectedElementEnd{Status::kUnexpected, "Expected '>' character at end of element"};
inline constexpr Failure kExpectedDeclarationEnd{Status::kUnexpected,
                                                 "Expected '>' character at end of element declaration"};
inline constexpr Failure kLoadRenamesChild{Status::kUnexpected,
                                           "Cannot LoadElement an element named %1 into a child of another name: its "
                                           "parent holds the child under its present name."};
inline constexpr Failure kPositionTooLarge{Status::kUnexpected,
                                           "Cannot LoadElement an element that ends at position %1: the position "
                                           "argument cannot hold it."};

// Typed values. The message is made whole by ValueRefusal (core/text_form.h),
// which names the attribute, the value and the type.
inline constexpr Failure kValueNotRead{Status::kTypeMismatch, "%1"};

}  // namespace quorxml::core

#endif  // QUORXML_CORE_FAILURE_H_
