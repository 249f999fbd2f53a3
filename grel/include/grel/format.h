#ifndef GREL_FORMAT_H_
#define GREL_FORMAT_H_

#include <sstream>
#include <string>
#include <type_traits>

#include "grel/bstr.h"

namespace Grel {

// A message built from a template: "%1" in the template stands for the
// first value inserted with operator<<, e.g.
//   std::string message = GrelFormat("Unable to find attribute %1.") << name;
class GrelFormat {
 public:
  explicit GrelFormat(std::string format);

  GrelFormat& operator<<(const GrelBSTR& value);
  GrelFormat& operator<<(const std::string& value);
  template <typename Number, std::enable_if_t<std::is_arithmetic_v<Number>, int> = 0>
  GrelFormat& operator<<(Number value) {
    m_stream << value;
    AfterInsertion();
    return *this;
  }

  // The template with every "%1" replaced by the first value inserted; with
  // no value inserted, the template as it is.
  operator std::string() const;

 private:
  // Takes what the last insertion wrote into the stream as the next value.
  void AfterInsertion();

  std::string m_format;
  std::ostringstream m_stream;
  std::string m_first;
  bool m_haveFirst = false;
};

}  // namespace Grel

using Grel::GrelFormat;

#endif  // GREL_FORMAT_H_
