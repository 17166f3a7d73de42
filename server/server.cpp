/*
 * Serves the page, the making of tables and the WebSockets of the players, all from handlers run
 * by one io_context. A connection goes from Accept, through ProxiedConnection if a trusted proxy
 * opened it, to Admit, which counts it by address, then to an HttpSession; an upgrade moves its
 * stream into a Socket, which passes messages to Tables and sends what it is given. The count in
 * connections must be taken back exactly once by whoever holds the connection last. Objects live
 * as long as a pending handler holds them, so one that starts nothing new goes away. RunServer
 * fixes the order of starting and stopping.
 */
#include "server/server.h"

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <nlohmann/json.hpp>

#include "server/proxy_header.h"
#include "server/tables.h"

namespace server {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* ServerName = "vornadeli-server";
// The page may run its own scripts and styles and speak to this server, and
// nothing else: no inline script, no other origin, no frames.
constexpr const char* PagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

struct PageFile {
    std::string type, body;
};

// The state shared by the handlers, kept without a lock because RunServer runs io on a single
// thread. io comes first so that on an early return it is destroyed after the members below it.
struct Server {
    asio::io_context io{1};
    Config config;
    std::optional<ssl::context> tls;
    std::map<std::string, PageFile> page;  // by name, read once at start
    std::map<std::string, int> connections;  // open connections by client address
    // Null until root has been given up; set before the first connection is accepted.
    std::unique_ptr<Tables> tables;
};

const char* ContentType(const std::string& name)
{
    // The extension is matched with its case: "a.PNG" goes out as application/octet-stream, and
    // browsers are told elsewhere not to guess the type.
    const std::string ext = fs::path(name).extension().string();
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".js") return "text/javascript; charset=utf-8";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".png") return "image/png";
    if (ext == ".svg") return "image/svg+xml";
    return "application/octet-stream";
}

// Every file of the page folder is read once; requests are answered from
// memory by exact name, so that no request's path ever reaches the disk.
bool LoadPage(Server& s, std::string& why)
{
    std::error_code ec;
    // Folders inside are passed over, not entered. If the page folder cannot be opened, the
    // iterator is at its end from the start, the loop does not run, and ec still holds the error
    // below.
    for (const auto& e : fs::directory_iterator(s.config.pageDir, ec)) {
        if (!e.is_regular_file(ec)) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string name = e.path().filename().string();
        s.page[name] = {ContentType(name), std::move(body)};
    }
    if (ec || !s.page.count("index.html")) {
        why = "no page in " + s.config.pageDir + " (index.html missing)";
        return false;
    }
    return true;
}

// ---- The WebSocket of a page ----------------------------------------------

template <class Stream>
class Socket : public Peer, public std::enable_shared_from_this<Socket<Stream>> {
public:
    // The connection arrives already counted by Admit; from here on Finish owes the taking back of
    // that count.
    Socket(Server& s, Stream&& stream, std::string address, std::string tableId)
        : s_(s), ws_(std::move(stream)), address_(std::move(address)), tableId_(std::move(tableId)), hello_(s.io)
    {
    }

    // Catches a socket whose handlers were dropped without a Finish; after an earlier one it does
    // nothing.
    ~Socket() override { Finish(); }

