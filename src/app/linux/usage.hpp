#pragma once
// What `tarnivex --help` prints: in Japanese where the locale is Japanese, else in English.
#include <cstring>

namespace tarnivex::usage {

inline constexpr const char* kUsageJa =
    "使い方: tarnivex [--help | --version]\n"
    "\n"
    "LibreOffice Calc で前面に出ている株の管理ブック（Velmora.xlsm）の株価を Yahoo Finance から\n"
    "取り込んで更新し、結果をメッセージで知らせて終わります。ふだんは Calc の「株価更新」メニューから\n"
    "起動します。\n"
    "\n"
    "環境変数:\n"
    "  MY_NAME              更新するもの: all、保有株管理、損益管理、買いウォッチ、売りウォッチ、\n"
    "                       ティッカー一覧。ないときやほかの値では、シートを選ぶ画面を出します\n"
    "  TARNIVEX_OFFICE      LibreOffice への接続（既定は pipe,name=tarnivex）。拡張機能 tarnivex.oxt を\n"
    "                       追加すると LibreOffice がこの接続を待ち受けます\n"
    "  TARNIVEX_MARKET_URL  Yahoo Finance の代わりに問い合わせる代理（プロキシ）やスタンドイン\n"
    "  TARNIVEX_USER_AGENT  空でなければ、Yahoo Finance にこのブラウザー名（User-Agent）を送ります\n"
    "  TARNIVEX_CACHE       0 のとき、Yahoo Finance の答え（セクター、クッキー）を ~/.cache/tarnivex/ に\n"
    "                       保存しません\n"
    "\n"
    "履歴を残すかどうかはこのパソコンの時計で決まります。日本時間に設定されていないパソコンでは\n"
    "TZ=Asia/Tokyo を付けて LibreOffice と tarnivex を起動してください。\n"
    "\n"
    "終了コード: 更新したとき、またはメッセージで断ったときは 0、更新を続けられなかったときは 1。\n"
    "くわしくは man tarnivex と、使い方ガイド /usr/share/doc/tarnivex/guide-ja.html をご覧ください。\n";

inline constexpr const char* kUsage =
    "Usage: tarnivex [--help | --version]\n"
    "\n"
    "Refreshes the portfolio workbook that is the active document of a running LibreOffice\n"
    "Calc with quotes from the Yahoo Finance service, then shows what it did and exits.\n"
    "\n"
    "Environment:\n"
    "  MY_NAME              what to refresh: all, 保有株管理, 損益管理, 買いウォッチ, 売りウォッチ\n"
    "                       or ティッカー一覧; unset or anything else opens the selection dialog\n"
    "  TARNIVEX_OFFICE      the office's UNO connection (default pipe,name=tarnivex); the office\n"
    "                       must listen on it (the tarnivex.oxt extension makes it do so)\n"
    "  TARNIVEX_MARKET_URL  a proxy or stand-in serving in place of the Yahoo Finance service\n"
    "  TARNIVEX_USER_AGENT  when set and not empty, the User-Agent sent to the service as given\n"
    "  TARNIVEX_CACHE       0: keep nothing of the service's answers (sectors, its session cookie)\n"
    "                       in ~/.cache/tarnivex/ between runs\n"
    "\n"
    "The daily history snapshot is decided from this machine's local time: on a machine not\n"
    "set to Japan time, run it with TZ=Asia/Tokyo.\n"
    "\n"
    "Exit status: 0 after a refresh or a refusal shown in a box, 1 when the run failed.\n"
    "See tarnivex(1) and the user's guide (in Japanese) /usr/share/doc/tarnivex/guide-ja.html.\n";

// The locale's language as the C library reads it for messages: LC_ALL, then LC_MESSAGES,
// then LANG, the first that is set and not empty.
inline bool locale_is_japanese(const char* lc_all, const char* lc_messages, const char* lang) {
    for (const char* value : {lc_all, lc_messages, lang}) {
        if (value != nullptr && *value != '\0') return std::strncmp(value, "ja", 2) == 0;
    }
    return false;
}

}  // namespace tarnivex::usage
