#include "workbook/calc/uno_support.hpp"

#include <com/sun/star/uno/Any.hxx>
#include <rtl/string.hxx>

#include <csignal>

#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

#include "common/described.hpp"
#include "common/error.hpp"
#include "workbook/messages.hpp"

namespace tarnivex::calc {

rtl::OUString to_uno(std::string_view utf8) {
    // A narrow literal handed to OUString is read as Latin-1: always decode UTF-8 here.
    return rtl::OStringToOUString(rtl::OString(utf8.data(), static_cast<sal_Int32>(utf8.size())),
                                  RTL_TEXTENCODING_UTF8);
}

std::string from_uno(const rtl::OUString& text) {
    const rtl::OString utf8 = rtl::OUStringToOString(text, RTL_TEXTENCODING_UTF8);
    return std::string(utf8.getStr(), static_cast<std::size_t>(utf8.getLength()));
}

void raise_host_error(std::string_view what, const css::uno::Exception& e) {
    std::string description(what);
    std::string message = from_uno(e.Message);
    if (message.empty()) {
        // Called inside the handler, so the caught exception's own type can be named.
        message = from_uno(cppu::getCaughtException().getValueTypeName());
    }
    description += ": ";
    description += message;
    throw HostError(with_detail(messages::kOfficeFailed, description));
}

// The process's own UNO context, made once: the bridge to the office is built on it.
css::uno::Reference<css::uno::XComponentContext> local_context() {
    static css::uno::Reference<css::uno::XComponentContext> context = [] {
        // The bridge writes to a pipe the office may have closed: ignored, SIGPIPE becomes the
        // bridge's DisposedException (and so a HostError) instead of ending the process.
        std::signal(SIGPIPE, SIG_IGN);
        // Without it the bridge cannot find the office's type libraries and crashes.
        rtl::Bootstrap::set("URE_BOOTSTRAP", "vnd.sun.star.pathname:" TARNIVEX_LO_PROGRAM "/fundamentalrc");
        try {
            return cppu::defaultBootstrap_InitialComponentContext();
        } catch (const cppu::BootstrapException& e) {
            throw HostError(with_detail(messages::kUnoUnavailable,
                                        "cannot start UNO from " TARNIVEX_LO_PROGRAM ": " + from_uno(e.getMessage())));
        } catch (const css::uno::Exception& e) {
            // The office's own message, under the sentence for a missing office.
            std::string message = from_uno(e.Message);
            if (message.empty()) message = from_uno(cppu::getCaughtException().getValueTypeName());
            throw HostError(with_detail(messages::kUnoUnavailable, "starting UNO from " TARNIVEX_LO_PROGRAM ": " + message));

        }
    }();
    return context;
}

}  // namespace tarnivex::calc
