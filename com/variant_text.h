#ifndef QUORXML_COM_VARIANT_TEXT_H_
#define QUORXML_COM_VARIANT_TEXT_H_

#include <windows.h>
#include <oaidl.h>

#include <string>

// The text SetAttribute stores for a VARIANT, in the text form the class
// library reads too, whatever the user's locale:
//   VT_BSTR                      the text as it is
//   VT_I1 ... VT_I8, VT_UI1 ...  decimal
//   VT_UI8, VT_INT, VT_UINT
//   VT_R4, VT_R8                 the shortest text that reads back to the value
//   VT_BOOL                      true / false
//   VT_CY, VT_DECIMAL            the exact decimal value, with a point only
//                                where there are digits after it (12.5, -3)
// A value passed by reference is followed. Every other type (VT_EMPTY,
// VT_NULL, VT_DATE, objects, arrays, errors) is refused with E_INVALIDARG: a
// date has no locale-free text that scripts read back, and an empty or null
// value is more often a script's mistake than a value.
std::string VariantText(const VARIANT& value, const std::string& name);

#endif  // QUORXML_COM_VARIANT_TEXT_H_