    void Run(http::request<http::string_body> request)
    {
        const Limits& limits = s_.config.limits;
        // The last value has Beast send pings of its own on a quiet connection, so that a page
        // that is idle but still there is not taken for gone.
        websocket::stream_base::timeout timeouts{std::chrono::seconds(limits.handshakeSeconds),
                                                 std::chrono::seconds(limits.idleSeconds), true};
        ws_.set_option(timeouts);
        ws_.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& r) { r.set(http::field::server, ServerName); }));
        // A longer message fails the read itself and ends the connection without a word. One below
        // this but above messageBytes still reaches Heard, which can close with a reason.
        ws_.read_message_max(16384);
        // The deadline set for the HTTP request still stands on the TCP stream and would cut the
        // game off in the middle; from now on the WebSocket's own timeouts watch.
        beast::get_lowest_layer(ws_).expires_never();
        ws_.async_accept(request, [self = this->shared_from_this()](beast::error_code ec) {
            if (ec) return self->Finish();
            self->hello_.expires_after(std::chrono::seconds(self->s_.config.limits.handshakeSeconds));
            // A weak pointer, so that the timer does not keep a dead socket alive.
            self->hello_.async_wait([w = std::weak_ptr<Socket>(self)](beast::error_code e) {
                // The role is looked at again because a cancel that comes when the timer has
                // already run out does not stop its handler.
                if (auto me = w.lock(); me && !e && me->role == Role::None && !me->closing_)
                    me->Close(4008, "No hello in time.");
            });
            self->Read();
        });
    }

    void SendText(std::string text) override { Queue(false, std::move(text)); }
    void SendBinary(std::string bytes) override { Queue(true, std::move(bytes)); }
    void PictureChanged() override
    {
        // Only a mark is set. The update is asked for when Write is free to send it, so several
        // changes during one slow write become a single update.
        pictureDirty_ = true;
        Write();
    }
    void Close(int code, const std::string& reason) override
    {
        // The first reason stands: a later Close changes neither the code nor the text.
        if (closing_) return;
        closing_ = true;
        // The tables hear of it later, never in the middle of their own call.
        asio::post(s_.io, [self = this->shared_from_this()] {
            if (self->s_.tables) self->s_.tables->Gone(*self);
        });
        // Put in the queue directly, since Queue drops everything once closing_ is set. The page
        // thus gets the whole reason as its last message, before the close frame.
        queue_.push_back({false, json{{"t", "closed"}, {"code", code}, {"reason", reason}}.dump()});
        closeCode_ = code;
        // A close frame has room for 125 bytes, two of them the code, so the reason in it is cut
        // short.
        closeReason_ = reason.substr(0, 120);
        Write();
    }
    const std::string& Address() const override { return address_; }

private:
    // A page that sends without taking in its answers is not read further
    // until they have gone: what it can make the server hold stays small.
    bool Backlogged() const { return queue_.size() > 256 || queued_ > (256u << 10); }

    void Read()
    {
        // The next read is started only after Heard is done, so messages are handled one at a time
        // and in order.
        ws_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->Finish();
            self->Heard();
            if (self->Backlogged())
                self->readPaused_ = true;
            else
                self->Read();
        });
    }

    void Heard()
    {
        std::string text = beast::buffers_to_string(buffer_.data());
        // Emptied before any return, because the next read appends to what the buffer still holds.
        buffer_.consume(buffer_.size());
        // Reading goes on after Close, but what arrives is dropped.
        if (closing_) return;
        if (!ws_.got_text()) return Close(4006, "Messages are text.");
        if (text.size() > s_.config.limits.messageBytes)
            return Close(4005, "Message too large: " + std::to_string(s_.config.limits.messageBytes) + " bytes at most.");
        ClientMessage m;
        std::string why;
        if (!ParseClientMessage(text, m, why)) return Close(4007, "Not a message of this game: " + why + ".");
        if (role == Role::None) {
            if (m.kind != ClientMessage::Kind::Hello) return Close(4002, "Say hello first.");
            // One try a connection: a hello that the tables refuse closes the socket.
            if (!s_.tables->Hello(*this, tableId_, m.token, why)) return Close(4010, why);
            hello_.cancel();
            return;
        }
        s_.tables->Message(*this, m);
    }

    void Queue(bool binary, std::string bytes)
    {
        if (closing_) return;
        // Counted before the test below, so the new message is part of the sum. The limits come in
        // two steps: above 256 KiB waiting, the page is no longer read; above 16 MiB it is let go.
        queued_ += bytes.size();
        queue_.push_back({binary, std::move(bytes)});
        // A page that takes nothing in is let go before it holds much.
        if (queued_ > (16u << 20)) return Close(4009, "This page took in too little of what it was sent.");
        Write();
    }

    // Sends the queue one message at a time, as Beast allows one write at once on a stream. It may
    // be called at any moment: during a write it does nothing, and the handler of that write calls
    // it again. An empty queue on a closing socket leads to the close frame.
    void Write()
    {
        if (writing_ || finished_) return;
        // The picture as it stands goes before what was said after it
        // changed, so that a page that hears the game waits shows its screen.
        if (pictureDirty_ && !closing_) {
            pictureDirty_ = false;
            std::string update = s_.tables->PictureUpdate(*this);
            if (!update.empty()) {
                queued_ += update.size();
                // The front is free to change here because no write is under way; during one, its
                // handler would count and remove the wrong message.
                queue_.push_front({true, std::move(update)});
            }
        }
        if (queue_.empty()) {
            // Reached only when the queue is empty, so the reason and everything before it have
            // gone out. closeSent_ keeps a later call from closing a second time.
            if (closing_ && !closeSent_) {
                closeSent_ = true;
                writing_ = true;
                ws_.async_close(websocket::close_reason(static_cast<websocket::close_code>(closeCode_), closeReason_),
                                [self = this->shared_from_this()](beast::error_code) {
                                    self->writing_ = false;
                                    self->Finish();
                                });
            }
            return;
        }
        writing_ = true;
        ws_.binary(queue_.front().first);
        // The buffer points into the front of the deque, which must stay there until the handler
        // removes it. Adding at the back meanwhile does not move it.
        ws_.async_write(asio::buffer(queue_.front().second),
                        [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                            self->writing_ = false;
                            if (ec) return self->Finish();
                            self->queued_ -= self->queue_.front().second.size();
                            self->queue_.pop_front();
                            // The one place where paused reading starts again; without it a page
                            // that had fallen behind would never be heard again.
                            if (self->readPaused_ && !self->Backlogged() && !self->finished_) {
                                self->readPaused_ = false;
                                self->Read();
                            }
                            self->Write();
                        });
    }

    // The end of every socket, whether by error, by close or by the destructor; finished_ makes it
    // happen once, so the count is not taken back twice.
    void Finish()
    {
        if (finished_) return;
        finished_ = true;
        hello_.cancel();
        // After a Close the tables are told twice, here and by the call it posted, so Gone has to
        // bear a repeat for the same socket.
        if (s_.tables) s_.tables->Gone(*this);
        // An address without connections loses its entry, or the map would grow with each address
        // ever seen.
        if (auto it = s_.connections.find(address_); it != s_.connections.end() && --it->second <= 0)
            s_.connections.erase(it);
        beast::error_code ec;
        // A read still pending now ends with an error, and its handler lets go of its hold on the
        // socket.
        beast::get_lowest_layer(ws_).socket().close(ec);
    }

    Server& s_;
    websocket::stream<Stream> ws_;
    std::string address_, tableId_;
    asio::steady_timer hello_;
    beast::flat_buffer buffer_;
    // What waits to be sent, true for binary and false for text. During a write the front one is
    // in use.
    std::deque<std::pair<bool, std::string>> queue_;
    // The bytes waiting, by which Backlogged and Queue judge a slow page.
    std::size_t queued_ = 0;
    bool writing_ = false, pictureDirty_ = false, closing_ = false, closeSent_ = false, finished_ = false,
         readPaused_ = false;
    int closeCode_ = 1000;
    std::string closeReason_;
};

