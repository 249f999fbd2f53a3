#ifndef GREL_COUNTED_REF_H_
#define GREL_COUNTED_REF_H_

#include <windows.h>
#include <unknwn.h>

#include <utility>

#include "grel/checks.h"

namespace Grel {

// A counted reference: holds one reference on an interface, released when
// the holder lets go. Calls through it check for null first, so a missing
// object fails with a GrelResult instead of a fault.
template <class Interface>
class CountedRef {
 public:
  CountedRef() noexcept = default;
  // Takes over a reference the caller already holds.
  static CountedRef Adopt(Interface* owned) noexcept {
    CountedRef ref;
    ref.m_p = owned;
    return ref;
  }
  CountedRef(const CountedRef& other) noexcept : m_p(other.m_p) {
    if (m_p) m_p->AddRef();
  }
  CountedRef(CountedRef&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  CountedRef& operator=(CountedRef other) noexcept {
    std::swap(m_p, other.m_p);
    return *this;
  }
  ~CountedRef() { Release(); }

  Interface* operator->() const {
    CheckNullDereference(m_p);
    return m_p;
  }
  Interface* get() const noexcept { return m_p; }
  explicit operator bool() const noexcept { return m_p != nullptr; }

  // Hands the reference to the caller.
  Interface* Detach() noexcept { return std::exchange(m_p, nullptr); }
  void Release() noexcept {
    if (Interface* p = std::exchange(m_p, nullptr)) p->Release();
  }

 private:
  Interface* m_p = nullptr;
};

}  // namespace Grel

using Grel::CountedRef;

#endif  // GREL_COUNTED_REF_H_
