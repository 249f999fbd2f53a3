// Compiled, never run: an object with one field of FIELD_TYPE, saved and
// loaded. The Describe.UnsupportedFieldTypes test expects exactly one error,
// the static_assert that names what to do.

#include <string>

#include "quorxml/quorxml.h"

struct Holder {
  FIELD_TYPE field{};
  template <class Fields>
  void Describe(Fields& f) {
    f("field", field);
  }
};

int main() {
  Holder holder;
  const std::string text = quorxml::Save(holder, "H");
  quorxml::Load(text, holder);
  return 0;
}
