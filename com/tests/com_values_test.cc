// IQuorElement3: SetAttribute writes the text form of every VARIANT type it
// takes, GetNumber reads numbers back, and attributes and children are
// removed, through the virtual table and through IDispatch. The text forms
// are the class library's: a text of doubles that the class library wrote
// reads back here to the same bits.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "com_test_support.h"

namespace quorxml::comtest {
namespace {

using Values = ComTest;

// Query records a test failure and returns an empty Ref when the pointer is null or the interface
// is refused, so callers check the result with ASSERT_TRUE before they use it.
Ref<IQuorElement3> AsElement3(IUnknown* element) { return Query<IQuorElement3>(element, IID_IQuorElement3); }

// The Ref that NewRoot returns lives until the end of the full expression, so the new root stays
// alive until Query has taken a reference of its own.
Ref<IQuorElement3> NewRoot3(IQuorXMLFactory* factory, const std::wstring& name) {
  return AsElement3(NewRoot(factory, name).get());
}

// If the text cannot be restored, the null pointer reaches Query, which adds a second failure to
// the one Restore reported and yields an empty Ref.
Ref<IQuorElement3> Restore3(IQuorXMLFactory* factory, const std::string& text) {
  return AsElement3(Restore(factory, text).get());
}

// Sets the type only; the caller fills the matching union member. The result is a plain VARIANT
// that nothing clears, so a BSTR or pointer put into it is borrowed and must outlive it.
VARIANT Of(VARTYPE type) {
  VARIANT v;
  VariantInit(&v);
  v.vt = type;
  return v;
}

VARIANT R8(double d) {
  VARIANT v = Of(VT_R8);
  v.dblVal = d;
  return v;
}

// The odd starting value makes a call that fails without writing show up in the caller's
// comparison too. EXPECT_HR is used because the ASSERT macros return without a value, which a
// function returning double does not allow.
double Number(IQuorElement3* element, const std::string& name) {
  double value = -12345;
  EXPECT_HR(S_OK, element->GetNumber(B(name), &value));
  return value;
}

// COM demands equal pointers only for IUnknown; a query for another interface may give a different
// address. Equal addresses here therefore ask for more than shared identity.
TEST_F(Values, OneVirtualTableWithErrorInformation) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  Ref<IQuorElement> root = NewRoot(factory.get(), L"r");
  Ref<IQuorElement3> element = AsElement3(root.get());
  ASSERT_TRUE(element);
  // IQuorElement, IQuorElement2, IQuorElement3 and IDispatch are one
  // virtual table.
  EXPECT_EQ(static_cast<IUnknown*>(root.get()), static_cast<IUnknown*>(element.get()));
  EXPECT_EQ(static_cast<IUnknown*>(root.get()), Query<IQuorElement2>(root.get(), IID_IQuorElement2).get());
  Ref<ISupportErrorInfo> support = Query<ISupportErrorInfo>(element.get(), IID_ISupportErrorInfo);
  ASSERT_TRUE(support);
  EXPECT_HR(S_OK, support->InterfaceSupportsErrorInfo(IID_IQuorElement3));
}

// Each case is stored under its own two-digit attribute name on one root, and a single comparison
// of the persisted text then checks them all.
TEST_F(Values, SetAttributeWritesTheTextFormOfEveryTypeItTakes) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  Ref<IQuorElement3> root = NewRoot3(factory.get(), L"r");
  ASSERT_TRUE(root);

