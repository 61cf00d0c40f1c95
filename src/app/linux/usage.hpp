#pragma once
// What `tarnivex --help` prints: in Japanese where the locale is Japanese, else in English.
#include <cstring>

namespace tarnivex::usage {

// Each line fits 78 columns in a terminal (a Japanese character takes two): a line wider than
// the terminal is cut inside a word. tests/release/texts.py holds both texts to it.
inline constexpr const char* kUsageJa =
    "使い方: tarnivex [--help | --version]\n"
    "\n"
    "LibreOffice Calc で前面に出ている株の管理ブック（Velmora.xlsm）の株価を\n"
    "Yahoo Finance から取り込んで更新し、結果をメッセージで知らせて終わります。\n"
    "ふだんは Calc の「株価更新」メニューから起動します。\n"
    "\n"
    "環境変数:\n"
    "  MY_NAME              更新するもの: all、保有株管理、損益管理、\n"
    "                       買いウォッチ、売りウォッチ、ティッカー一覧。\n"
    "                       ないときやほかの値では、シートを選ぶ画面を出します\n"
    "  TARNIVEX_OFFICE      LibreOffice への接続（既定は pipe,name=tarnivex）。\n"
    "                       拡張機能 tarnivex.oxt を追加すると、LibreOffice が\n"
    "                       この接続を待ち受けます\n"
    "  TARNIVEX_MARKET_URL  Yahoo Finance の代わりに問い合わせる代理（プロキシ）\n"
    "                       やスタンドイン\n"
    "  TARNIVEX_USER_AGENT  空でなければ、Yahoo Finance にこのブラウザーの名乗り\n"
    "                       （User-Agent）を送ります\n"
    "  TARNIVEX_CACHE       0 のとき、Yahoo Finance の答え（セクター、cookie）を\n"
    "                       ~/.cache/tarnivex/ に保存しません\n"
    "\n"
    "履歴を残すかどうかはこのパソコンの時計で決まります。日本時間に設定されて\n"
    "いないパソコンでは、TZ=Asia/Tokyo を付けて LibreOffice と tarnivex を\n"
    "起動してください。\n"
    "\n"
    "終了コード: 更新したとき、またはメッセージで断ったときは 0、\n"
    "更新を続けられなかったときは 1。\n"
    "\n"
    "くわしくは man tarnivex と、使い方ガイド\n"
    "/usr/share/doc/tarnivex/guide-ja.html をご覧ください。問題を知らせる先と\n"
    "新しい版の入手先は、使い方ガイドの「連絡先と新しい版」にあります。\n";

inline constexpr const char* kUsage =
    "Usage: tarnivex [--help | --version]\n"
    "\n"
    "Refreshes the portfolio workbook that is the active document of a running\n"
    "LibreOffice Calc with quotes from the Yahoo Finance service, then shows what\n"
    "it did and exits.\n"
    "\n"
    "Environment:\n"
    "  MY_NAME              what to refresh: all, 保有株管理, 損益管理,\n"
    "                       買いウォッチ, 売りウォッチ or ティッカー一覧; unset or\n"
    "                       anything else opens the selection dialog\n"
    "  TARNIVEX_OFFICE      the office's UNO connection (default\n"
    "                       pipe,name=tarnivex); the office must listen on it\n"
    "                       (the tarnivex.oxt extension makes it do so)\n"
    "  TARNIVEX_MARKET_URL  a proxy or stand-in serving in place of the service\n"
    "  TARNIVEX_USER_AGENT  when set and not empty, the User-Agent sent to the\n"
    "                       service as given\n"
    "  TARNIVEX_CACHE       0: keep nothing of the service's answers (sectors,\n"
    "                       its session cookie) in ~/.cache/tarnivex/\n"
    "\n"
    "The daily history snapshot is decided from this machine's local time: on a\n"
    "machine not set to Japan time, run it with TZ=Asia/Tokyo.\n"
    "\n"
    "Exit status: 0 after a refresh or a refusal shown in a box, 1 when the run\n"
    "failed.\n"
    "\n"
    "See tarnivex(1) and the user's guide (in Japanese)\n"
    "/usr/share/doc/tarnivex/guide-ja.html. Where to report a problem and where to\n"
    "get a new version: the guide's section 「連絡先と新しい版」.\n";

// The locale's language as the C library reads it for messages: LC_ALL, then LC_MESSAGES,
// then LANG, the first that is set and not empty.
inline bool locale_is_japanese(const char* lc_all, const char* lc_messages, const char* lang) {
    for (const char* value : {lc_all, lc_messages, lang}) {
        if (value != nullptr && *value != '\0') return std::strncmp(value, "ja", 2) == 0;
    }
    return false;
}

}  // namespace tarnivex::usage
