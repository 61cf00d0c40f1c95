#pragma once
// IUnknown for an object of the program's own that implements one COM interface: its
// reference count, born at one, the object deleted at the last Release.
#include <atomic>

#include "common/windows/com.hpp"

namespace tarnivex::win {

template <class Interface>
class ComObject : public Interface {
public:
    explicit ComObject(REFIID iid) : iid_(iid) {}
    virtual ~ComObject() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (riid == IID_IUnknown || riid == iid_) {
            *out = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }

private:
    IID iid_;
    std::atomic<ULONG> refs_{1};
};

}  // namespace tarnivex::win
