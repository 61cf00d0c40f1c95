/*
 * Builds one run over a platform's backends. Every unit reaches the workbook through one
 * PinnedHost. The holdings and profit-loss updaters share the gate built over the two history
 * units. All four sheet updaters note into one report and share one RunJudgment, which the
 * launcher also takes. The process's exit status is the one run_reporting_failure returns.
 */
#include "launcher/program.hpp"

#include "history/kobetukabu2.hpp"
#include "history/sisan1.hpp"
#include "history/youbi1.hpp"
#include "launcher/launcher.hpp"
#include "launcher/pinned_host.hpp"
#include "updaters/sheet_hoyuukabu16.hpp"
#include "updaters/sheet_kai11.hpp"
#include "updaters/sheet_soneki16.hpp"
#include "updaters/sheet_uri10.hpp"
#include "updaters/zenkousin14.hpp"

namespace tarnivex {

int run_tarnivex(Platform& platform, const std::optional<std::string>& my_name, std::ostream& err) {
    PinnedHost host(platform.host);
    sisan1 assets({host});
    kobetukabu2 stocks({host});
    youbi1 gate({platform.clock, assets, stocks});

    RefreshReport report;
    // One Japan-time reading and one count of the run's stocks, shared by every refresh.
    RunJudgment run(&platform.clock);
    sheet_hoyuukabu16 holdings({host, platform.market, gate, &report, &platform.clock, &run});
    sheet_soneki16 profit_loss({host, platform.market, gate, &report, &platform.clock, &run});
    sheet_kai11 buy_watch({host, platform.market, &report, &run});
    sheet_uri10 sell_watch({host, platform.market, &report, &run});
    zenkousin14 all({host, sell_watch, buy_watch, profit_loss, holdings});

    Updaters updaters{all, holdings, profit_loss, buy_watch, sell_watch};
    // Because it is given &report, the launcher's closing boxes tell what the updaters noted in
    // it.
    Launcher launcher(host, platform.market, platform.ui, platform.clock, updaters, &report, platform.not_active, &run);
    return run_reporting_failure(launcher, platform.ui, my_name, err);
}

}  // namespace tarnivex
