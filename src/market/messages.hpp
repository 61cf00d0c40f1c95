#pragma once
// Every description the market client gives, in the user's words: a Japanese sentence that says
// what happened and what to do, then, on the next line, the technical detail for whoever helps
// (the host, the HTTP status, the transport's own error text). Each sentence is the reason and the
// advice of its kind as the launcher's failure table (launcher/messages.hpp) words them, so a box
// says the same whichever path it took. The cookie and crumb never appear:
// the client masks them in every detail it takes from outside. docs/market.md and the guide's
// check read this table.
#include <string>

#include "common/described.hpp"

namespace tarnivex::market_texts {

enum class Failure {
    too_many_requests,  // a 429 anywhere, or the crumb's "Too Many Requests" after the last identity
    identity_refused,   // every identity's crumb request refused as too many requests
    name_blocked,       // no cookie host reachable, a name did not resolve (a DNS filter, an ad blocker)
    tls_failed,         // the certificate was refused (an inspecting proxy or antivirus)
    clock_wrong,        // the certificate not yet valid or expired by this computer's clock
    unreachable,        // any other network failure (no connection, refused, timed out, too large)
    consent,            // redirected to the service's consent page
    unauthorized,       // 401 after the one renewal of the session
    route_failed,       // a route answered an HTTP error (404, 403, 5xx after the other host)
    unreadable,         // an answer that cannot be read
    no_session,         // the crumb answer is no crumb
    not_found,          // the service does not know the symbol
    not_a_ticker,       // a ticker cell whose value cannot be a symbol (a date, a blank text)
};

struct Text {
    Failure failure;
    const char* name;      // as docs/market.md and the guide name the case
    const char* sentence;  // what happened and what to do
};

inline constexpr Text kTexts[] = {
    {Failure::too_many_requests, "too-many-requests",
     "Yahoo Finance から問い合わせが多すぎると断られました。30 分から 1 時間ほど待ってから、もう一度実行してください。"},
    {Failure::identity_refused, "identity-refused",
     "Yahoo Finance がこのプログラムのブラウザーの名乗りを受け付けませんでした。"
     "30 分から 1 時間ほど待ってから実行し、続くときは使い方ガイドの「Yahoo Finance に断られ続けるとき」のとおり、"
     "ブラウザーの名乗りを設定してください。"},
    {Failure::name_blocked, "name-blocked",
     "Yahoo Finance のサーバーが見つかりませんでした。このパソコンがインターネットにつながっているか確かめてください。"
     "つながっているときは、広告ブロッカーやセキュリティソフトが Yahoo Finance のサーバーへの接続を止めていないか"
     "確かめてから、もう一度実行してください。"},
    {Failure::tls_failed, "tls-failed",
     "Yahoo Finance との暗号化通信の証明書を確かめられませんでした。ウイルス対策ソフトやプロキシが通信を"
     "検査しているときは、その検査の対象から Yahoo Finance を外してから、もう一度実行してください。"},
    {Failure::clock_wrong, "clock-wrong",
     "このパソコンの日付と時刻がずれているため、Yahoo Finance との暗号化通信を確かめられませんでした。"
     "パソコンの日付と時刻を正しく合わせてから、もう一度実行してください。"},
    {Failure::unreachable, "unreachable",
     "Yahoo Finance と通信できませんでした。このパソコンがインターネットにつながっているか確かめてから、"
     "もう一度実行してください。"},
    {Failure::consent, "consent",
     "Yahoo Finance が同意のページへ案内したため、株価を取得できませんでした。VPN などで海外を経由して"
     "接続しているときは、それを切ってから、もう一度実行してください。"},
    {Failure::unauthorized, "unauthorized",
     "Yahoo Finance が接続の確認（cookie と crumb）を受け付けませんでした。30 分から 1 時間ほど待ってから、"
     "もう一度実行してください。"},
    {Failure::route_failed, "route-failed",
     "Yahoo Finance がエラーを返しました。30 分から 1 時間ほど待ってからもう一度実行し、"
     "続くときは使い方ガイドの「連絡先と新しい版」で新しい版の Tarnivex があるか確かめてください。"},
    {Failure::unreadable, "unreadable",
     "Yahoo Finance の答えを読み取れませんでした。30 分から 1 時間ほど待ってから、もう一度実行してください。"},
    {Failure::no_session, "no-session",
     "Yahoo Finance が接続の確認（cookie と crumb）を渡しませんでした。30 分から 1 時間ほど待ってから、"
     "もう一度実行してください。"},
    {Failure::not_found, "not-found",
     "Yahoo Finance に銘柄「{}」が見つかりませんでした。シートのティッカーを確かめてください。"},
    {Failure::not_a_ticker, "not-a-ticker",
     "ティッカーの欄に、ティッカーとして読めない値（日付や空白など）があります。シートのティッカーを確かめてから、"
     "もう一度実行してください。"},
};

// A ticker cell that cannot be a symbol, named by its sheet and cell: 「売りウォッチ」シートの A6.
inline constexpr const char* kNotATickerAt =
    "「{}」シートの {} に、ティッカーとして読めない値（日付や空白など）があります。そのセルのティッカーを直してから、"
    "もう一度実行してください。";

inline const char* sentence(Failure failure) {
    for (const Text& text : kTexts) {
        if (text.failure == failure) return text.sentence;
    }
    return "";
}

// The description shown: the sentence, then the detail on a line of its own after "詳細: ",
// as every layer's descriptions are put together.
inline std::string described(Failure failure, const std::string& detail) {
    return with_detail(sentence(failure), "Yahoo Finance: " + detail);
}

// The same for a sentence that names the symbol in 「{}」 (not-found).
inline std::string described(Failure failure, const std::string& symbol, const std::string& detail) {
    return with_detail(fill(sentence(failure), {symbol}), "Yahoo Finance: " + detail);
}

}  // namespace tarnivex::market_texts
