#pragma once
// Owners for COM references, BSTRs and VARIANTs, and the apartment the program enters
// once. Included only by Windows backend .cpp files and their tests.
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <string>
#include <utility>

namespace tarnivex::win {

// One counted reference, released when the owner goes.
template <class T>
class ComRef {
public:
    ComRef() = default;
    // Takes over a reference the caller already holds (an out-parameter's).
    static ComRef adopt(T* p) {
        ComRef r;
        r.p_ = p;
        return r;
    }
    // Adds a reference of its own.
    static ComRef share(T* p) {
        if (p) p->AddRef();
        return adopt(p);
    }
    ComRef(const ComRef& o) : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    ComRef(ComRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComRef& operator=(ComRef o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ComRef() {
        if (p_) p_->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For an out-parameter: releases what is held first.
    T** put() {
        *this = ComRef();
        return &p_;
    }
    T* detach() { return std::exchange(p_, nullptr); }

private:
    T* p_ = nullptr;
};

class Bstr {
public:
    explicit Bstr(const std::wstring& text);
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(b_); }
    BSTR get() const { return b_; }

private:
    BSTR b_;
};

// A VARIANT cleared when the owner goes.
class Variant {
public:
    Variant() { VariantInit(&v_); }
    Variant(const Variant& o) {
        VariantInit(&v_);
        VariantCopy(&v_, const_cast<VARIANT*>(&o.v_));
    }
    Variant& operator=(const Variant& o) {
        if (this != &o) VariantCopy(&v_, const_cast<VARIANT*>(&o.v_));
        return *this;
    }
    Variant(Variant&& o) noexcept {
        v_ = o.v_;
        VariantInit(&o.v_);
    }
    ~Variant() { VariantClear(&v_); }
    VARIANT* get() { return &v_; }
    const VARIANT* get() const { return &v_; }
    VARIANT* operator->() { return &v_; }
    const VARIANT* operator->() const { return &v_; }
    // For an out-parameter: clears what is held first.
    VARIANT* put() {
        VariantClear(&v_);
        return &v_;
    }
    VARIANT release() {
        VARIANT out = v_;
        VariantInit(&v_);
        return out;
    }

private:
    VARIANT v_;
};

// The program's single-threaded apartment, entered once at start and left at exit.
class ComApartment {
public:
    ComApartment();  // raises HostError when COM cannot start
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() { CoUninitialize(); }
};

// The system's own text for an HRESULT or a Win32 error, without the trailing line end;
// its number in hexadecimal when the system has no text for it.
std::string system_message(DWORD code);
std::string hresult_text(HRESULT hr);

}  // namespace tarnivex::win