// ---- HTTP --------------------------------------------------------------------

template <class Body>
void Secure(http::response<Body>& r)
{
    r.set(http::field::server, ServerName);
    r.set("Content-Security-Policy", PagePolicy);
    r.set("X-Content-Type-Options", "nosniff");
    r.set("X-Frame-Options", "DENY");
    r.set("Referrer-Policy", "no-referrer");
    // This covers the answer to CreateTable as well, which carries the host's token and should
    // stay in no cache.
    r.set(http::field::cache_control, "no-store");
}

http::response<http::string_body> Answer(const http::request<http::string_body>& req, http::status status,
                                         std::string body, const char* type = "text/plain; charset=utf-8")
{
    http::response<http::string_body> r{status, req.version()};
    Secure(r);
    r.set(http::field::content_type, type);
    r.keep_alive(req.keep_alive());
    r.body() = std::move(body);
    // Sets Content-Length from the body, so it has to come after the body is in place.
    r.prepare_payload();
    return r;
}

// /t/ID or /t/ID/ws: the table's id, else empty.
std::string TableInPath(std::string_view path, bool socket)
{
    if (path.substr(0, 3) != "/t/") return {};
    path.remove_prefix(3);
    std::size_t slash = path.find('/');
    std::string_view id = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash);
    // "/t/ab-1/ws" gives "ab-1" when a socket is asked for and nothing when a page is; "/t/ab-1"
    // the other way round. "/t/ab-1/" is neither.
    if (socket != (rest == "/ws") || (!socket && !rest.empty())) return {};
    if (id.empty() || id.size() > 40) return {};
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return {};
    return std::string(id);
}

// The WebSocket's Origin: one of those allowed, or the request's own host.
bool OriginAllowed(const Server& s, const http::request<http::string_body>& req)
{
    auto origin = req.find(http::field::origin);
    if (origin == req.end()) return true;  // not a browser: its token is its only key
    const std::string value(origin->value());
    // A configured list replaces the rule of the own host: the server's own origin must then be in
    // the list too.
    if (!s.config.origins.empty())
        return std::find(s.config.origins.begin(), s.config.origins.end(), value) != s.config.origins.end();
    auto host = req.find(http::field::host);
    if (host == req.end()) return false;
    const std::string h(host->value());
    // Either scheme will do: behind a proxy that ends TLS the page is https while this server
    // speaks plain HTTP.
    return value == "http://" + h || value == "https://" + h;
}

