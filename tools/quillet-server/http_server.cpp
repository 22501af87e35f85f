/*
 * Serves HTTP and HTTPS on Boost.Asio and Beast, giving each accepted connection a Session that
 * runs alone on its own strand. A Session reads the header, then the body, with a fresh parser per
 * request under the configured limits. It turns the message into an HttpRequest, runs the
 * listener's routes on a separate worker pool, and posts the reply back to its strand to write. A
 * shared State object holds the io_context, the worker pool, the acceptors and the connection
 * counts per address under one mutex. Sessions keep State alive through a shared_ptr and free
 * their slot in their destructor. Listen must run before Start, since Start begins accepting only
 * on listeners it finds; Stop closes acceptors, lets in-flight requests finish within a grace
 * time, force-closes the rest, then shuts down the workers and the I/O threads.
 */
#include "http_server.h"

// Boost 1.74's Asio uses std::exchange without including <utility>.
#include <utility>
// clang-format off
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
// clang-format on

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace quillet::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

namespace {

// gmtime_r writes into the local tm, so concurrent sessions on different I/O threads do not share
// a static result.
std::string HttpDateNow() {
  const std::time_t now = std::time(nullptr);
  std::tm gmt{};
  gmtime_r(&now, &gmt);
  char buffer[64];
  // The C locale's names, which HTTP dates need (the service never sets a
  // locale).
  std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S GMT", &gmt);
  return buffer;
}

// Gives the elapsed time as "ms=N" for the log's detail field, e.g. "ms=12" when 12 ms have passed
// since the request started.
std::string Milliseconds(SteadyClock::time_point since) {
  return "ms=" + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    SteadyClock::now() - since)
                                    .count());
}

}  // namespace

class SessionBase;

// Owned through shared_ptr by the HttpServer, by the handlers posted for acceptors, and by every
// Session, so it outlives any callback still queued. Fields that sessions and Stop both touch are
// guarded by mutex, except those marked atomic.
struct HttpServer::State : std::enable_shared_from_this<State> {
  State(HttpLimits l, ServerLog& lg) : limits(std::move(l)), log(lg) {}

  struct Acceptor {
    // The acceptor gets its own strand, so its accept loop and Stop's close, both posted to that
    // executor, never run at the same time.
    Acceptor(net::io_context& io, const HttpListener& l)
        : acceptor(net::make_strand(io)), name(l.name), routes(l.routes) {}
    tcp::acceptor acceptor;
    std::string name;
    // Points into the listener's routes, which must stay alive and unchanged while the server
    // runs.
    const HttpRoutes* routes;
    std::shared_ptr<net::ssl::context> tls;
  };

  void Accept(Acceptor& acceptor);
  void OnAccepted(Acceptor& acceptor, tcp::socket socket);
  bool Admit(const std::string& address);
  void Release(const std::string& address);
  void NoteRefusal(const std::string& address, std::string_view why);

  HttpLimits limits;
  ServerLog& log;
  std::unique_ptr<net::io_context> io = std::make_unique<net::io_context>();
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
  std::unique_ptr<net::thread_pool> workers;
  std::vector<std::thread> ioThreads;
  std::vector<std::unique_ptr<Acceptor>> acceptors;

  mutable std::mutex mutex;
  std::condition_variable drained;
  // The number of admitted connections whose Session has not been destroyed yet; Stop waits on
  // drained until this reaches 0.
  std::size_t connections = 0;
  // An entry exists only while its address has at least one connection; Release erases it at zero.
  std::unordered_map<std::string, std::size_t> perAddress;
  // Weak pointers let Stop reach live sessions without keeping any alive; a session removes itself
  // in its destructor.
  std::unordered_map<SessionBase*, std::weak_ptr<SessionBase>> sessions;
  // Requests queued on or running in the worker pool, counted across all sessions to cap the
  // backlog.
  std::atomic<std::size_t> pending{0};
  std::atomic<bool> stopping{false};
  // Set once by Stop; OnStop reads it to cut a reading session's deadline.
  SteadyClock::time_point graceEnd{};
  bool started = false;
  bool stopped = false;

