/*
 * Serves a fixed list of names to COM clients, by index or through enumerators. The collection
 * wraps the list in a shared pointer to constant data, and an enumerator adds only its own
 * position, so enumerators move independently and keep the list alive after the collection is
 * released. Exceptions raised while producing results become HRESULTs through CatchLadder.
 */
#include "com/names.h"

#include <new>
#include <utility>

#include "grel/grel.h"

namespace quorxml::com {

namespace {

// The collection belongs to the element's class: its failures name it.
template <class Body>
HRESULT NamesCall(Body&& body) noexcept {
  return CatchLadder(CLSID_QuorElement, IID_IQuorNames, std::forward<Body>(body));
}

constexpr char kIndexOutOfRange[] = "Index %1 is out of range.";

}  // namespace

const GrelInterfaceEntry CQuorNames::kInterfaces[] = {
    {&IID_IQuorNames, &GrelInterfaceOf<CQuorNames, IQuorNames>, true},
    {&IID_IDispatch, &GrelInterfaceOf<CQuorNames, IQuorNames>, false},
    {&IID_ISupportErrorInfo, &GrelInterfaceOf<CQuorNames, ISupportErrorInfo>, false},
};

IQuorNames* CQuorNames::Create(std::vector<std::string> names) {
  auto list = std::make_shared<const std::vector<std::string>>(std::move(names));
  return GrelNewObject<CQuorNames>(std::move(list));
}

HRESULT CQuorNames::get_Count(long* pCount) {
  return NamesCall([&] {
    RequireOut(pCount);
    *pCount = static_cast<long>(m_names->size());
  });
}

HRESULT CQuorNames::Item(long index, BSTR* pName) {
  return NamesCall([&] {
    RequireOut(pName);
    // With three names, indexes 0 to 2 pass, while -1 and 3 fail with E_INVALIDARG.
    if (index < 0 || static_cast<std::size_t>(index) >= m_names->size()) {
      std::string message = GrelFormat(kIndexOutOfRange) << index;
      throw GrelResult(E_INVALIDARG, std::move(message), LastDescription::Complete);
    }
    *pName = GrelBSTR((*m_names)[static_cast<std::size_t>(index)]).Detach();
  });
}

HRESULT CQuorNames::_NewEnum(IUnknown** ppEnum) {
  return NamesCall([&] {
    RequireOut(ppEnum);
    *ppEnum = CQuorNameEnum::Create(m_names, 0);
  });
}

const GrelInterfaceEntry CQuorNameEnum::kInterfaces[] = {
    {&IID_IEnumVARIANT, &GrelInterfaceOf<CQuorNameEnum, IEnumVARIANT>, false},
};

IEnumVARIANT* CQuorNameEnum::Create(CQuorNames::List names, std::size_t next) {
  return GrelNewObject<CQuorNameEnum>(std::move(names), next);
}

HRESULT CQuorNameEnum::Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) {
  if (rgVar == nullptr && celt != 0) return E_POINTER;
  // Without a count to fill in, only one item at a time can be asked for.
  if (pCeltFetched == nullptr && celt > 1) return E_INVALIDARG;
  ULONG fetched = 0;
  // The null GUIDs leave the error information without a class or interface; this class's table
  // lists no ISupportErrorInfo either.
  const HRESULT status = CatchLadder(GUID_NULL, GUID_NULL, [&] {
    while (fetched < celt && m_next < m_names->size()) {
      // The string is made before the slot is touched or counted: if that throws, the cleanup
      // below clears only slots that were filled.
      BSTR name = GrelBSTR((*m_names)[m_next]).Detach();
      VariantInit(&rgVar[fetched]);
      rgVar[fetched].vt = VT_BSTR;
      rgVar[fetched].bstrVal = name;
      ++fetched;
      ++m_next;
    }
  });
  if (FAILED(status)) {
    // What was handed out is taken back, and the position with it.
    for (ULONG i = 0; i < fetched; ++i) VariantClear(&rgVar[i]);
    m_next -= fetched;
    if (pCeltFetched) *pCeltFetched = 0;
    return status;
  }
  if (pCeltFetched) *pCeltFetched = fetched;
  // With three names and the position at 2, asking for two yields one name and S_FALSE.
  return fetched == celt ? S_OK : S_FALSE;
}

HRESULT CQuorNameEnum::Skip(ULONG celt) {
  // The position never passes the end, so this cannot wrap; comparing with the remainder also
  // avoids overflow in adding celt. With five names at position 3, Skip(4) stops at 5 and returns
  // S_FALSE.
  const std::size_t left = m_names->size() - m_next;
  if (celt > left) {
    m_next = m_names->size();
    return S_FALSE;
  }
  m_next += celt;
  return S_OK;
}

HRESULT CQuorNameEnum::Reset() {
  m_next = 0;
  return S_OK;
}

HRESULT CQuorNameEnum::Clone(IEnumVARIANT** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  return CatchLadder(GUID_NULL, GUID_NULL, [&] { *ppEnum = Create(m_names, m_next); });
}

}  // namespace quorxml::com
