#include "workbook/calc/calc_host.hpp"

#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/PathSubstitution.hpp>
#include <com/sun/star/util/XStringSubstitution.hpp>

#include <chrono>
#include <thread>

#include "common/described.hpp"
#include "common/error.hpp"
#include "workbook/messages.hpp"
#include "workbook/calc/calc_document.hpp"
#include "workbook/calc/uno_support.hpp"

namespace tarnivex {

using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using calc::guarded;

struct CalcHost::Office {
    Reference<css::uno::XComponentContext> remote;
    Reference<css::frame::XDesktop2> desktop;
};


std::string office_connection(const char* env_value) {
    if (env_value == nullptr || *env_value == '\0') return kDefaultOfficeConnection;
    return env_value;
}

CalcHost::CalcHost(std::string connection) : connection_(std::move(connection)) {}

CalcHost::~CalcHost() = default;

void CalcHost::connect() {
    if (!office_) {
        const Reference<css::uno::XComponentContext> local = calc::local_context();
        const rtl::OUString url = calc::to_uno("uno:" + connection_ + ";urp;StarOffice.ComponentContext");
        Reference<css::uno::XComponentContext> remote;
        try {
            // A busy office can drop a new connection during the bridge's own handshake
            // ("Binary URP bridge disposed during call"); nothing of the workbook has been
            // touched then, so the connection is simply made again, twice at most.
            for (int attempt = 1;; ++attempt) {
                try {
                    remote.set(css::bridge::UnoUrlResolver::create(local)->resolve(url), UNO_QUERY_THROW);
                    break;
                } catch (const css::lang::DisposedException&) {
                    if (attempt == 3) throw;
                    std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
                }
            }
        } catch (const css::connection::NoConnectException&) {
            // The extension makes the office listen from its next start; a user who has just
            // added it has most likely not restarted the office yet.
            // The detail keeps both ways in one line each: unopkg add for the package, the
            // option for an office started by hand.
            throw HostError(with_detail(messages::kOfficeNotListening,
                                        "no answer on \"" + connection_ +
                                            "\" (TARNIVEX_OFFICE); unopkg add /usr/share/tarnivex/tarnivex.oxt\n"
                                            "soffice --accept=\"" + connection_ + ";urp;\""));
        } catch (const css::uno::Exception& e) {
            calc::raise_host_error("connecting to LibreOffice on \"" + connection_ + "\"", e);
        }
        auto office = std::make_unique<Office>();
        office->remote = remote;
        office->desktop = guarded("reaching LibreOffice's desktop", [&] { return css::frame::Desktop::create(remote); });
        office_ = std::move(office);
    }
}

// One profile serves one running office (a second office started on it hands over to the
// first), so the profile's location names the office whichever connection reached it.
std::string CalcHost::office_identity() {
    connect();
    return guarded("reading the office's profile folder", [&] {
        const Reference<css::util::XStringSubstitution> paths = css::util::PathSubstitution::create(office_->remote);
        return calc::from_uno(paths->getSubstituteVariableValue("$(user)"));
    });
}

std::shared_ptr<Workbook> CalcHost::active_workbook() {
    connect();
    auto document = guarded("finding the active workbook", [&] {
        return Reference<css::sheet::XSpreadsheetDocument>(office_->desktop->getCurrentComponent(), UNO_QUERY);
    });
    if (!document.is()) {
        throw HostError(with_detail(messages::kOfficeNoSpreadsheet, "no spreadsheet active on \"" + connection_ + "\""));

    }
    return std::make_shared<calc::CalcWorkbook>(document);
}

}  // namespace tarnivex
