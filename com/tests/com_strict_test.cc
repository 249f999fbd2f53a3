// The strict restore through COM: IQuorXMLFactory2::RestoreElementStrict on
// the table of damaged texts and of texts that pass, through the vtable and
// through the factory's IDispatch, which serves IQuorXMLFactory2.

#include "com_test_support.h"
#include "reader_cases.h"
#include "strict_cases.h"

namespace quorxml::comtest {
namespace {

using Strict = ComTest;
using quorxml_test::Damaged;
using quorxml_test::kDamaged;
using quorxml_test::kRejected;
using quorxml_test::kStrictlyAccepted;
using quorxml_test::Rejected;
using quorxml_test::StrictlyAccepted;

// A failed creation is already recorded by NewFactory, so the early return keeps Query from adding
// a second failure for a null pointer. Callers must test the result before using it.
Ref<IQuorXMLFactory2> NewFactory2() {
  Ref<IQuorXMLFactory> factory = NewFactory();
  if (!factory) return {};
  return Query<IQuorXMLFactory2>(factory.get(), IID_IQuorXMLFactory2);
}

TEST_F(Strict, DamagedTextsFailWithTheirMessage) {
  Ref<IQuorXMLFactory2> factory = NewFactory2();
  ASSERT_TRUE(factory);
  for (const Damaged& c : kDamaged) {
    SCOPED_TRACE(std::string(c.kind) + ": " + c.text);
    // The slot starts null, so the check below holds whether the failing call writes null or
    // leaves the slot untouched.
    IQuorElement* element = nullptr;
    const Outcome outcome = Attempt([&] { return factory->RestoreElementStrict(B(c.text), &element); });
    EXPECT_TRUE(FailedWith(outcome, E_UNEXPECTED, c.strict));
    // The call goes through IQuorXMLFactory2, yet the error information is expected to name the
    // first interface, IQuorXMLFactory.
    EXPECT_TRUE(ReportedBy(outcome, CLSID_QuorXMLFactory, IID_IQuorXMLFactory));
    EXPECT_EQ(nullptr, element);
    // RestoreElement, through the same interface, forgives as before.
    Ref<IQuorElement> lenient;
    EXPECT_EQ(c.lenient, factory->RestoreElement(B(c.text), lenient.Out()) == S_OK);
  }
  for (const Rejected& c : kRejected) {
    // The call passes a text and no start offset, so rows that begin anywhere but 0 have no
    // counterpart here.
    if (c.start != 0) continue;
    SCOPED_TRACE(c.text);
    IQuorElement* element = nullptr;
    const Outcome outcome = Attempt([&] { return factory->RestoreElementStrict(B(c.text), &element); });
    EXPECT_TRUE(FailedWith(outcome, E_UNEXPECTED, c.message));
    EXPECT_EQ(nullptr, element);
  }
}

TEST_F(Strict, TextsTheWriterCouldHaveWrittenPass) {
  Ref<IQuorXMLFactory2> factory = NewFactory2();
  ASSERT_TRUE(factory);
  for (const StrictlyAccepted& c : kStrictlyAccepted) {
    SCOPED_TRACE(c.text);
    Ref<IQuorElement> element;
    ASSERT_HR(S_OK, factory->RestoreElementStrict(B(c.text), element.Out()));
    // The tree is compared as written back, because the spelling may differ from the input: `<a
    // x="1"></a>` comes back as `<a x="1"/>`.
    EXPECT_EQ(c.tree, PersistOf(element.get()));
  }
  // The root is an element like any other, scripting interface included.
  Ref<IQuorElement> root;
  ASSERT_HR(S_OK, factory->RestoreElementStrict(B(kSceneText), root.Out()));
  Ref<IQuorElement2> scripted = Query<IQuorElement2>(root.get(), IID_IQuorElement2);
  ASSERT_TRUE(scripted);
  Bstr title;
  EXPECT_HR(S_OK, scripted->GetAttribute(B("units"), title.Out()));
  EXPECT_EQ("mm", title.Text());
}

TEST_F(Strict, NullOutParameterIsAnInvalidPointer) {
  Ref<IQuorXMLFactory2> factory = NewFactory2();
  ASSERT_TRUE(factory);
  // The text itself is well formed, which leaves the null out-parameter as the only reason to
  // fail.
  const Outcome outcome = Attempt([&] { return factory->RestoreElementStrict(B("<a/>"), nullptr); });
  EXPECT_TRUE(FailedWith(outcome, E_POINTER, kInvalidPointer));
}

// One object: each interface of the factory reaches the other, and the
// first two members keep their meaning under the new interface.
TEST_F(Strict, TheFactoryIsBothInterfaces) {
  Ref<IQuorXMLFactory> factory = NewFactory();
  ASSERT_TRUE(factory);
  Ref<IQuorXMLFactory2> factory2 = Query<IQuorXMLFactory2>(factory.get(), IID_IQuorXMLFactory2);
  ASSERT_TRUE(factory2);
  Ref<IQuorXMLFactory> back = Query<IQuorXMLFactory>(factory2.get(), IID_IQuorXMLFactory);
  // COM promises a stable pointer only for IUnknown, so expecting the same IQuorXMLFactory pointer
  // after the round trip asks for more than the identity rule.
  EXPECT_EQ(factory.get(), back.get());
  Ref<IQuorElement> made;
  ASSERT_HR(S_OK, factory2->CreateRootElement(B("made"), made.Out()));
  EXPECT_EQ("<made/>", PersistOf(made.get()));
  Ref<IQuorElement> restored;
  // The end tag of a is missing and the lenient restore supplies it. ThroughIDispatch gives the
  // same text to the strict member, which refuses it.
  ASSERT_HR(S_OK, factory2->RestoreElement(B("<a><b/>"), restored.Out()));
  EXPECT_EQ("<a><b/></a>", PersistOf(restored.get()));
}

TEST_F(Strict, ThroughIDispatch) {
  // The temporary factory lives to the end of this statement, long enough for the query; from then
  // on `dispatch` alone keeps the object alive.
  Ref<IDispatch> dispatch = Query<IDispatch>(NewFactory().get(), IID_IDispatch);
  ASSERT_TRUE(dispatch);
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"RestoreElementStrict")};
  DISPID id = 0;
  ASSERT_HR(S_OK, dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
  EXPECT_EQ(3, id);

  // StringArgument only borrows the string, so it needs a named holder that outlives the call.
  Bstr text = B("<a x=\"1\"></a>");
  Variant restored;
  ASSERT_HR(S_OK, InvokeMethod(dispatch.get(), 3, {StringArgument(text)}, &restored, nullptr));
  ASSERT_EQ(VT_DISPATCH, restored.vt);
  EXPECT_EQ("<a x=\"1\"/>", PersistOf(restored.pdispVal));

  Bstr cut = B("<a><b/>");
  Variant nothing;
  ExcepInfo exception;
  // Invoke reports a failing member as DISP_E_EXCEPTION, and the member's own HRESULT travels in
  // scode.
  EXPECT_HR(DISP_E_EXCEPTION, InvokeMethod(dispatch.get(), 3, {StringArgument(cut)}, &nothing, &exception));
  EXPECT_HR(E_UNEXPECTED, exception.scode);
  // `<a>` has 3 characters and `<b/>` has 4, so position 7, counted from 0, is just past the last
  // character.
  EXPECT_EQ("XML String ends at position 7 before the end tag of element a.",
            Utf8(std::wstring(exception.bstrDescription, SysStringLen(exception.bstrDescription))));
  EXPECT_EQ(SourceOf(CLSID_QuorXMLFactory),
            Utf8(std::wstring(exception.bstrSource, SysStringLen(exception.bstrSource))));
}

}  // namespace
}  // namespace quorxml::comtest