  // Refused connections are logged once per second at most.
  std::atomic<std::int64_t> refusedSinceLog{0};
  std::atomic<std::int64_t> lastRefusalLog{0};
};

// What Stop needs of a session whatever its stream.
class SessionBase {
 public:
  virtual ~SessionBase() = default;
  // Closes the connection when it waits for a request; otherwise lets the
  // request in flight finish before the grace time ends.
  virtual void OnStop() = 0;
  virtual void ForceClose() = 0;
};

namespace {

// One instance per connection. Its callbacks all hold shared_from_this, so the session lives while
// any operation is pending and is destroyed when the last one completes. All its members are
// touched only on its strand; the worker job only reads request_ and routes_ while the strand
// waits for its reply.
template <class Stream>
class Session final : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
 public:
  Session(std::shared_ptr<HttpServer::State> state, Stream stream, std::string client,
          std::string listener, const HttpRoutes* routes, bool tls)
      : state_(std::move(state)),
        stream_(std::move(stream)),
        client_(std::move(client)),
        listener_(std::move(listener)),
        routes_(routes),
        tls_(tls) {}

  // Runs when the last pending operation lets go: it unregisters from Stop's list and gives back
  // the connection slot that Admit took.
  ~Session() override {
    {
      std::lock_guard lock(state_->mutex);
      state_->sessions.erase(this);
    }
    state_->Release(client_);
  }

