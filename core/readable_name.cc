#include "core/readable_name.h"

#include "core/escape.h"
#include "core/reader.h"

namespace quorxml::core {

bool EndsInEscape(std::string_view name) {
  std::size_t run = 0;
  while (run < name.size() && name[name.size() - 1 - run] == '\\') ++run;
  return run % 2 == 1;
}

// The searches are the reader's own, with the reader's own delimiters; a
// name stands after '<' or ' ' in the text, so no backslash before it
// changes what they find.
bool ReadsBackAsElementName(std::string_view name) {
  return FindUnescapedIf(name, 0, reader_detail::NameEnd{}) == kNotFound && !EndsInEscape(name);
}

bool ReadsBackAsAttributeName(std::string_view name) {
  return FindUnescapedIf(name, 0, reader_detail::AttributeNameEnd{}) == kNotFound && !EndsInEscape(name);
}

}  // namespace quorxml::core
