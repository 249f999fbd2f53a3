// Cost per call of building and writing a tree through the COM server, once
// through the virtual tables and once through IDispatch (as scripting
// clients call it), so that COM users can see the overhead. Run under Wine
// by bench/com/run.sh after the server is registered. Prints one Markdown
// table.

#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "QuorXML.h"

namespace {

double Seconds() {
  // The frequency is asked for once, on the first call. The result has an arbitrary zero, so just
  // differences between two calls mean anything.
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Runs `round` (which makes `calls` calls) until at least half a second has
// passed; returns nanoseconds per call.
double NanosPerCall(int calls, const std::function<void()>& round) {
  round();  // warm-up: type information, allocator
  int rounds = 0;
  const double start = Seconds();
  double elapsed = 0;
  // The body runs before the test, so rounds is at least 1 when it divides below. A round in
  // progress at the half second is finished and counted whole.
  do {
    round();
    ++rounds;
    elapsed = Seconds() - start;
  } while (elapsed < 0.5);
  // For example, 50 rounds of 1,000 calls in 0.5 s give 0.5e9 / 50,000 = 10,000 ns.
  return elapsed * 1e9 / (static_cast<double>(rounds) * calls);
}

// Ends the whole process on a failure code, so callers can use their out-parameters straight
// afterwards. Success codes other than S_OK, such as S_FALSE, pass.
void Check(HRESULT hr, const char* what) {
  if (FAILED(hr)) {
    std::fprintf(stderr, "%s failed: 0x%08lX\n", what, static_cast<unsigned long>(hr));
    ExitProcess(1);
  }
}

DISPID IdOf(IDispatch* object, const wchar_t* name) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  Check(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id), "GetIDsOfNames");
  return id;
}

// A method call through IDispatch::Invoke with string arguments, as a script
// engine makes it (arguments in reverse order).
void Invoke(IDispatch* object, DISPID id, std::vector<BSTR> args, VARIANT* result) {
  std::vector<VARIANTARG> variants(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    // With two arguments, args[0] lands in variants[1] and args[1] in variants[0]. The variants
    // borrow the strings and are not cleared here, so the caller still owns and frees them.
    VariantInit(&variants[args.size() - 1 - i]);
    variants[args.size() - 1 - i].vt = VT_BSTR;
    variants[args.size() - 1 - i].bstrVal = args[i];
  }
  DISPPARAMS params{variants.data(), nullptr, static_cast<UINT>(variants.size()), 0};
  Check(object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr), "Invoke");
}

}  // namespace

