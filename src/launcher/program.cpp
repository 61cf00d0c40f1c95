#include "launcher/program.hpp"

#include "history/kobetukabu2.hpp"
#include "history/sisan1.hpp"
#include "history/youbi1.hpp"
#include "launcher/launcher.hpp"
#include "updaters/sheet_hoyuukabu16.hpp"
#include "updaters/sheet_kai11.hpp"
#include "updaters/sheet_soneki16.hpp"
#include "updaters/sheet_uri10.hpp"
#include "updaters/zenkousin14.hpp"

namespace tarnivex {

int run_tarnivex(Platform& platform, const std::optional<std::string>& my_name, std::ostream& err) {
    sisan1 assets({platform.host});
    kobetukabu2 stocks({platform.host});
    youbi1 gate({platform.clock, assets, stocks});

    sheet_hoyuukabu16 holdings({platform.host, platform.market, gate});
    sheet_soneki16 profit_loss({platform.host, platform.market, gate});
    sheet_kai11 buy_watch({platform.host, platform.market});
    sheet_uri10 sell_watch({platform.host, platform.market});
    zenkousin14 all({platform.host, sell_watch, buy_watch, profit_loss, holdings});

    Updaters updaters{all, holdings, profit_loss, buy_watch, sell_watch};
    Launcher launcher(platform.host, platform.market, platform.ui, platform.clock, updaters, platform.not_active);

    return run_reporting_failure(launcher, platform.ui, my_name, err);
}

}  // namespace tarnivex