  void Start() {
    {
      std::lock_guard lock(state_->mutex);
      // Registered before the first read, so a Stop that starts after this point will see the
      // session.
      state_->sessions.emplace(this, this->weak_from_this());
    }
    if constexpr (kTls) {
      phase_ = Phase::kHandshake;
      // The handshake has its own, usually shorter, time limit; the request timeout starts only
      // once ReadHeader runs.
      SetDeadline(SteadyClock::now() + state_->limits.handshakeTimeout);
      stream_.async_handshake(
          net::ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
            if (ec) {
              self->Log(LogLevel::kDebug, "tls-handshake", "dropped", ec.message());
              return self->Close();
            }
            self->ReadHeader();
          });
    } else {
      ReadHeader();
    }
  }

  void OnStop() override {
    // Posted to the session's strand, so phase_, buffer_ and the parser are read without racing
    // the session's own callbacks.
    net::post(Executor(), [self = this->shared_from_this()] {
      // A session is idle when it is in the handshake, or reading with no byte of a new request
      // received. Idle sessions are closed at once.
      const bool waiting = self->phase_ == Phase::kHandshake ||
                           (self->phase_ == Phase::kReading && self->buffer_.size() == 0 &&
                            !self->parser_->got_some());
      if (waiting) return self->Close();
      // A half-received request may go on only until the grace time ends. Sessions that are
      // handling or writing are left alone: Write sees stopping and closes after the reply.
      if (self->phase_ == Phase::kReading && self->deadline_ > self->state_->graceEnd) {
        self->SetDeadline(self->state_->graceEnd);
      }
    });
  }

  void ForceClose() override {
    net::post(Executor(), [self = this->shared_from_this()] { self->Close(); });
  }

 private:
  // Any stream other than the plain TCP stream is treated as TLS.
  static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;
  enum class Phase { kHandshake, kReading, kHandling, kWriting, kClosed };

  auto Executor() { return beast::get_lowest_layer(stream_).get_executor(); }

  void SetDeadline(SteadyClock::time_point when) {
    deadline_ = when;
    beast::get_lowest_layer(stream_).expires_at(when);
  }

  void ReadHeader() {
    // Once stopping, a kept-alive connection is closed instead of waiting for another request.
    if (state_->stopping.load()) return Close();
    phase_ = Phase::kReading;
    started_ = SteadyClock::now();
    // A Beast parser reads only one message, so each request gets a new one with the limits set
    // again.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(state_->limits.maxHeaderBytes));
    parser_->body_limit(state_->limits.maxBodyBytes);
    // This deadline covers the header and the body together; ReadBody does not reset it.
    SetDeadline(SteadyClock::now() + state_->limits.requestTimeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                              self->OnHeader(ec);
                            });
  }

  void OnHeader(beast::error_code ec) {
    if (ec) return OnReadError(ec);
    // The elapsed time in the log is measured from here, so time a kept-alive client spends idle
    // before sending is not counted.
    started_ = SteadyClock::now();
    const auto& header = parser_->get();
    std::size_t count = 0;
    // The header type gives no count of its fields, so they are counted by walking them; repeated
    // names count once each.
    for (auto it = header.begin(); it != header.end(); ++it) ++count;
    if (count > state_->limits.maxHeaderCount) {
      return Refuse(431, "too many header fields");
    }
    // A client that sent Expect: 100-continue waits for this interim reply before sending its
    // body; the capture keeps the interim message alive until the write ends.
    if (beast::iequals(header[http::field::expect], "100-continue")) {
      auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_,
                                                                        header.version());
      http::async_write(
          stream_, *interim,
          [self = this->shared_from_this(), interim](beast::error_code e, std::size_t) {
            if (e) return self->Close();
            self->ReadBody();
          });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    http::async_read(stream_, buffer_, *parser_,
                     [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return self->OnReadError(ec);
                       self->Dispatch();
                     });
  }

  void OnReadError(beast::error_code ec) {
    // The parser reports its size limits as errors; they become 431 and 413 replies instead of a
    // silent close.
    if (ec == http::error::header_limit) return Refuse(431, "header too large");
    if (ec == http::error::body_limit) return Refuse(413, "body too large");
    const bool quiet = ec == http::error::end_of_stream || ec == net::error::eof ||
                       ec == net::error::connection_reset || ec == net::error::operation_aborted ||
                       ec == net::ssl::error::stream_truncated;
    // An idle kept-alive connection that times out is closed without a log line; only a request
    // cut off partway is logged.
    if (ec == beast::error::timeout) {
      if (buffer_.size() > 0 || parser_->got_some()) {
        Log(LogLevel::kInfo, "request", "dropped", "request not received within the time limit");
      }
      return Close();
    }
    // End of stream, reset, abort (from Close or a force-close) and TLS truncation are normal ways
    // for a client to leave, so they close without a reply.
    if (quiet) return Close();
    // Anything else is a malformed request.
    Refuse(400, ec.message());
  }

  // Answers with `status` and closes: the request could not be read whole.
  void Refuse(int status, const std::string& why) {
    // The stream is at an unknown point in the request, so closeAfter_ makes Write close the
    // connection after this reply.
    HttpResponse response;
    response.status = status;
    response.body = why + "\n";
    response.action = "request";
    response.detail = why;
    closeAfter_ = true;
    Write(std::move(response));
  }

  void Dispatch() {
    phase_ = Phase::kHandling;
    // Timing stops while the handler runs, so a slow handler cannot make the socket time out;
    // Write sets a new deadline.
    beast::get_lowest_layer(stream_).expires_never();
    auto message = parser_->release();
    keepAlive_ = message.keep_alive();
    request_ = std::make_shared<HttpRequest>();
    request_->method = std::string(message.method_string());
    const std::string_view target(message.target().data(), message.target().size());
    // The target is split at the first '?'; a target with no '?' gets an empty query.
    const std::size_t question = target.find('?');
    request_->path = std::string(target.substr(0, question));
    if (question != std::string_view::npos)
      request_->query = std::string(target.substr(question + 1));
    for (const auto& field : message) {
      request_->headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    request_->body = std::move(message.body());
    request_->peer = client_;
    // peer keeps the connection's own address; client is the one the trusted proxies allow, taken
    // from the headers when they name one.
    request_->client = state_->limits.trustedProxies.ClientAddress(client_, request_->headers);
    request_->tls = kTls;

    // fetch_add returns the count before this request. With a limit of 64, the request that finds
    // 64 already pending undoes its increment and gets 503 with Retry-After.
    if (state_->pending.fetch_add(1) >= state_->limits.maxPendingRequests) {
      state_->pending.fetch_sub(1);
      HttpResponse busy;
      busy.status = 503;
      busy.body = "busy, try again\n";
      busy.headers.emplace_back("Retry-After", "1");
      busy.detail = "too many requests waiting";
      closeAfter_ = true;
      return Write(std::move(busy));
    }
    net::post(*state_->workers, [self = this->shared_from_this()] {
      auto response = std::make_shared<HttpResponse>();
      try {
        // The worker only reads request_ and the routes here; the response is a fresh object
        // handed back to the strand.
        self->routes_->Handle(*self->request_, *response);
      } catch (const std::exception& e) {
        *response = HttpResponse();
        response->status = 500;
        response->body = "internal error\n";
        response->detail = LogField(e.what(), 200);
      }
      // Decremented on the worker, before the write is posted, so a slow client does not hold a
      // pending slot.
      self->state_->pending.fetch_sub(1);
      net::post(self->Executor(), [self, response] { self->Write(std::move(*response)); });
    });
  }

  void Write(HttpResponse response) {
    // A force-close that ran while the handler worked leaves the session closed, and the reply is
    // dropped.
    if (phase_ == Phase::kClosed) return;
    phase_ = Phase::kWriting;
    // A connection stays open only if the client asked for it, no refusal asked to close, and the
    // server is not stopping.
    keepAlive_ = keepAlive_ && !closeAfter_ && !state_->stopping.load();
    const bool head = request_ && request_->method == "HEAD";
    // Replies are always sent as HTTP/1.1, whatever version the request used.
    const unsigned version = 11;
    SetDeadline(SteadyClock::now() + state_->limits.writeTimeout);

    const auto fill = [&](auto& message) {
      message.result(static_cast<unsigned>(response.status));
      message.set(http::field::date, HttpDateNow());
      message.set(http::field::server, "quillet-server");
      if (!response.contentType.empty())
        message.set(http::field::content_type, response.contentType);
      // set replaces any earlier value, so a handler header with the same name as Date, Server or
      // Content-Type overrides the one set above.
      for (const auto& [name, value] : response.headers) message.set(name, value);
      message.keep_alive(keepAlive_);
    };

    if (!response.filePath.empty() && !head) {
      beast::error_code ec;
      http::file_body::value_type file;
      file.open(response.filePath.c_str(), beast::file_mode::scan, ec);
      if (ec) {
        // A file that cannot be opened becomes a plain 404, sent by the string path below.
        response.filePath.clear();
        response.status = 404;
        response.body = "not found\n";
      } else {
        // A big file may take a while on a slow link, but a reader that
        // takes less than 64 KiB a second is dropped.
        SetDeadline(SteadyClock::now() + state_->limits.writeTimeout +
                    std::chrono::seconds(file.size() / (64 * 1024)));
        // The extra time is one second per 64 KiB. For example, a 10 MiB file gets 10·1024·1024 /
        // 65536 = 160 s on top of writeTimeout.
        auto message = std::make_shared<http::response<http::file_body>>();
        message->version(version);
        fill(*message);
        message->body() = std::move(file);
        message->prepare_payload();
        return Send(message, response);
      }
    }
    if (head) {
      auto message = std::make_shared<http::response<http::empty_body>>();
      message->version(version);
      fill(*message);
      // A HEAD reply carries the Content-Length of the string body without sending it; the file
      // branch above is skipped for HEAD.
      message->content_length(response.body.size());
      return Send(message, response);
    }
    auto message = std::make_shared<http::response<http::string_body>>();
    message->version(version);
    fill(*message);
    message->body() = std::move(response.body);
    message->prepare_payload();
    Send(message, response);
  }

  template <class Message>
  void Send(std::shared_ptr<Message> message, const HttpResponse& response) {
    // Logged as the reply leaves, so lines follow the order of the replies.
    LogExchange(response);
    // The message is captured so it stays alive until async_write finishes with it.
    http::async_write(
        stream_, *message,
        [self = this->shared_from_this(), message](beast::error_code ec, std::size_t) {
          if (ec) {
            self->Log(LogLevel::kDebug, "reply", "not-delivered", ec.message());
            return self->Close();
          }
          if (!self->keepAlive_) return self->Close();
          // Clearing request_ keeps a later refusal on this connection from logging or treating
          // the old request as current.
          self->request_.reset();
          self->ReadHeader();
        });
  }

  void LogExchange(const HttpResponse& response) {
    // The default action is the method and path, such as "GET /index.php", with the path cut to 80
    // characters for the log.
    const std::string action =
        !response.action.empty()
            ? response.action
            : (request_ ? request_->method + " " + LogField(request_->path, 80) : "request");
    const std::string outcome =
        !response.outcome.empty() ? response.outcome : std::to_string(response.status);
    std::string detail = Milliseconds(started_);
    if (!response.detail.empty()) detail = response.detail + " " + detail;
    // Server errors (5xx) log as warnings; every other status, 4xx included, logs at info.
    const LogLevel level = response.status >= 500 ? LogLevel::kWarn : LogLevel::kInfo;
    // A client named by a proxy is logged as the client, with the proxy.
    const std::string& client = request_ ? request_->client : client_;
    if (client != client_) detail += " via=" + client_;
    state_->log.Write(level, client, action, outcome, detail);
  }

  void Log(LogLevel level, std::string_view action, std::string_view outcome,
           const std::string& detail) {
    // Session-level events carry the listener's name, since they may have no request to describe
    // them.
    state_->log.Write(level, client_, action, outcome, listener_ + ": " + detail);
  }

  void Close() {
    // Close may run several times, from a callback error, OnStop or ForceClose; only the first
    // closes the socket. Pending operations then end with operation_aborted.
    if (phase_ == Phase::kClosed) return;
    phase_ = Phase::kClosed;
    beast::error_code ignored;
    auto& socket = beast::get_lowest_layer(stream_).socket();
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
  }

  std::shared_ptr<HttpServer::State> state_;
  Stream stream_;
  std::string client_;
  std::string listener_;
  const HttpRoutes* routes_;
  bool tls_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<HttpRequest> request_;
  Phase phase_ = Phase::kReading;
  bool keepAlive_ = false;
  bool closeAfter_ = false;
  SteadyClock::time_point deadline_{};
  SteadyClock::time_point started_ = SteadyClock::now();
};

}  // namespace

