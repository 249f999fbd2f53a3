#ifndef QUORXML_COM_ELEMENT_H_
#define QUORXML_COM_ELEMENT_H_

#include <windows.h>
#include <oaidl.h>

#include <map>
#include <string>

#include "QuorXML.h"
#include "grel/counted_ref.h"
#include "grel/dispatch.h"
#include "grel/grel.h"
#include "grel/inproc.h"

// The server's classes live in quorxml::com, apart from the class library's
// exported classes of the same names.
namespace quorxml::com {

struct ComElementAccess;

// One element of a tree, as a COM object (class QuorElement): the element
// role through IQuorElement, the loader role through IQuorLoader, the saver
// role through IQuorSaver, all three with enumeration through IQuorElement2,
// and with editing and numbers through IQuorElement3, the interface its
// IDispatch serves. A parent holds one reference on each child, and
// every interface pointer handed out carries its own, so a child lives while
// either does. The algorithms are the element core's, over this class's
// data.
class CQuorElement : public CGrelUnknown,
                     public IGrelDispatchImpl<IQuorElement3, &IID_IQuorElement3, &LIBID_QuorXMLLib, 1, 0>,
                     public IQuorLoader,
                     public IQuorSaver,
                     public ISupportErrorInfo {
 public:
  GREL_FORWARD_IUNKNOWN()

  HRESULT FinalConstruct() override { return S_OK; }
  void FinalRelease() override {}

  // IQuorElement
  HRESULT STDMETHODCALLTYPE GetName(BSTR* pName) override;
  HRESULT STDMETHODCALLTYPE Persist(BSTR* pXML) override;
  HRESULT STDMETHODCALLTYPE LoadElement(BSTR xml, long* lPos) override;

  // IQuorLoader, and IQuorElement2 for GetAttribute
  HRESULT STDMETHODCALLTYPE GetAttribute(BSTR name, BSTR* pValue) override;
  HRESULT STDMETHODCALLTYPE GetElement(BSTR name, IQuorLoader** ppLoader) override;

  // IQuorSaver, and IQuorElement2 for AddAttribute
  HRESULT STDMETHODCALLTYPE AddAttribute(BSTR name, BSTR value) override;
  HRESULT STDMETHODCALLTYPE AddElement(BSTR name, IQuorSaver** ppSaver) override;

  // IQuorElement2: the children it hands out are IQuorElement2 as well.
  HRESULT STDMETHODCALLTYPE GetElement(BSTR name, IQuorElement2** ppElement) override;
  HRESULT STDMETHODCALLTYPE AddElement(BSTR name, IQuorElement2** ppElement) override;
  HRESULT STDMETHODCALLTYPE HasAttribute(BSTR name, VARIANT_BOOL* pHas) override;
  HRESULT STDMETHODCALLTYPE HasElement(BSTR name, VARIANT_BOOL* pHas) override;
  // The names as they are now, in table order; later changes to the element
  // do not show in a collection already handed out.
  HRESULT STDMETHODCALLTYPE get_AttributeNames(IQuorNames** ppNames) override;
  HRESULT STDMETHODCALLTYPE get_ElementNames(IQuorNames** ppNames) override;

  // IQuorElement3
  HRESULT STDMETHODCALLTYPE SetAttribute(BSTR name, VARIANT value) override;
  HRESULT STDMETHODCALLTYPE GetNumber(BSTR name, double* pValue) override;
  HRESULT STDMETHODCALLTYPE RemoveAttribute(BSTR name, VARIANT_BOOL* pRemoved) override;
  // The child leaves the table; one that a client still holds lives on as a
  // root, as it does when its parent goes.
  HRESULT STDMETHODCALLTYPE RemoveElement(BSTR name, VARIANT_BOOL* pRemoved) override;

  // The creation function of the class's registration record: a new object
  // with no reference yet.
  static HRESULT CreateObject(CGrelUnknown** ppObj);
  // A new object holding its first reference, stored in *ppv.
  static HRESULT CreateInstance(void** ppv);
  // A new object: *ppElement carries its first reference; *ppObj, if asked
  // for, is the object itself for direct calls.
  static HRESULT NewElement(CQuorElement** ppObj, IQuorElement** ppElement);

  // The name is the caller's BSTR exactly; only the naming rule and the
  // test that it reads back look at its narrow form, which is what the
  // writer puts.
  void InitRoot(BSTR name);
  // The name is a BSTR made from the narrow name.
  void Init(std::string name);
  // Reads the whole of `xml` into this new element strictly: only a text
  // that the writer could have written (see core/strict.h).
  void LoadStrict(const std::string& xml);

 protected:
  // Made by the framework only, as CGrelObject<CQuorElement>, which answers
  // QueryInterface and ISupportErrorInfo from the table: every method of the
  // element's four interfaces sets error information when it fails.
  CQuorElement() = default;
  ~CQuorElement() override;

  static const GrelInterfaceEntry kInterfaces[];

 private:
  friend struct ComElementAccess;

  // A new element named `name` under the naming rule, held by the reference
  // returned.
  static CountedRef<IQuorElement> CreateElement(std::string name);
  // The child `name` (GetElement) or a new child (AddElement), handed out as
  // its interface `iid`.
  template <class Interface>
  HRESULT GetChild(BSTR name, Interface** out, REFIID iid);
  template <class Interface>
  HRESULT AddChild(BSTR name, Interface** out, REFIID iid);
  void LoadElementImpl(const std::string& xml, long* lPos);

  GrelBSTR m_name;
  std::map<std::string, CountedRef<IQuorElement>> m_children;
  std::map<std::string, std::string> m_attributes;
  // Set while a parent's table holds the element: it then keeps its name.
  // A child that outlives its parent through a client's reference is free
  // again.
  bool m_held = false;
};

}  // namespace quorxml::com

#endif  // QUORXML_COM_ELEMENT_H_