  // This BSTR and the three locals after it are borrowed by the cases through pointers, so they
  // must live until the SetAttribute loop has run.
  Bstr text = B("a \"b\" <c>");
  LONG byRefLong = -7;
  double byRefDouble = 0.1;
  VARIANT inner = R8(2.5);
  struct Case {
    VARIANT value;
    std::string expected;
  };
  std::vector<Case> cases;
  // The VARIANT is copied into the case, which lets v and d be refilled for the next one.
  auto add = [&](VARIANT v, const std::string& expected) { cases.push_back(Case{v, expected}); };
  VARIANT v = Of(VT_BSTR);
  v.bstrVal = text;
  add(v, "a \"b\" <c>");
  v = Of(VT_I1), v.cVal = -128, add(v, "-128");
  v = Of(VT_UI1), v.bVal = 255, add(v, "255");
  v = Of(VT_I2), v.iVal = -32768, add(v, "-32768");
  v = Of(VT_UI2), v.uiVal = 65535, add(v, "65535");
  // Written as a subtraction because 2147483648 does not fit a 32-bit long, so the minimum cannot
  // be spelled as one negated literal of that type.
  v = Of(VT_I4), v.lVal = -2147483647 - 1, add(v, "-2147483648");
  v = Of(VT_UI4), v.ulVal = 4294967295u, add(v, "4294967295");
  v = Of(VT_INT), v.intVal = 42, add(v, "42");
  v = Of(VT_UINT), v.uintVal = 43, add(v, "43");
  v = Of(VT_I8), v.llVal = std::numeric_limits<LONGLONG>::min(), add(v, "-9223372036854775808");
  v = Of(VT_UI8), v.ullVal = std::numeric_limits<ULONGLONG>::max(), add(v, "18446744073709551615");
  // The float is written with the digits a float needs. Widened to double first, 0.1f would come
  // out as 0.10000000149011612.
  v = Of(VT_R4), v.fltVal = 0.1f, add(v, "0.1");
  add(R8(1e-7), "1e-07");
  add(R8(1.0 / 3), "0.3333333333333333");
  add(R8(-0.0), "-0");
  add(R8(std::numeric_limits<double>::infinity()), "inf");
  add(R8(-std::numeric_limits<double>::infinity()), "-inf");
  add(R8(std::numeric_limits<double>::quiet_NaN()), "nan");
  v = Of(VT_BOOL), v.boolVal = VARIANT_TRUE, add(v, "true");
  v = Of(VT_BOOL), v.boolVal = VARIANT_FALSE, add(v, "false");
  // Currency is a 64-bit integer counting ten-thousandths: 123456 is 12.3456, and -15000 is
  // -1.5000, written without its trailing zeros.
  v = Of(VT_CY), v.cyVal.int64 = 123456, add(v, "12.3456");
  v = Of(VT_CY), v.cyVal.int64 = -15000, add(v, "-1.5");
  // The minimum has no positive counterpart in 64 signed bits, so a conversion that simply negated
  // the amount would overflow here.
  v = Of(VT_CY), v.cyVal.int64 = std::numeric_limits<LONGLONG>::min(), add(v, "-922337203685477.5808");
  // Zero has no sign in the text forms of currency and decimals, as in those
  // of the integers (a double keeps its own, "-0" above): the least negative
  // amount keeps its sign, a zero with the sign bit set does not.
  v = Of(VT_CY), v.cyVal.int64 = 0, add(v, "0");
  v = Of(VT_CY), v.cyVal.int64 = -1, add(v, "-0.0001");
  // A DECIMAL overlays the whole VARIANT, and its reserved first word shares storage with vt. The
  // type is therefore set again after the decimal's fields. 150 with scale 2 is 1.50, written as
  // 1.5.
  VARIANT d;
  VariantInit(&d);
  d.decVal.scale = 2;
  d.decVal.Lo64 = 150;
  d.vt = VT_DECIMAL;
  add(d, "1.5");
  // All 96 bits set give the largest magnitude, 2^96 - 1, here with the sign bit.
  d.decVal.scale = 0;
  d.decVal.sign = DECIMAL_NEG;
  d.decVal.Hi32 = 0xFFFFFFFFu;
  d.decVal.Lo64 = 0xFFFFFFFFFFFFFFFFull;
  d.vt = VT_DECIMAL;
  add(d, "-79228162514264337593543950335");
  // The same variable is reused, so sign and high part are reset. 1 with scale 28 is 10^-28, the
  // smallest nonzero magnitude a DECIMAL holds.
  d.decVal.scale = 28;
  d.decVal.sign = 0;
  d.decVal.Hi32 = 0;
  d.decVal.Lo64 = 1;
  d.vt = VT_DECIMAL;
  add(d, "0.0000000000000000000000000001");
  d.decVal.sign = DECIMAL_NEG;
  d.vt = VT_DECIMAL;
  add(d, "-0.0000000000000000000000000001");
  // The scale must not show either: a negative zero with 4 or 28 decimal places is still written
  // as a bare 0.
  for (BYTE scale : {0, 4, 28}) {
    VARIANT zero;
    VariantInit(&zero);
    zero.decVal.scale = scale;
    zero.decVal.sign = DECIMAL_NEG;
    zero.vt = VT_DECIMAL;
    add(zero, "0");
  }
  // By reference, as VBScript passes variables.
  v = Of(VT_I4 | VT_BYREF), v.plVal = &byRefLong, add(v, "-7");
  v = Of(VT_R8 | VT_BYREF), v.pdblVal = &byRefDouble, add(v, "0.1");
  // Two steps lead to the value: the reference to a VARIANT, then the double 2.5 inside it.
  v = Of(VT_VARIANT | VT_BYREF), v.pvarVal = &inner, add(v, "2.5");

