#ifndef QUORXML_CORE_READABLE_NAME_H_
#define QUORXML_CORE_READABLE_NAME_H_

#include <string_view>

namespace quorxml::core {

// Names are written verbatim, so some names come back from the reader as
// something else. These two tests say exactly which: a name passes when the
// reader, given its written form, takes the same bytes back as the name.
//
// An element name is cut at its first space, slash or greater-than sign that
// no backslash escapes, and one that ends in an odd run of backslashes
// escapes the byte the writer puts after it. `a\ b` passes: it is what the
// reader itself makes of `<a\ b/>`.
bool ReadsBackAsElementName(std::string_view name);

// An attribute name is cut at its first equals sign that no backslash
// escapes, and one that ends in an odd run of backslashes escapes the equals
// sign the writer puts after it. Everything else passes, spaces included.
bool ReadsBackAsAttributeName(std::string_view name);

// The second case of each: whether `name` ends in an odd run of backslashes.
bool EndsInEscape(std::string_view name);

}  // namespace quorxml::core

#endif  // QUORXML_CORE_READABLE_NAME_H_