// Checks the JSON of a request for a table, lets Tables make it, and answers with the table's id
// and the host's token. Refusals are JSON as well, with the reason under "error".
http::response<http::string_body> CreateTable(Server& s, const http::request<http::string_body>& req,
                                              const std::string& address)
{
    auto refuse = [&](http::status status, const std::string& why) {
        return Answer(req, status, json{{"error", why}}.dump(), "application/json");
    };
    // Only the page's own script can send JSON here; a form of another site cannot.
    auto type = req.find(http::field::content_type);
    // Sixteen characters are the length of "application/json", so a charset after it is let
    // through.
    if (type == req.end() || std::string_view(type->value()).substr(0, 16) != "application/json")
        return refuse(http::status::unsupported_media_type, "The lobby takes JSON.");
    if (req.find(http::field::origin) != req.end() && !OriginAllowed(s, req))
        return refuse(http::status::forbidden, "Tables are made from this server's own page.");
    json j = json::parse(req.body(), nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("players") || !j["players"].is_number_unsigned())
        return refuse(http::status::bad_request, "Say how many players (2 to 6).");
    std::vector<int> computers;
    if (j.contains("computers")) {
        if (!j["computers"].is_array() || j["computers"].size() > 6)
            return refuse(http::status::bad_request, "The computer seats are a list of seat numbers.");
        for (const json& c : j["computers"]) {
            if (!c.is_number_unsigned() || c.get<unsigned>() > 6)
                return refuse(http::status::bad_request, "The computer seats are a list of seat numbers.");
            if (std::find(computers.begin(), computers.end(), c.get<int>()) != computers.end())
                return refuse(http::status::bad_request, "A computer seat is listed twice.");
            computers.push_back(c.get<int>());
        }
    }
    // Unlike players and computers, these two are not refused when missing or of the wrong type:
    // the table is then not open, and the language is empty.
    bool open = j.contains("open") && j["open"].is_boolean() && j["open"].get<bool>();
    std::string language = j.contains("language") && j["language"].is_string() ? j["language"].get<std::string>() : "";
    const unsigned players = j["players"].get<unsigned>();
    Tables::Created created;
    std::string why;
    // A number above 6 is passed on as 0, so that one like 4000000000 does not turn negative as an
    // int. A refusal while the unfinished tables are at their limit is answered as 503, any other
    // as 400.
    if (!s.tables->Create(players > 6 ? 0 : static_cast<int>(players), computers, open, language, address, created, why))
        return refuse(s.tables->Unfinished() >= s.config.limits.tables ? http::status::service_unavailable
                                                                       : http::status::bad_request,
                      why);
    return Answer(req, http::status::created, json{{"id", created.id}, {"host", created.hostToken}}.dump(),
                  "application/json");
}

template <class Stream>
class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    // Bytes that were read along with a proxy's header go into buffer_, where the parser finds
    // them before it reads the stream.
    HttpSession(Server& s, Stream&& stream, std::string address, beast::flat_buffer early)
        : s_(s), stream_(std::move(stream)), address_(std::move(address)), buffer_(std::move(early))
    {
    }
    ~HttpSession()
    {
        // After an upgrade the count belongs to the Socket; taking it back here too would let the
        // address open more than its share.
        if (!handedOver_)
            if (auto it = s_.connections.find(address_); it != s_.connections.end() && --it->second <= 0)
                s_.connections.erase(it);
    }

    void Run() { Read(); }