  std::string expected = "<r";
  // Padding makes 2 into 02, so the order by name equals the order of insertion; unpadded, 10
  // would sort before 2. The padding holds for up to 100 cases: with a three-digit name, 2 -
  // name.size() would wrap around.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string name = std::to_string(i);
    name.insert(0, 2 - name.size(), '0');
    EXPECT_HR(S_OK, root->SetAttribute(B(name), cases[i].value)) << cases[i].expected;
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string name = std::to_string(i);
    name.insert(0, 2 - name.size(), '0');
    expected += " " + name + "=\"" + cases[i].expected + "\"";
  }
  // The writer escapes what the text form holds.
  expected.replace(expected.find("a \"b\" <c>"), 9, "a \\\"b\\\" \\<c\\>");
  EXPECT_EQ(expected + "/>", PersistOf(root.get()));
}

TEST_F(Values, SetAttributeRefusesTypesWithoutATextForm) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  Ref<IQuorElement3> root = NewRoot3(factory.get(), L"r");
  ASSERT_TRUE(root);
  struct Case {
    VARTYPE type;
    std::string shown;
  };
  // 16387 is VT_BYREF (16384) plus VT_I4 (3), and the message shows it without a name. The same
  // type is accepted in the test above, where its pointer refers to a long.
  const Case cases[] = {{VT_EMPTY, "0 (VT_EMPTY)"}, {VT_NULL, "1 (VT_NULL)"},   {VT_DATE, "7 (VT_DATE)"},
                        {VT_ERROR, "10 (VT_ERROR)"}, {VT_DISPATCH, "9 (VT_DISPATCH)"}, {VT_I4 | VT_BYREF, "16387"}};
  for (const Case& c : cases) {
    VARIANT v = Of(c.type);  // object and reference pointers are null
    const Outcome outcome = Attempt([&] { return root->SetAttribute(B("x"), v); });
    EXPECT_TRUE(FailedWith(outcome, E_INVALIDARG,
                           "Cannot store a value of variant type " + c.shown +
                               " in attribute x: SetAttribute stores text, numbers and truth values."));
    // The call goes through IQuorElement3, yet the error information names IQuorElement as the
    // interface.
    EXPECT_TRUE(ReportedBy(outcome, CLSID_QuorElement, IID_IQuorElement));
  }
  EXPECT_EQ("<r/>", PersistOf(root.get()));
}

// The persisted text at the end shows that 20 replaced 10 in the same attribute, and that neither
// the refused duplicate nor the refused name left anything behind.
TEST_F(Values, SetAttributeReplacesAndAddAttributeStillRefuses) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  Ref<IQuorElement3> root = Restore3(factory.get(), "<Settings gridSize=\"10\" theme=\"dark\"/>");
  ASSERT_TRUE(root);
  VARIANT twenty = Of(VT_I4);
  twenty.lVal = 20;
  EXPECT_HR(S_OK, root->SetAttribute(B("gridSize"), twenty));
  const Outcome duplicate = Attempt([&] { return root->AddAttribute(B("gridSize"), B("30")); });
  EXPECT_TRUE(FailedWith(duplicate, E_UNEXPECTED, "Attribute name gridSize is not unique."));
  const Outcome unreadable = Attempt([&] { return root->SetAttribute(B("a=b"), twenty); });
  EXPECT_HR(E_INVALIDARG, unreadable.status);
  EXPECT_EQ("<Settings gridSize=\"20\" theme=\"dark\"/>", PersistOf(root.get()));
}