// The global cap applies to everyone; trusted proxies skip only the per-address cap, since many
// clients may arrive through one proxy address.
bool HttpServer::State::Admit(const std::string& address) {
  std::lock_guard lock(mutex);
  if (connections >= limits.maxConnections) return false;
  std::size_t& mine = perAddress[address];
  if (mine >= limits.maxConnectionsPerAddress && !limits.trustedProxies.Contains(address)) {
    return false;
  }
  ++mine;
  ++connections;
  return true;
}

void HttpServer::State::Release(const std::string& address) {
  std::lock_guard lock(mutex);
  if (const auto it = perAddress.find(address); it != perAddress.end()) {
    if (--it->second == 0) perAddress.erase(it);
  }
  // Each Release matches one Admit: only admitted sockets become sessions, and each session calls
  // Release exactly once, in its destructor.
  --connections;
  drained.notify_all();
}

void HttpServer::State::NoteRefusal(const std::string& address, std::string_view why) {
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(SteadyClock::now().time_since_epoch())
          .count();
  // refused counts this refusal and every one not logged yet. Say the last log was in second 99.
  // Three refusals in second 100: the first logs count=1, the next two are held. One refusal in
  // second 101 then logs count=3 and takes the counter back to 0.
  const std::int64_t refused = refusedSinceLog.fetch_add(1) + 1;
  std::int64_t last = lastRefusalLog.load();
  // The compare-exchange lets one caller per second win and log; the others only count.
  if (now > last && lastRefusalLog.compare_exchange_strong(last, now)) {
    refusedSinceLog.fetch_sub(refused);
    log.Write(LogLevel::kWarn, address, "connection", "refused",
              std::string(why) + " count=" + std::to_string(refused));
  }
}