private:
    void Read()
    {
        // A parser serves one request, so each gets a new one. buffer_ is kept, since it may
        // already hold the start of the next request.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(s_.config.limits.requestBytes));
        parser_->body_limit(s_.config.limits.requestBytes);
        // The whole request within the handshake's time: a client that
        // sends it a byte at a time is let go.
        beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(s_.config.limits.handshakeSeconds));
        http::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            // The answer is built from an empty request because the real one was never read in
            // full; the connection ends after it.
            if (ec == http::error::header_limit || ec == http::error::body_limit)
                return self->Send(Answer(http::request<http::string_body>{}, http::status::payload_too_large,
                                         "Request too large.\n"),
                                  false);
            // A client that went away or took too long hears nothing; one
            // that sent what is no HTTP request is told so.
            if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::operation_aborted ||
                ec == asio::error::connection_reset || ec == asio::error::eof)
                return;
            if (ec)
                return self->Send(Answer(http::request<http::string_body>{}, http::status::bad_request,
                                         "Not an HTTP request.\n"),
                                  false);
            self->Handle(self->parser_->release());
        });
    }

    void Handle(http::request<http::string_body> req)
    {
        const std::string target(req.target());
        // The query is cut off for choosing what to serve; without a "?" the whole target is the
        // path.
        const std::string path = target.substr(0, target.find('?'));
        if (websocket::is_upgrade(req)) {
            const std::string id = TableInPath(path, true);
            if (id.empty()) return Send(Answer(req, http::status::not_found, "No such socket.\n"), false);
            if (!OriginAllowed(s_, req))
                return Send(Answer(req, http::status::forbidden, "This page's origin may not play here.\n"), false);
            // Set before the stream moves out: from here on this session may neither use stream_
            // nor touch the count.
            handedOver_ = true;
            std::make_shared<Socket<Stream>>(s_, std::move(stream_), address_, id)->Run(std::move(req));
            return;
        }
        if (req.method() == http::verb::post && path == "/api/tables") return Send(CreateTable(s_, req, address_), req.keep_alive());
        if (req.method() != http::verb::get && req.method() != http::verb::head)
            return Send(Answer(req, http::status::method_not_allowed, "Not here.\n"), req.keep_alive());
        std::string name;
        // Any well-formed table path gets the same page, whether the table exists or not; that
        // comes out when the page says hello over its WebSocket.
        if (path == "/" || !TableInPath(path, false).empty())
            name = "index.html";
        else if (path.substr(0, 6) == "/page/")
            name = path.substr(6);
        else if (path == "/healthz")
            return Send(Answer(req, http::status::ok, "ok\n"), req.keep_alive());
        // A path that fits nothing leaves name empty and ends in the same 404 as an unknown file.
        auto file = s_.page.find(name);
        if (name.empty() || name.find('/') != std::string::npos || file == s_.page.end())
            return Send(Answer(req, http::status::not_found, "Not found.\n"), req.keep_alive());
        auto r = Answer(req, http::status::ok, file->second.body, file->second.type.c_str());
        // Cleared only after Answer has set Content-Length, so HEAD tells the size that GET would
        // send.
        if (req.method() == http::verb::head) r.body().clear();
        Send(std::move(r), req.keep_alive());
    }

    void Send(http::response<http::string_body> response, bool keepAlive)
    {
        response.keep_alive(keepAlive);
        // The write refers to the response until it is done; the handler holds this pointer to
        // keep it alive that long.
        auto r = std::make_shared<http::response<http::string_body>>(std::move(response));
        http::async_write(stream_, *r, [self = this->shared_from_this(), r, keepAlive](beast::error_code ec, std::size_t) {
            if (ec) return;
            // The next request is read only once this answer is out, so requests sent in a row are
            // answered in order.
            if (keepAlive) return self->Read();
            beast::error_code e;
            beast::get_lowest_layer(self->stream_).socket().shutdown(tcp::socket::shutdown_send, e);
        });
    }

    Server& s_;
    Stream stream_;
    std::string address_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    bool handedOver_ = false;
};

// ---- Accepting ---------------------------------------------------------------

// The connection is let go with the reason in plain HTTP. The answer goes
// out at once; then what the client sends is read and dropped until it is
// done, for a second at most: a socket closed with bytes unread resets the
// connection, and the client (or the proxy before it) would lose the answer.
class Refusal : public std::enable_shared_from_this<Refusal> {
public:
    Refusal(tcp::socket socket, std::string_view status, std::string_view reason)
        : socket_(std::move(socket)), timer_(socket_.get_executor()),
          answer_("HTTP/1.1 " + std::string(status) +
                  "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
                  std::to_string(reason.size()) + "\r\n\r\n" + std::string(reason))
    {
    }

    void Run()
    {
        timer_.expires_after(std::chrono::seconds(1));
        // The timer holds the refusal weakly; the write and the reads keep it alive. When time
        // runs out, closing the socket fails the pending one, and with that the object goes.
        timer_.async_wait([w = std::weak_ptr<Refusal>(shared_from_this())](beast::error_code ec) {
            if (auto me = w.lock(); me && !ec) {
                beast::error_code e;
                me->socket_.close(e);
            }
        });
        asio::async_write(socket_, asio::buffer(answer_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                self->timer_.cancel();
                return;
            }
            beast::error_code e;
            // Closes only the sending side: the client sees the end of the answer while its own
            // bytes can still be taken in.
            self->socket_.shutdown(tcp::socket::shutdown_send, e);
            self->Drain();
        });
    }

