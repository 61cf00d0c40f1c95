/*
 * Produces deliberately faulty HTTP answers for client tests, chosen by a kind string.
 * prepare_fault is consulted first: it sleeps a second and returns false for "slow", returns true
 * for "range7d" only when the range parameter is 7d, and true for every other kind. answer_fault
 * then fills the response: altered copies of the JSON passed as `body`, error statuses whose text
 * repeats the request target and Cookie header, HTML pages, cut, empty, oversized, dripping,
 * truncated or gzip-bomb bodies, and plain numeric statuses. The bomb is built once and shared by
 * every answer that sends it.
 */
#include "fault_answers.hpp"

#include <zlib.h>

#include <chrono>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

namespace standin {

namespace {

using nlohmann::json;

constexpr std::size_t kHugeBytes = 64u << 20;  // an answer of 64 MiB
// 1024 chunks of 1 MiB make 2^30 bytes, which still fits the 32-bit size field of the trailer.
constexpr std::size_t kBombChunk = 1u << 20;
constexpr std::size_t kBombChunks = 1024;  // inflates to 1 GiB
constexpr std::size_t kDripBytes = 100'000;
// The pause before every byte after the first.
constexpr auto kDripEvery = std::chrono::milliseconds(500);

// A gzip stream of 1 GiB of spaces in about 1 MiB: one megabyte deflated on its own (a full
// flush leaves no reference to what came before), repeated, then an empty final block and
// the trailer. Built once, on first use.
const std::string& gzip_bomb() {
    // A function-local static, so the bomb is built once, on first use, even when requests arrive
    // on several threads.
    static const std::string bomb = [] {
        const std::string chunk(kBombChunk, ' ');
        auto deflated = [](const std::string& input, int flush) {
            z_stream z{};
            // Negative window bits give raw deflate, so each call emits only blocks with no zlib
            // header or trailer; the gzip header and trailer are written by hand below.
            deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
            // Sized to deflateBound plus a margin, so a single deflate call consumes the whole
            // input.
            std::string out(deflateBound(&z, input.size()) + 64, '\0');
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
            z.avail_in = static_cast<uInt>(input.size());
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            // total_out is the count of bytes written, so the unused tail of the buffer is
            // trimmed.
            out.resize(z.total_out);
            deflateEnd(&z);
            return out;
        };
        // Z_FULL_FLUSH ends the chunk on a byte boundary without marking it final and resets the
        // history, so the same bytes can be appended 1024 times.
        const std::string block = deflated(chunk, Z_FULL_FLUSH);
        // The CRC of one chunk, combined 1024 times below instead of running crc32 over 1 GiB.
        const uLong chunk_crc = crc32(0L, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
        // A fixed ten-byte gzip header.
        std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03", 10);
        uLong crc = crc32(0L, Z_NULL, 0);
        for (std::size_t i = 0; i < kBombChunks; ++i) {
            out += block;
            // crc32_combine extends the running CRC by one more chunk of the same length, giving
            // the CRC of all the spaces so far.
            crc = crc32_combine(crc, chunk_crc, static_cast<z_off_t>(chunk.size()));
        }
        // Deflating the empty string with Z_FINISH gives an empty block marked final, which closes
        // the stream.
        out += deflated("", Z_FINISH);
        const std::uint32_t size = static_cast<std::uint32_t>(kBombChunk * kBombChunks);
        // The trailer holds the CRC, then the uncompressed size, each as four bytes, least
        // significant first.
        for (const std::uint32_t word : {static_cast<std::uint32_t>(crc), size}) {
            for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((word >> shift) & 0xFF);
        }
        return out;
    }();
    return bomb;
}

// A batch answer padded with white space to kHugeBytes: valid JSON, only too big.
void huge_answer(httplib::Response& res) {
    // The head and tail sit at the two ends of the answer; every byte between them is a space.
    const std::string head = R"({"quoteResponse":{"result":[)";
    const std::string tail = R"(],"error":null}})";
    res.set_content_provider(kHugeBytes, "application/json",
                             [head, tail](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 // Pieces are at most 64 KiB and never run past kHugeBytes; e.g.
                                 // offset 0 with length 1 MiB sends bytes 0 to 65535.
                                 const std::size_t end = std::min(kHugeBytes, offset + std::min<std::size_t>(length, 1 << 16));
                                 std::string piece(end - offset, ' ');
                                 // Copies the part of head that falls inside this piece; only a
                                 // piece starting near offset 0 has any.
                                 for (std::size_t at = offset; at < std::min(end, head.size()); ++at) piece[at - offset] = head[at];
                                 // The tail fills the last tail.size() bytes of the answer; the
                                 // loop copies whatever part of it falls inside this piece.
                                 const std::size_t tail_at = kHugeBytes - tail.size();
                                 for (std::size_t at = std::max(offset, tail_at); at < end; ++at) {
                                     piece[at - offset] = tail[at - tail_at];
                                 }
                                 return sink.write(piece.data(), piece.size());
                             });
}

}  // namespace

bool prepare_fault(const std::string& kind, const httplib::Request& req) {
    // The delay happens here, before any answer is built.
    if (kind == "slow") {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return false;
    }
    // True only for a range parameter of exactly 7d; any other range gives false.
    if (kind == "range7d") return req.get_param_value("range") == "7d";
    return true;
}

void answer_fault(const std::string& kind, const httplib::Request& req, httplib::Response& res, Sessions& sessions,
                  const std::string& body) {
    if (kind == "echo") {
        // A careless server that repeats the request, secrets and all, in its error text.
        res.status = 500;
        // The target includes the query string, so the text repeats every parameter along with the
        // Cookie header.
        const json error = {{"code", "Error"},
                            {"description", "cannot serve " + req.target + " for " + req.get_header_value("Cookie")}};
        res.set_content(json{{"finance", {{"result", nullptr}, {"error", error}}}}.dump(), "application/json");
    } else if (kind == "omit-first" || kind == "noprice-first" || kind == "zero-first" || kind == "none-first" ||
               kind == "result-empty" || kind == "result-null") {
        // Parsing with exceptions off turns invalid text into a discarded value, which is no
        // object, so nothing is edited before the dump.
        json answer = json::parse(body, nullptr, false);
        json* result = answer.is_object() && answer.contains("quoteResponse") ? &answer["quoteResponse"]["result"] : nullptr;
        // These kinds act only on a quoteResponse.result that is an array; result-empty and
        // result-null replace it whatever its length, the others need a first item.
        if (result != nullptr && result->is_array()) {
            if (kind == "result-empty") {
                *result = json::array();
            } else if (kind == "result-null") {
                *result = nullptr;
            } else if (!result->empty()) {
                json& first = (*result)[0];
                if (kind == "omit-first") {
                    result->erase(result->begin());
                } else if (kind == "noprice-first") {
                    first.erase("regularMarketPrice");
                } else if (kind == "zero-first") {
                    first["regularMarketPrice"] = 0;
                } else {
                    // none-first keeps only the symbol, with quoteType NONE.
                    first = json{{"symbol", first["symbol"]}, {"quoteType", "NONE"}};
                }
            }
        }
        // The answer is serialised again from the parsed value, so its spacing and key order can
        // differ from `body`.
        res.set_content(answer.dump(), "application/json");
    } else if (kind == "echo404" || kind == "echo401") {
        // The route's own refusal, its text repeating the request, secrets and all.
        const bool chart = req.path.rfind("/v8/finance/chart/", 0) == 0;
        const std::string echoed = " (" + req.target + " for " + req.get_header_value("Cookie") + ")";
        const bool missing = kind == "echo404";
        res.status = missing ? 404 : 401;
        const json error = {{"code", missing ? "Not Found" : "Unauthorized"},
                            {"description", (missing ? (chart ? "No data found, symbol may be delisted" : "Quote not found")
                                                     : "Invalid Crumb") + echoed}};
        const char* root = missing ? (chart ? "chart" : "quoteSummary") : "finance";
        res.set_content(json{{root, {{"result", nullptr}, {"error", error}}}}.dump(), "application/json");
    } else if (kind == "echo-page") {
        res.set_content("<html><body>cannot serve " + req.target + " for " + req.get_header_value("Cookie") +
                            "</body></html>",
                        "text/html");
    } else if (kind == "page4mb") {
        constexpr std::size_t kPageBytes = 4'000'000;
        // Every piece is 'x' bytes, up to 64 KiB, whatever the offset; the announced length ends
        // the page at four million bytes.
        res.set_content_provider(kPageBytes, "text/html", [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            const std::string piece(std::min<std::size_t>(length, 1 << 16), 'x');
            (void)offset;
            return sink.write(piece.data(), piece.size());
        });
    } else if (kind == "notfound") {
        res.status = 404;
        const bool chart = req.path.rfind("/v8/finance/chart/", 0) == 0;
        // The symbol is the path's last segment.
        const std::string symbol = req.path.substr(req.path.rfind('/') + 1);
        const json error = {{"code", "Not Found"},
                            {"description", chart ? "No data found, symbol may be delisted"
                                                  : "Quote not found for symbol: " + symbol}};
        res.set_content(json{{chart ? "chart" : "quoteSummary", {{"result", nullptr}, {"error", error}}}}.dump(),
                        "application/json");
    } else if (kind == "html") {
        res.set_content("<!DOCTYPE html><html><body><h1>Will be right back...</h1></body></html>", "text/html");
    } else if (kind == "cut") {
        // Half of the normal body, e.g. 41 of 83 bytes, cut wherever it falls, even inside a
        // string.
        res.set_content(body.substr(0, body.size() / 2), "application/json");
    } else if (kind == "empty") {
        res.set_content("", "application/json");
    } else if (kind == "edge429" || kind == "edge429-status") {
        // The rate limit answering as the crumb itself, with 200 or with 429.
        if (kind == "edge429-status") res.status = 429;
        res.set_content("Edge: Too Many Requests", "text/plain");
    } else if (kind == "429-garbled") {
        // The rate limit with a body no client can decode: only its status tells.
        res.status = 429;
        // The header declares gzip for a body that is plain text.
        res.set_header("Content-Encoding", "gzip");
        res.set_content("Edge: Too Many Requests", "text/html");
    } else if (kind == "range7d") {
        res.status = 400;
        const json error = {{"code", "Bad Request"},
                            {"description", "Invalid input - range 7d is not among the valid ranges "
                                            "[1d, 5d, 1mo, 3mo, 6mo, 1y, 2y, 5y, 10y, ytd, max]"}};
        res.set_content(json{{"chart", {{"result", nullptr}, {"error", error}}}}.dump(), "application/json");
    } else if (kind == "huge") {
        huge_answer(res);
    } else if (kind == "bomb") {
        // A reference to the static bomb, so the lambda's capture stays valid after this function
        // returns.
        const std::string& bomb = gzip_bomb();
        res.set_header("Content-Encoding", "gzip");
        res.set_content_provider(bomb.size(), "application/json",
                                 [&bomb](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     // Sends as much of the rest of the bomb, from the given
                                     // offset, as the sink asks for.
                                     return sink.write(bomb.data() + offset, std::min(length, bomb.size() - offset));
                                 });
    } else if (kind == "drip") {
        // One byte of a long answer every half second, until the client gives up.
        res.set_content_provider(kDripBytes, "application/json",
                                 [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     // The first byte goes out at once and each later one after
                                     // half a second, so the 100000 announced bytes would take
                                     // about 14 hours.
                                     if (offset > 0) std::this_thread::sleep_for(kDripEvery);
                                     // Only the opening brace is meaningful; every later byte is a
                                     // space.
                                     const char byte = offset == 0 ? '{' : ' ';
                                     return sink.write(&byte, 1);
                                 });
    } else if (kind == "truncated") {
        // Announces the whole body, sends half of it and drops the connection.
        const std::string half = body.substr(0, body.size() / 2);
        // Announces body.size() + 1 bytes, sends the first half on the first call, and returns
        // false on the next call, ending the connection short.
        res.set_content_provider(body.size() + 1, "application/json",
                                 [half](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     // An empty half fails at once, so a body of one byte or none
                                     // sends nothing at all.
                                     if (offset != 0 || half.empty()) return false;
                                     sink.write(half.data(), half.size());
                                     return true;
                                 });
    } else {
        // Any other kind must be a number; std::stoi throws std::invalid_argument for text that
        // does not start with one, such as a misspelled kind.
        res.status = std::stoi(kind);
        if (res.status == 401) {
            sessions.expire();
            res.set_content(kUnauthorized, "application/json");
        } else if (res.status == 429) {
            res.set_content("Too Many Requests", "text/plain");
        } else {
            // Any other status, e.g. 503, gets a finance error whose description ends with the
            // kind, as in "Service error 503".
            res.set_content(R"({"finance":{"result":null,"error":{"code":"Error","description":"Service error )" + kind +
                                R"("}}})",
                            "application/json");
        }
    }
}

}  // namespace standin
