#pragma once
// What the Calc backend's sources share: texts between UTF-8 and UNO, and the one place
// where UNO exceptions become the core's HostError.
#include <string>
#include <string_view>

#include <com/sun/star/uno/Exception.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <cppuhelper/exc_hlp.hxx>
#include <rtl/ustring.hxx>

namespace tarnivex::calc {

rtl::OUString to_uno(std::string_view utf8);
std::string from_uno(const rtl::OUString& text);

// The HostError for a UNO exception caught while doing `what`: the step, the office's
// message, and the exception's type when the office gave no message.
[[noreturn]] void raise_host_error(std::string_view what, const css::uno::Exception& e);

// The process's own UNO context, made once; the bridge to an office is built on it.
css::uno::Reference<css::uno::XComponentContext> local_context();

// Runs `call`, translating any UNO exception it raises; every call into the office goes
// through here.
template <class Call>
decltype(auto) guarded(std::string_view what, Call&& call) {
    try {
        return call();
    } catch (const css::uno::Exception& e) {
        raise_host_error(what, e);
    }
}

}  // namespace tarnivex::calc