private:
    void Drain()
    {
        socket_.async_read_some(asio::buffer(sink_), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
            self->read_ += n;
            // No further read is started, so the last hold on the object goes and its socket
            // closes. The limit of 64 KiB stops a client that sends without end before the second
            // is over.
            if (ec || self->read_ > 64 * 1024)
                self->timer_.cancel();
            else
                self->Drain();
        });
    }

    tcp::socket socket_;
    asio::steady_timer timer_;
    std::string answer_;
    char sink_[1024];
    std::size_t read_ = 0;
};

void Refuse(tcp::socket socket, std::string_view status, std::string_view reason)
{
    // Nobody keeps the pointer; the handlers started in Run do.
    std::make_shared<Refusal>(std::move(socket), status, reason)->Run();
}

// A client at its address: counted, and its connection served (TLS first,
// where the server speaks it). early: what it sent after a proxy's header.
void Admit(Server& s, tcp::socket socket, const std::string& address, beast::flat_buffer early)
{
    // The lookup makes an entry of 0 for a new address. If the limit is 0 that entry is removed
    // again, so that refused addresses do not pile up. The reference stays good while other
    // entries come and go.
    int& open = s.connections[address];
    if (open >= s.config.limits.connectionsPerAddress) {
        if (open == 0) s.connections.erase(address);
        return Refuse(std::move(socket), "503 Service Unavailable", "Too many connections from your address; later.");
    }
    // From here each way out owes one back: a failed handshake below, the end of an HttpSession,
    // or the Finish of a Socket.
    ++open;
    beast::tcp_stream stream(std::move(socket));
    if (!s.tls) {
        std::make_shared<HttpSession<beast::tcp_stream>>(s, std::move(stream), address, std::move(early))->Run();
        return;
    }
    // No session exists during the handshake, so the stream and the early bytes are kept alive by
    // the handler that holds them.
    auto tlsStream = std::make_shared<beast::ssl_stream<beast::tcp_stream>>(std::move(stream), *s.tls);
    auto bytes = std::make_shared<beast::flat_buffer>(std::move(early));
    beast::get_lowest_layer(*tlsStream).expires_after(std::chrono::seconds(s.config.limits.handshakeSeconds));
    // The early bytes are the start of the client's TLS handshake and are taken as if just read
    // from the socket, so the session afterwards begins with an empty buffer. This form also hands
    // the handler a byte count, which it passes over.
    tlsStream->async_handshake(ssl::stream_base::server, bytes->data(),
                               [&s, tlsStream, bytes, address](beast::error_code he, auto...) {
                                   if (he) {
                                       if (auto it = s.connections.find(address);
                                           it != s.connections.end() && --it->second <= 0)
                                           s.connections.erase(it);
                                       return;
                                   }
                                   std::make_shared<HttpSession<beast::ssl_stream<beast::tcp_stream>>>(
                                       s, std::move(*tlsStream), address, beast::flat_buffer())
                                       ->Run();
                               });
}

// A connection from a trusted proxy begins with a PROXY header naming the
// client; the client is counted and served from there. A connection of such
// a proxy without one is let go: the proxy is set up wrong, and its clients
// would all be counted as one.
class ProxiedConnection : public std::enable_shared_from_this<ProxiedConnection> {
public:
    ProxiedConnection(Server& s, tcp::socket socket, std::string proxy)
        : s_(s), socket_(std::move(socket)), proxy_(std::move(proxy)), timer_(s.io), buffer_(MaxProxyHeader + 4096)
    {
    }