int main() {
  Check(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), "CoInitializeEx");
  IQuorXMLFactory* factory = nullptr;
  Check(CoCreateInstance(CLSID_QuorXMLFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorXMLFactory,
                         reinterpret_cast<void**>(&factory)),
        "CoCreateInstance");

  const int kChildren = 1000;
  std::vector<BSTR> names;
  // The names run from 100000 to 100999, distinct and of equal length, and are made before timing
  // so that their allocation is not measured.
  for (int i = 0; i < kChildren; ++i) names.push_back(SysAllocString(std::to_wstring(100000 + i).c_str()));
  BSTR root_name = SysAllocString(L"Root");
  BSTR attr = SysAllocString(L"value");
  BSTR value = SysAllocString(L"some text");

  // Through the virtual tables.
  const double vt_add_element = NanosPerCall(kChildren, [&] {
    IQuorElement* root = nullptr;
    Check(factory->CreateRootElement(root_name, &root), "CreateRootElement");
    IQuorSaver* saver = nullptr;
    root->QueryInterface(IID_IQuorSaver, reinterpret_cast<void**>(&saver));
    for (BSTR name : names) {
      IQuorSaver* child = nullptr;
      Check(saver->AddElement(name, &child), "AddElement");
      child->Release();
    }
    saver->Release();
    root->Release();
  });
  IQuorElement* tree = nullptr;
  Check(factory->CreateRootElement(root_name, &tree), "CreateRootElement");
  IQuorSaver* tree_saver = nullptr;
  tree->QueryInterface(IID_IQuorSaver, reinterpret_cast<void**>(&tree_saver));
  // These references are kept so that the attribute rounds can call the children directly, without
  // looking them up.
  std::vector<IQuorSaver*> children;
  for (BSTR name : names) {
    IQuorSaver* child = nullptr;
    Check(tree_saver->AddElement(name, &child), "AddElement");
    children.push_back(child);
  }
  // A new name for each round (a0 in the warm-up, then a1, a2 and so on) means AddAttribute meets
  // a name it has not yet been given. The tree therefore grows with the number of rounds, and so
  // does the text that Persist makes later.
  int generation = 0;
  const double vt_add_attribute = NanosPerCall(kChildren, [&] {
    BSTR name = SysAllocString((L"a" + std::to_wstring(generation++)).c_str());
    for (IQuorSaver* child : children) Check(child->AddAttribute(name, value), "AddAttribute");
    SysFreeString(name);
  });
  // One call per round, so this figure is the time of a whole Persist, including the release of
  // its string. It has to follow the attribute rounds to measure the filled tree.
  const double vt_persist = NanosPerCall(1, [&] {
    BSTR text = nullptr;
    Check(tree->Persist(&text), "Persist");
    SysFreeString(text);
  });
  BSTR sample = nullptr;
  tree->Persist(&sample);
  // SysStringLen counts UTF-16 code units, so a text of 2,500,000 units is shown as 2.50.
  const double persist_mb = SysStringLen(sample) / 1e6;
  SysFreeString(sample);
  for (IQuorSaver* child : children) child->Release();
  tree_saver->Release();
  tree->Release();

  // Through IDispatch: the factory's and the element's dual interfaces.
  const DISPID create_root = IdOf(factory, L"CreateRootElement");
  // The time includes the vectors that Invoke builds for its arguments. VariantClear releases the
  // object held by the result, so the created roots do not pile up between calls.
  const double disp_create = NanosPerCall(kChildren, [&] {
    for (int i = 0; i < kChildren; ++i) {
      VARIANT result;
      VariantInit(&result);
      Invoke(factory, create_root, {root_name}, &result);
      VariantClear(&result);
    }
  });
  IQuorElement* element = nullptr;
  Check(factory->CreateRootElement(root_name, &element), "CreateRootElement");
  const DISPID get_name = IdOf(element, L"GetName");
  const double disp_get_name = NanosPerCall(kChildren, [&] {
    for (int i = 0; i < kChildren; ++i) {
      VARIANT result;
      VariantInit(&result);
      Invoke(element, get_name, {}, &result);
      VariantClear(&result);
    }
  });
  // Frees the returned string inside the loop, as VariantClear does in the dispatch loop above, so
  // that the two GetName figures compare like with like.
  const double vt_get_name = NanosPerCall(kChildren, [&] {
    for (int i = 0; i < kChildren; ++i) {
      BSTR name = nullptr;
      element->GetName(&name);
      SysFreeString(name);
    }
  });
  element->Release();

  std::printf("| call | through | ns per call |\n|---|---|---:|\n");
  std::printf("| `AddElement` (1,000 children of one root) | virtual table | %.0f |\n", vt_add_element);
  std::printf("| `AddAttribute` | virtual table | %.0f |\n", vt_add_attribute);
  std::printf("| `GetName` | virtual table | %.0f |\n", vt_get_name);
  std::printf("| `GetName` | IDispatch::Invoke | %.0f |\n", disp_get_name);
  std::printf("| `CreateRootElement` (with its release) | IDispatch::Invoke | %.0f |\n", disp_create);
  std::printf("| `Persist` of the tree (%.2f MB of text) | virtual table | %.0f |\n", persist_mb, vt_persist);

  for (BSTR name : names) SysFreeString(name);
  SysFreeString(root_name);
  SysFreeString(attr);
  SysFreeString(value);
  // The last interface pointer has to go before CoUninitialize, which may unload the server behind
  // it.
  factory->Release();
  CoUninitialize();
  return 0;
}