TEST_F(Values, GetNumberReadsTheTextFormAndNamesWhatItCannot) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  Ref<IQuorElement3> root =
      Restore3(factory.get(), "<r big=\"18446744073709551615\" comma=\"0,5\" i=\"-42\" inf=\"-inf\" word=\"abc\" x=\"0.5\"/>");
  ASSERT_TRUE(root);
  EXPECT_EQ(0.5, Number(root.get(), "x"));
  EXPECT_EQ(-42.0, Number(root.get(), "i"));
  // 2^64 - 1 has no exact double. The literal and the text both round to 2^64, so they compare
  // equal.
  EXPECT_EQ(18446744073709551615.0, Number(root.get(), "big"));
  EXPECT_EQ(-std::numeric_limits<double>::infinity(), Number(root.get(), "inf"));

  // Three failing calls share this variable; it must still be 7 afterwards, since a failed
  // GetNumber leaves the caller's value alone.
  double value = 7;
  const Outcome word = Attempt([&] { return root->GetNumber(B("word"), &value); });
  EXPECT_TRUE(FailedWith(word, DISP_E_TYPEMISMATCH, "Attribute word value \"abc\" does not read as a number."));
  EXPECT_TRUE(ReportedBy(word, CLSID_QuorElement, IID_IQuorElement));
  // A comma is no decimal separator, and the text is refused as a whole instead of being read as 0
  // up to the comma.
  const Outcome comma = Attempt([&] { return root->GetNumber(B("comma"), &value); });
  EXPECT_TRUE(FailedWith(comma, DISP_E_TYPEMISMATCH, "Attribute comma value \"0,5\" does not read as a number."));
  // A missing attribute gives E_UNEXPECTED, which a client can tell from the DISP_E_TYPEMISMATCH
  // of an unreadable value.
  const Outcome missing = Attempt([&] { return root->GetNumber(B("y"), &value); });
  EXPECT_TRUE(FailedWith(missing, E_UNEXPECTED, "Unable to find attribute y."));
  EXPECT_EQ(7, value);
  EXPECT_HR(E_POINTER, root->GetNumber(B("x"), nullptr));
}