void HttpServer::State::Accept(Acceptor& acceptor) {
  acceptor.acceptor.async_accept(net::make_strand(*io), [self = shared_from_this(), &acceptor](
                                                            beast::error_code ec,
                                                            tcp::socket socket) {
    // Aborted, or the acceptor is closed, means Stop closed it; returning without a new accept
    // ends the loop.
    if (ec == net::error::operation_aborted || !acceptor.acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors or memory: wait a moment rather than spin.
      self->log.Event(LogLevel::kError, "accept", "failed", acceptor.name + ": " + ec.message());
      // The timer is kept alive by its own handler's capture until it fires.
      auto timer = std::make_shared<net::steady_timer>(acceptor.acceptor.get_executor(),
                                                       std::chrono::milliseconds(100));
      // The retry ignores the timer's error, and the acceptor check above ends the loop if Stop
      // closed it meanwhile.
      timer->async_wait([self, &acceptor, timer](beast::error_code) { self->Accept(acceptor); });
      return;
    }
    // Each accepted socket was given a new strand of its own, which becomes the session's
    // executor.
    self->OnAccepted(acceptor, std::move(socket));
    self->Accept(acceptor);
  });
}

void HttpServer::State::OnAccepted(Acceptor& acceptor, tcp::socket socket) {
  beast::error_code ec;
  const auto peer = socket.remote_endpoint(ec);
  // A peer that has already left, or a server that is stopping, gets its socket dropped here
  // without a session or slot.
  if (ec || stopping.load()) return;
  std::string address = peer.address().to_string();
  if (!Admit(address)) {
    NoteRefusal(address, "too many connections");
    socket.close(ec);
    return;
  }
  // Nagle's delay is turned off so small replies go out without waiting; a failure is ignored.
  socket.set_option(tcp::no_delay(true), ec);
  auto self = shared_from_this();
  if (acceptor.tls) {
    using TlsStream = beast::ssl_stream<beast::tcp_stream>;
    std::make_shared<Session<TlsStream>>(
        self, TlsStream(beast::tcp_stream(std::move(socket)), *acceptor.tls), std::move(address),
        acceptor.name, acceptor.routes, true)
        ->Start();
  } else {
    std::make_shared<Session<beast::tcp_stream>>(self, beast::tcp_stream(std::move(socket)),
                                                 std::move(address), acceptor.name, acceptor.routes,
                                                 false)
        ->Start();
  }
}