    void Run()
    {
        timer_.expires_after(std::chrono::seconds(s_.config.limits.handshakeSeconds));
        timer_.async_wait([w = std::weak_ptr<ProxiedConnection>(shared_from_this())](beast::error_code ec) {
            if (auto me = w.lock(); me && !ec) {
                beast::error_code e;
                me->socket_.close(e);
            }
        });
        Read();
    }

private:
    void Read()
    {
        // Only the room that is left is asked for. It cannot reach zero while the header is
        // unfinished: a header is settled by 536 bytes at the latest, and the buffer takes 4096
        // more.
        socket_.async_read_some(buffer_.prepare(MaxProxyHeader + 4096 - buffer_.size()),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    if (ec) {
                                        self->timer_.cancel();
                                        return;
                                    }
                                    self->buffer_.commit(n);
                                    self->Heard();
                                });
    }

    void Heard()
    {
        // A view into buffer_, which ends with the consume below; the client's address in h is a
        // string of its own.
        const std::string_view bytes(static_cast<const char*>(buffer_.data().data()), buffer_.size());
        const ProxyHeader h = ParseProxyHeader(bytes);
        if (h.status == ProxyHeader::Status::NeedMore) return Read();
        timer_.cancel();
        if (h.status == ProxyHeader::Status::Bad) {
            std::cerr << "vornadeli-server: a connection of the trusted proxy " << proxy_ << " let go: " << h.why
                      << std::endl;
            return Refuse(std::move(socket_), "400 Bad Request", "A trusted proxy's connection begins with a PROXY header.");
        }
        buffer_.consume(h.length);
        beast::flat_buffer early;
        // What came after the header belongs to the client, the start of a request or of a TLS
        // handshake, and goes along to Admit; if lost, the client would wait for an answer to
        // bytes nobody read.
        early.commit(asio::buffer_copy(early.prepare(buffer_.size()), buffer_.data()));
        // A header that names nobody, as for a health check, is counted under the proxy's own
        // address.
        Admit(s_, std::move(socket_), h.client.empty() ? proxy_ : h.client, std::move(early));
    }

    Server& s_;
    tcp::socket socket_;
    std::string proxy_;
    asio::steady_timer timer_;
    beast::flat_buffer buffer_;
};

void Accept(Server& s, tcp::acceptor& acceptor)
{
    acceptor.async_accept(asio::make_strand(s.io), [&s, &acceptor](beast::error_code ec, tcp::socket socket) {
        // Closing the acceptor ends the wait with this error, and no further accept is started.
        if (ec == asio::error::operation_aborted) return;
        if (!ec) {
            beast::error_code e;
            // A key is a few bytes and its picture one message: each goes out
            // at once, never held back to be joined with the next.
            socket.set_option(tcp::no_delay(true), e);
            // This fails if the client has already gone. Such connections are all counted together
            // under "?".
            auto remote = socket.remote_endpoint(e);
            std::string address = e ? std::string("?") : CanonicalAddress(remote.address().to_string());
            if (address.empty()) address = "?";
            const auto& trusted = s.config.trustedProxies;
            if (std::find(trusted.begin(), trusted.end(), address) != trusted.end())
                std::make_shared<ProxiedConnection>(s, std::move(socket), address)->Run();
            else
                Admit(s, std::move(socket), address, beast::flat_buffer());
        } else {
            // Out of descriptors (or memory): the connection waits in the
            // queue, and accepting again at once would fail at once, for
            // ever, with all of a core. Said once, tried again in a while.
            static bool told = false;
            if (!told) {
                told = true;
                std::cerr << "vornadeli-server: cannot take a connection: " << ec.message()
                          << " (trying again every 100 ms)" << std::endl;
            }
            // The timer is held by its own handler, or it would be destroyed at the end of this
            // block and the wait cancelled.
            auto wait = std::make_shared<asio::steady_timer>(s.io, std::chrono::milliseconds(100));
            wait->async_wait([&s, &acceptor, wait](beast::error_code we) {
                // The server may have been told to stop during the wait, which closes the
                // acceptor.
                if (!we && acceptor.is_open()) Accept(s, acceptor);
            });
            // Going on to the call below would start a second chain of accepts beside the one the
            // timer starts.
            return;
        }
        Accept(s, acceptor);
    });
}

// Started as root, the server becomes the given user (or nobody) once its
// socket is open, and the state folder is made that user's.
bool DropRoot(const Config& config, std::string& why)
{
    // Without root there is nothing to give up, and the configured user is not looked at.
    if (::geteuid() != 0) return true;
    const std::string name = config.user.empty() ? "nobody" : config.user;
    const passwd* pw = ::getpwnam(name.c_str());
    // The comma sets the reason and then returns false, here and in the lines below.
    if (!pw) return why = "no user " + name + " to run as", false;
    // Done while still root, since an ordinary user cannot give a folder away. Only the folder
    // itself changes hands, not what is already in it.
    if (::chown(config.stateDir.c_str(), pw->pw_uid, pw->pw_gid) != 0) return why = "cannot give " + config.stateDir + " to " + name, false;
    // The user comes last: once root is gone, the process may no longer change its groups.
    if (::setgroups(0, nullptr) != 0 || ::setgid(pw->pw_gid) != 0 || ::setuid(pw->pw_uid) != 0)
        return why = "cannot become " + name, false;
    // Getting root back must fail; if it works, the change was not for good, and the server does
    // not start.
    if (::setuid(0) == 0) return why = "root could be had again", false;
    // Asked as the new user, so that a closed folder is reported at the start and not when the
    // first table is saved or run.
    if (::access(config.stateDir.c_str(), W_OK | X_OK) != 0)
        return why = "the state folder " + config.stateDir + " cannot be written by " + name +
                     " (a folder above it is closed to that user)", false;
    if (::access(config.tableProgram.c_str(), X_OK) != 0)
        return why = "the games' program " + config.tableProgram + " cannot be run by " + name +
                     " (a folder above it is closed to that user)", false;
    return true;
}