// The text of doubles the class library wrote on the host
// (tests/data/doubles.qxml, checked there by the values test): every value
// reads back to its bits, and SetAttribute writes the same text.
TEST_F(Values, DoublesWrittenByTheClassLibraryReadBackToTheSameBits) {
  std::ifstream file(std::string("Z:") + QUORXML_SOURCE_DIR + "/tests/data/doubles.qxml", std::ios::binary);
  std::stringstream stored;
  stored << file.rdbuf();
  // A file that could not be opened also leaves the stream empty, so the test stops here.
  ASSERT_FALSE(stored.str().empty());
  Ref<IQuorXMLFactory> factory = NewFactory();
  Ref<IQuorElement3> root = Restore3(factory.get(), stored.str());
  // One root serves all the values: SetAttribute replaces v each time, so its text holds a single
  // attribute.
  Ref<IQuorElement3> rewritten = NewRoot3(factory.get(), L"r");
  ASSERT_TRUE(root && rewritten);
  Ref<IQuorNames> names;
  ASSERT_HR(S_OK, root->get_ElementNames(names.Out()));
  long count = 0;
  ASSERT_HR(S_OK, names->get_Count(&count));
  // The file states its own number of items. Without this check, a shortened list would pass by
  // running the loop fewer times.
  ASSERT_EQ(static_cast<long>(Number(root.get(), "count")), count);
  for (long i = 0; i < count; ++i) {
    Bstr name;
    ASSERT_HR(S_OK, names->Item(i, name.Out()));
    Ref<IQuorElement2> item2;
    ASSERT_HR(S_OK, root->GetElement(name, item2.Out()));
    Ref<IQuorElement3> item = AsElement3(item2.get());
    const std::string text = AttributeOf(Query<IQuorLoader>(item.get(), IID_IQuorLoader).get(), "v");
    const std::uint64_t bits =
        std::stoull(AttributeOf(Query<IQuorLoader>(item.get(), IID_IQuorLoader).get(), "bits"), nullptr, 16);
    // The hexadecimal text gives the exact bit pattern, which is copied into a double without
    // conversion: 3fe0000000000000 becomes 0.5.
    double expected = 0;
    std::memcpy(&expected, &bits, sizeof expected);
    const double read = Number(item.get(), "v");
    // A NaN is unequal even to itself, so only its kind and its sign are compared, not its
    // remaining bits.
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(read)) << name.Text();
      EXPECT_EQ(std::signbit(expected), std::signbit(read)) << name.Text();
    } else {
      // Comparing bits also tells -0 from 0, which == on doubles would treat as equal.
      std::uint64_t readBits = 0;
      std::memcpy(&readBits, &read, sizeof read);
      ASSERT_EQ(bits, readBits) << name.Text() << " " << text;
    }
    // The value written comes from the stored bits, not from GetNumber, so writing is checked
    // independently of reading.
    ASSERT_HR(S_OK, rewritten->SetAttribute(B("v"), R8(expected)));
    ASSERT_EQ("<r v=\"" + text + "\"/>", PersistOf(rewritten.get()));
  }
}

TEST_F(Values, RemovingOnARestoredTree) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  Ref<IQuorElement3> root = Restore3(
      factory.get(), "<Settings gridSize=\"10\" theme=\"dark\"><Cache><Entry key=\"k\"/></Cache><Window/></Settings>");
  ASSERT_TRUE(root);
  // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the first check proves that the call
  // wrote its result. Removing what is no longer there succeeds and reports VARIANT_FALSE.
  VARIANT_BOOL removed = 7;
  EXPECT_HR(S_OK, root->RemoveAttribute(B("theme"), &removed));
  EXPECT_EQ(VARIANT_TRUE, removed);
  EXPECT_HR(S_OK, root->RemoveAttribute(B("theme"), &removed));
  EXPECT_EQ(VARIANT_FALSE, removed);
  EXPECT_HR(S_OK, root->RemoveElement(B("Cache"), &removed));
  EXPECT_EQ(VARIANT_TRUE, removed);
  EXPECT_HR(S_OK, root->RemoveElement(B("Cache"), &removed));
  EXPECT_EQ(VARIANT_FALSE, removed);
  // Without a place for the result the call fails before it removes anything: Window is still in
  // the text below.
  EXPECT_HR(E_POINTER, root->RemoveElement(B("Window"), nullptr));
  EXPECT_EQ("<Settings gridSize=\"10\"><Window/></Settings>", PersistOf(root.get()));
}

// A child that a client holds outlives its removal as a root of its own: it
// keeps its content and takes any name, and the parent may have a new child
// of the same name.
TEST_F(Values, ARemovedChildThatAClientHoldsLivesOnAsARoot) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  Ref<IQuorElement3> root = Restore3(factory.get(), "<r><c a=\"1\"><d/></c></r>");
  ASSERT_TRUE(root);
  Ref<IQuorElement2> child;
  ASSERT_HR(S_OK, root->GetElement(B("c"), child.Out()));
  long position = 0;
  // While the child still belongs to its parent, loading an element of another name is refused;
  // the same kind of load succeeds after the removal.
  const Outcome held = Attempt([&] { return child->LoadElement(B("<other/>"), &position); });
  EXPECT_HR(E_UNEXPECTED, held.status);

  VARIANT_BOOL removed = VARIANT_FALSE;
  ASSERT_HR(S_OK, root->RemoveElement(B("c"), &removed));
  EXPECT_EQ(VARIANT_TRUE, removed);
  EXPECT_EQ("<r/>", PersistOf(root.get()));
  EXPECT_EQ("<c a=\"1\"><d/></c>", PersistOf(child.get()));
  Ref<IQuorElement2> again;
  ASSERT_HR(S_OK, root->AddElement(B("c"), again.Out()));
  position = 0;
  EXPECT_HR(S_OK, child->LoadElement(B("<other b=\"2\"/>"), &position));
  // LoadElement took the new name and added b, while the attribute a and the child d that were
  // already there stayed.
  EXPECT_EQ("<other a=\"1\" b=\"2\"><d/></other>", PersistOf(child.get()));
  // With the former parent and its new child released, the removed element must stand on the
  // client's reference alone.
  root.Reset();
  again.Reset();
  EXPECT_EQ("other", NameOf(child.get()));
}