HttpServer::HttpServer(HttpLimits limits, ServerLog& log)
    : state_(std::make_shared<State>(std::move(limits), log)) {}

// Stops with no grace time; this does nothing if Stop was already called.
HttpServer::~HttpServer() { Stop(std::chrono::milliseconds(0)); }

// Returns the port actually bound, which differs from listener.port when that is 0, or -1 with
// *error filled when error is not null.
int HttpServer::Listen(const HttpListener& listener, std::string* error) {
  auto acceptor = std::make_unique<State::Acceptor>(*state_->io, listener);
  const auto fail = [&](const std::string& cause) {
    if (error) {
      *error =
          "cannot listen on " + listener.bind + ":" + std::to_string(listener.port) + ": " + cause;
    }
    return -1;
  };
  if (listener.routes == nullptr) return fail("no routes");
  if (listener.tls) {
    auto context = std::make_shared<net::ssl::context>(net::ssl::context::tls_server);
    beast::error_code ec;
    // Only TLS 1.2 and later are offered: SSLv2, SSLv3, TLS 1.0 and 1.1 are all turned off.
    context->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                             net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                             net::ssl::context::no_tlsv1_1,
                         ec);
    context->use_certificate_chain(net::buffer(listener.tls->certificateChainPem), ec);
    // The key is loaded only if the chain loaded, so ec reports the first failure.
    if (!ec) {
      context->use_private_key(net::buffer(listener.tls->privateKeyPem), net::ssl::context::pem,
                               ec);
    }
    if (ec) return fail("TLS certificate or key unusable: " + ec.message());
    acceptor->tls = std::move(context);
  }
  beast::error_code ec;
  const auto address = net::ip::make_address(listener.bind, ec);
  if (ec) return fail(ec.message());
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(listener.port));
  auto& a = acceptor->acceptor;
  a.open(endpoint.protocol(), ec);
  // SO_REUSEADDR lets a restarted server bind over connections in TIME_WAIT;
  // SO_REUSEPORT is never set, so a second server on a taken port fails
  // instead of silently sharing the clients.
  if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(endpoint, ec);
  if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return fail(ec.message());
  // The port is read back from the socket so that a listener bound to port 0 learns the port the
  // system chose.
  const int port = a.local_endpoint(ec).port();
  std::lock_guard lock(state_->mutex);
  state_->acceptors.push_back(std::move(acceptor));
  return port;
}

