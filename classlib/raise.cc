// Core failures as the class library's callers see them: a QuorResult whose
// message is the failure's text with the value joined in place of %1.

#include <locale>
#include <sstream>
#include <string_view>

#include "classlib/element_access.h"
#include "quorxml/result.h"

namespace quorxml {
namespace {

struct Template {
  std::string_view before, after;
};

Template Split(const core::Failure& failure) {
  std::string_view text(failure.text);
  std::size_t at = text.find("%1");
  if (at == std::string_view::npos) return Template{text, {}};
  return Template{text.substr(0, at), text.substr(at + 2)};
}

}  // namespace

void ElementAccess::Raise(const core::Failure& failure) { throw QuorResult(failure.text); }

void ElementAccess::Raise(const core::Failure& failure, const std::string& value) {
  const Template t = Split(failure);
  std::string message;
  message.reserve(t.before.size() + value.size() + t.after.size());
  message.append(t.before).append(value).append(t.after);
  throw QuorResult(std::move(message));
}

void ElementAccess::Raise(const core::Failure& failure, std::size_t position) {
  const Template t = Split(failure);
  std::ostringstream message;
  // Positions are plain decimal whatever the client's global locale.
  message.imbue(std::locale::classic());
  message << t.before << position << t.after;
  throw QuorResult(message.str());
}

}  // namespace quorxml