TEST_F(Values, ThroughIDispatchOnEveryElement) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  Ref<IQuorElement3> root = Restore3(factory.get(), "<r><c/></r>");
  ASSERT_TRUE(root);
  Ref<IQuorElement2> child2;
  ASSERT_HR(S_OK, root->GetElement(B("c"), child2.Out()));
  // The child handed out as IQuorElement2 serves IQuorElement3 through its
  // IDispatch.
  IDispatch* child = child2.get();
  // Clients may store these numbers instead of looking the names up, so they must stay as they
  // are; GetAttribute keeps its 4 beside the newer members.
  EXPECT_EQ(12, IdOf(child, L"SetAttribute"));
  EXPECT_EQ(13, IdOf(child, L"GetNumber"));
  EXPECT_EQ(14, IdOf(child, L"RemoveAttribute"));
  EXPECT_EQ(15, IdOf(child, L"RemoveElement"));
  EXPECT_EQ(4, IdOf(child, L"GetAttribute"));

  // StringArgument only borrows the BSTR, so it is held in a local that outlives the calls.
  Bstr name = B("x");
  Variant none;
  ExcepInfo exception;
  ASSERT_HR(S_OK, InvokeMethod(child, 12, {StringArgument(name), R8(0.1)}, &none, &exception));
  // Through IDispatch the number arrives as the call's result, a VARIANT of type VT_R8, instead of
  // through a double pointer.
  Variant number;
  ASSERT_HR(S_OK, InvokeMethod(child, 13, {StringArgument(name)}, &number, &exception));
  EXPECT_EQ(VT_R8, number.vt);
  EXPECT_EQ(0.1, number.dblVal);
  Variant gone;
  ASSERT_HR(S_OK, InvokeMethod(child, 14, {StringArgument(name)}, &gone, &exception));
  EXPECT_EQ(VT_BOOL, gone.vt);
  EXPECT_EQ(VARIANT_TRUE, gone.boolVal);

  Bstr word = B("w");
  Bstr abc = B("abc");
  ASSERT_HR(S_OK, InvokeMethod(child, 12, {StringArgument(word), StringArgument(abc)}, &none, &exception));
  ExcepInfo failure;
  Variant unread;
  // Invoke itself returns DISP_E_EXCEPTION; the method's own HRESULT and message travel in the
  // EXCEPINFO. A fresh one is passed, and its destructor frees the strings.
  EXPECT_HR(DISP_E_EXCEPTION, InvokeMethod(child, 13, {StringArgument(word)}, &unread, &failure));
  EXPECT_EQ(DISP_E_TYPEMISMATCH, failure.scode);
  EXPECT_EQ("Attribute w value \"abc\" does not read as a number.",
            Utf8(std::wstring(failure.bstrDescription, SysStringLen(failure.bstrDescription))));
  Bstr c = B("c");
  Variant childGone;
  ASSERT_HR(S_OK, InvokeMethod(root.get(), 15, {StringArgument(c)}, &childGone, &exception));
  EXPECT_EQ(VARIANT_TRUE, childGone.boolVal);
  EXPECT_EQ("<r/>", PersistOf(root.get()));
  // The removed child lives on through child2 and shows both earlier changes made through
  // IDispatch: x is gone and w is stored.
  EXPECT_EQ("<c w=\"abc\"/>", PersistOf(child2.get()));
}

}  // namespace
}  // namespace quorxml::comtest