void HttpServer::Start() {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    // Start runs once and never after Stop, so a second call, or one after Stop, does nothing.
    if (s.started || s.stopped) return;
    s.started = true;
  }
  // The work guard keeps io->run from returning while no connection is open.
  s.work.emplace(s.io->get_executor());
  int workers = s.limits.workerThreads;
  // A value of 0 or less picks the number of hardware threads, with at least 2.
  if (workers <= 0) workers = std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
  s.workers = std::make_unique<net::thread_pool>(static_cast<std::size_t>(workers));
  for (auto& acceptor : s.acceptors) {
    // The first accept is posted to the acceptor's own strand, where Stop later posts its close.
    net::post(acceptor->acceptor.get_executor(),
              [state = state_, a = acceptor.get()] { state->Accept(*a); });
  }
  // At least one thread runs the io_context, even when ioThreads is 0 or less.
  for (int i = 0; i < std::max(1, s.limits.ioThreads); ++i) {
    s.ioThreads.emplace_back([io = s.io.get()] { io->run(); });
  }
}

// Grace time bounds how long a request in flight may still finish. For example, with Stop(5 s),
// sessions busy at the call have until five seconds later before they are force-closed.
void HttpServer::Stop(std::chrono::milliseconds grace) {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    // Stop runs once; the destructor's call after an explicit Stop returns here.
    if (s.stopped) return;
    s.stopped = true;
    s.graceEnd = SteadyClock::now() + grace;
  }
  // Set after graceEnd is written and before sessions are told, so OnStop and Write see the flag
  // and the deadline.
  s.stopping.store(true);
  // Sessions are locked into shared_ptrs under the mutex, but OnStop is called outside it, since a
  // session's destructor takes the same mutex.
  std::vector<std::shared_ptr<SessionBase>> live;
  {
    std::lock_guard lock(s.mutex);
    for (auto& [raw, weak] : s.sessions) {
      if (auto session = weak.lock()) live.push_back(std::move(session));
    }
  }
  for (auto& acceptor : s.acceptors) {
    net::post(acceptor->acceptor.get_executor(), [a = acceptor.get()] {
      beast::error_code ignored;
      a->acceptor.close(ignored);
    });
  }
  // Without Start no I/O thread runs, so there is nothing to wait for and the sessions go straight
  // to the force-close below.
  if (s.started) {
    for (auto& session : live) session->OnStop();
    live.clear();
    std::unique_lock lock(s.mutex);
    // Returns when every admitted connection is gone, or when graceEnd passes.
    s.drained.wait_until(lock, s.graceEnd, [&] { return s.connections == 0; });
    for (auto& [raw, weak] : s.sessions) {
      if (auto session = weak.lock()) live.push_back(std::move(session));
    }
  }
  // Sessions still alive after the grace time are closed on their strands, whatever request they
  // are in.
  for (auto& session : live) session->ForceClose();
  live.clear();
  if (s.workers) {
    // Jobs not yet started are dropped; running handlers finish.
    s.workers->stop();
    s.workers->join();
    s.workers.reset();
  }
  // Dropping the guard lets io->run return once the posted closes and their callbacks have
  // drained.
  s.work.reset();
  {
    std::unique_lock lock(s.mutex);
    // A short wait gives the posted closes time to run and the sessions time to release their
    // slots before the io_context stops.
    s.drained.wait_for(lock, std::chrono::milliseconds(200), [&] { return s.connections == 0; });
  }
  s.io->stop();
  // Joining the I/O threads ensures no callback runs while the acceptors and the io_context are
  // destroyed.
  for (auto& thread : s.ioThreads) thread.join();
  s.ioThreads.clear();
  s.acceptors.clear();
  // Destroys what still waits in the queue (sessions among it) while their
  // io_context is alive.
  s.io.reset();
}

// Counts admitted connections whose sessions have not been destroyed yet, read under the mutex.
std::size_t HttpServer::OpenConnections() const {
  std::lock_guard lock(state_->mutex);
  return state_->connections;
}

}  // namespace quillet::server