bool MakeStateFolder(const std::string& folder, std::string& why)
{
    std::error_code ec;
    // A folder that is already there is no error, and its rights are set below just the same.
    fs::create_directories(folder, ec);
    if (ec) return why = "cannot make the state folder " + folder + ": " + ec.message(), false;
    ::chmod(folder.c_str(), 0700);
    // Everything the server makes from here on is its own alone.
    ::umask(077);
    return true;
}

}  // namespace

// Starts in a fixed order: page, state folder, certificate and port while the process may still be
// root, then the tables as the ordinary user. It returns only if starting fails; a normal stop
// ends the process inside.
int RunServer(const Config& config)
{
    Server s;
    s.config = config;
    std::string why;
    // Every seat's socket and every game's is a descriptor: as many as the
    // system allows this process, not the 1,024 a service is given at first.
    if (rlimit r{}; ::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &r);
    }
    if (!LoadPage(s, why) || !MakeStateFolder(config.stateDir, why)) {
        std::cerr << "vornadeli-server: " << why << "\n";
        return 1;
    }
    if (!config.certificate.empty()) {
        // Whether tls holds a value is what tells Admit to speak TLS; without a certificate it
        // stays empty and connections are plain HTTP.
        s.tls.emplace(ssl::context::tls_server);
        s.tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                           ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
        beast::error_code ec;
        s.tls->use_certificate_chain_file(config.certificate, ec);
        // Read before root is given up, so the key file may be one that only root can open. Each
        // step runs only if the one before it worked, which keeps the first error in ec.
        if (!ec) s.tls->use_private_key_file(config.privateKey, ssl::context::pem, ec);
        if (ec) {
            std::cerr << "vornadeli-server: cannot use the certificate " << config.certificate << " and key "
                      << config.privateKey << ": " << ec.message() << "\n";
            return 1;
        }
    }
    beast::error_code ec;
    auto address = asio::ip::make_address(config.listenHost, ec);
    if (ec) {
        std::cerr << "vornadeli-server: bad address to listen on: " << config.listenHost << "\n";
        return 64;
    }
    tcp::acceptor acceptor(s.io);
    tcp::endpoint endpoint(address, config.listenPort);
    acceptor.open(endpoint.protocol(), ec);
    // Has to be set before bind; it lets a restarted server take the port while old connections on
    // it are still fading out.
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        std::cerr << "vornadeli-server: cannot listen on " << config.listenHost << ":" << config.listenPort << ": "
                  << ec.message() << "\n";
        return 1;
    }
    // After bind, because a low port may need root, and before the tables, so that whatever they
    // start or write belongs to the ordinary user.
    if (!DropRoot(config, why)) {
        std::cerr << "vornadeli-server: " << why << "\n";
        return 1;
    }
    s.tables = std::make_unique<Tables>(s.io, s.config);
    s.tables->Start();
    // A port asked for as 0 is the one the system chose; said on the first line.
    std::cout << "vornadeli-server: listening on " << (s.tls ? "https://" : "http://")
              << acceptor.local_endpoint().address().to_string() << ":" << acceptor.local_endpoint().port() << " with "
              << s.tables->Count() << " tables from " << config.stateDir << std::endl;
    // This only asks for a connection; no handler runs before io.run below.
    Accept(s, acceptor);
    asio::signal_set stop(s.io, SIGTERM, SIGINT);
    // The acceptor closes first so that nobody new comes in, then the tables stop, and only then
    // the loop. The captured locals are still alive, as io.run is called from this same function.
    stop.async_wait([&](beast::error_code, int) {
        acceptor.close();
        s.tables->Stop();
        s.io.stop();
    });
    s.io.run();
    // Everything of the tables is on disk and their games are ended; the
    // sessions still queued in the io_context would outlive the tables they
    // point to if the server were taken down member by member.
    std::cout.flush();
    // Flushed by hand because _exit leaves without destructors or the usual writing out of
    // streams.
    std::cerr.flush();
    ::_exit(0);
}

}  // namespace server
