#include "zub/realtime/test_server.hpp"

#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <fmt/format.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "zub/realtime/protocol.hpp"

namespace zub::realtime {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using beast::error_code;

std::string percent_decode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
        hex(text[i + 2]) >= 0) {
      out += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

namespace {

std::string query_value(std::string_view target, std::string_view name) {
  auto q = target.find('?');
  if (q == std::string_view::npos) return {};
  std::string_view rest = target.substr(q + 1);
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    auto eq = pair.find('=');
    if (pair.substr(0, eq) == name) return percent_decode(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return {};
}

std::string bio_text(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  return std::string(data, std::size_t(n));
}

// A self-signed certificate for 127.0.0.1 (its own root) and its key, both PEM.
std::pair<std::string, std::string> make_test_certificate() {
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  std::unique_ptr<X509, void (*)(X509*)> cert(X509_new(), X509_free);
  if (!key || !cert) throw std::runtime_error("test server: cannot make a certificate");
  X509* x = cert.get();
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
  X509_set_pubkey(x, key.get());
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(x, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, {NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
  }
  X509_sign(x, key.get(), EVP_sha256());
  std::unique_ptr<BIO, int (*)(BIO*)> cert_bio(BIO_new(BIO_s_mem()), BIO_free);
  std::unique_ptr<BIO, int (*)(BIO*)> key_bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_X509(cert_bio.get(), x);
  PEM_write_bio_PrivateKey(key_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  return {bio_text(cert_bio.get()), bio_text(key_bio.get())};
}

struct Object {
  std::uint32_t id = 0;
  std::uint32_t owner = 0;
  std::uint8_t flags = 0;
  std::string key;
  TransformUpdate transform;
  std::string scope;
};

}  // namespace

struct RealtimeTestServer::Impl {
  struct SessionBase {
    virtual ~SessionBase() = default;
    virtual void send(Bytes bytes) = 0;
    virtual void cut() = 0;
    std::string scope;
    std::uint32_t client_id = 0;
    bool joined = false;
  };

  // One connection, plain or over TLS: the HTTP request is read on the stream below
  // the WebSocket, which then takes it over.
  template <class Next>
  struct Session : SessionBase, std::enable_shared_from_this<Session<Next>> {
    Impl* server;
    websocket::stream<Next> ws;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    std::deque<std::shared_ptr<Bytes>> outbox;

    template <class... A>
    explicit Session(Impl* s, A&&... next) : server(s), ws(std::forward<A>(next)...) {}

    void start() {
      auto self = this->shared_from_this();
      if constexpr (std::is_same_v<Next, tcp::socket>) {
        read_request();
      } else {
        ws.next_layer().async_handshake(ssl::stream_base::server, [self](error_code ec) {
          if (!ec) self->read_request();
        });
      }
    }

    void read_request() {
      auto self = this->shared_from_this();
      http::async_read(ws.next_layer(), buffer, request, [self](error_code ec, std::size_t) {
        if (!ec) self->on_request();
      });
    }

    void shut() {
      error_code ignored;
      beast::get_lowest_layer(ws).shutdown(tcp::socket::shutdown_both, ignored);
    }

    template <class Response>
    void answer(std::shared_ptr<Response> res) {
      auto self = this->shared_from_this();
      http::async_write(ws.next_layer(), *res, [self, res](error_code, std::size_t) { self->shut(); });
    }

    void on_request() {
      if (!websocket::is_upgrade(request)) return answer_token_request();
      std::string target(request.target());
      std::string offered(request[http::field::sec_websocket_protocol]);
      {
        std::lock_guard lock(server->mutex);
        server->targets.push_back(target);
        auto comma = offered.find(", ");
        server->tokens.push_back(comma == std::string::npos ? std::string() : offered.substr(comma + 2));
      }
      if (!server->options.redirect_to.empty()) {
        auto res = std::make_shared<http::response<http::string_body>>(http::status::temporary_redirect, request.version());
        res->set(http::field::location, server->options.redirect_to);
        res->prepare_payload();
        return answer(res);
      }
      if (server->options.refuse_status != 0) {
        auto res = std::make_shared<http::response<http::string_body>>(http::status(server->options.refuse_status),
                                                                       request.version());
        res->body() = server->options.refuse_body_bytes ? std::string(server->options.refuse_body_bytes, 'x') : "no entry";
        res->prepare_payload();
        return answer(res);
      }
      scope = query_value(target, "scope");
      bool name = server->options.name_subprotocol;
      ws.set_option(websocket::stream_base::decorator([name](websocket::response_type& res) {
        if (name) res.set(http::field::sec_websocket_protocol, "zub-realtime.v1");
      }));
      ws.binary(true);
      auto self = this->shared_from_this();
      ws.async_accept(request, [self](error_code ec) {
        if (!ec) self->on_open();
      });
    }

    void answer_token_request() {
      std::string body;
      {
        std::lock_guard lock(server->mutex);
        server->token_requests.push_back(request.body());
        body = server->options.token_body.empty()
                   ? fmt::format("{{\"token\": \"token-{}\"}}", server->token_requests.size())
                   : server->options.token_body;
      }
      auto res = std::make_shared<http::response<http::string_body>>(http::status(server->options.token_status),
                                                                     request.version());
      res->set(http::field::content_type, "application/json");
      res->body() = body;
      res->keep_alive(false);
      res->prepare_payload();
      answer(res);
    }

    void on_open() {
      client_id = server->next_client++;
      joined = true;
      server->sessions.push_back(this->shared_from_this());
      Bytes hello;
      Welcome w;
      w.scope = scope;
      w.client_id = client_id;
      write_server_record(hello, w);
      for (auto& [id, obj] : server->objects)
        if (obj.scope == scope) write_server_record(hello, ObjectSpawned{obj.id, obj.owner, obj.flags, obj.key, obj.transform});
      write_server_record(hello, Ready{});
      send(std::move(hello));
      Bytes note;
      write_server_record(note, Presence{PresenceEvent::Joined, client_id, ""});
      server->broadcast(*this, note);
      read();
    }

    void read() {
      auto self = this->shared_from_this();
      buffer.consume(buffer.size());
      ws.async_read(buffer, [self](error_code ec, std::size_t) {
        if (ec) return self->server->leave(*self);
        self->on_message();
        self->read();
      });
    }

    void on_message() {
      auto data = buffer.cdata();
      std::vector<ClientRecord> records;
      decode_client_message({static_cast<const std::uint8_t*>(data.data()), data.size()}, records);
      Bytes reply, others;
      for (const ClientRecord& r : records) {
        if (auto* spawn = std::get_if<SpawnRequest>(&r)) {
          Object obj{server->next_object++, client_id, spawn->flags, spawn->key, spawn->transform, scope};
          server->objects[obj.id] = obj;
          write_server_record(reply, SpawnAccepted{spawn->request_id, obj.id});
          write_server_record(others, ObjectSpawned{obj.id, obj.owner, obj.flags, obj.key, obj.transform});
        } else if (auto* state = std::get_if<StateUpdate>(&r)) {
          auto it = server->objects.find(state->object_id);
          if (it == server->objects.end() || it->second.owner != client_id) continue;
          TransformUpdate& kept = it->second.transform;
          const TransformUpdate& t = state->transform;
          if (t.position) kept.position = t.position;
          if (t.rotation) kept.rotation = t.rotation;
          if (t.scale) kept.scale = t.scale;
          write_server_record(others, ObjectState{state->object_id, t});
        }
      }
      if (!reply.empty()) send(std::move(reply));
      if (!others.empty()) server->broadcast(*this, others);
    }

    void send(Bytes bytes) override {
      outbox.push_back(std::make_shared<Bytes>(std::move(bytes)));
      if (outbox.size() == 1) write_next();
    }

    void write_next() {
      auto self = this->shared_from_this();
      ws.async_write(net::buffer(*outbox.front()), [self](error_code ec, std::size_t) {
        if (ec) return;
        self->outbox.pop_front();
        if (!self->outbox.empty()) self->write_next();
      });
    }

    void cut() override {
      error_code ignored;
      beast::get_lowest_layer(ws).close(ignored);
    }
  };

  TestServerOptions options;
  net::io_context ioc;
  tcp::acceptor acceptor{ioc};
  std::thread thread;
  std::vector<std::shared_ptr<SessionBase>> sessions;
  std::unique_ptr<ssl::context> tls;
  std::string certificate_pem;
  std::map<std::uint32_t, Object> objects;
  std::uint32_t next_client = 1;
  std::uint32_t next_object = 100;
  mutable std::mutex mutex;
  std::vector<std::string> targets, tokens, token_requests;

  void accept() {
    acceptor.async_accept([this](error_code ec, tcp::socket socket) {
      if (ec) return;
      if (tls) std::make_shared<Session<beast::ssl_stream<tcp::socket>>>(this, std::move(socket), *tls)->start();
      else std::make_shared<Session<tcp::socket>>(this, std::move(socket))->start();
      accept();
    });
  }

  void broadcast(const SessionBase& from, const Bytes& bytes) {
    for (auto& s : sessions)
      if (s.get() != &from && s->scope == from.scope) s->send(bytes);
  }

  void leave(SessionBase& s) {
    if (!s.joined) return;
    s.joined = false;
    std::erase_if(sessions, [&](const auto& p) { return p.get() == &s; });
    Bytes note;
    for (auto it = objects.begin(); it != objects.end();) {
      if (it->second.owner == s.client_id) {
        write_server_record(note, ObjectRemoved{it->first});
        it = objects.erase(it);
      } else {
        ++it;
      }
    }
    write_server_record(note, Presence{PresenceEvent::Left, s.client_id, ""});
    broadcast(s, note);
  }
};

RealtimeTestServer::RealtimeTestServer(TestServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
  if (options.tls) {
    auto [cert, key] = make_test_certificate();
    impl_->certificate_pem = cert;
    impl_->tls = std::make_unique<ssl::context>(ssl::context::tls_server);
    impl_->tls->use_certificate_chain(net::buffer(cert));
    impl_->tls->use_private_key(net::buffer(key), ssl::context::pem);
  }
  tcp::endpoint at(net::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(at.protocol());
  impl_->acceptor.bind(at);
  impl_->acceptor.listen();
  impl_->accept();
  impl_->thread = std::thread([this] { impl_->ioc.run(); });
}

RealtimeTestServer::~RealtimeTestServer() {
  impl_->ioc.stop();
  impl_->thread.join();
}

std::uint16_t RealtimeTestServer::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string RealtimeTestServer::connect_url() const {
  return fmt::format("{}://127.0.0.1:{}/api/v1/realtime/connect", impl_->tls ? "wss" : "ws", port());
}

std::string RealtimeTestServer::certificate_pem() const { return impl_->certificate_pem; }

std::vector<std::string> RealtimeTestServer::targets() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->targets;
}

std::vector<std::string> RealtimeTestServer::tokens() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->tokens;
}

std::vector<std::string> RealtimeTestServer::token_requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->token_requests;
}

std::size_t RealtimeTestServer::sessions() const {
  std::promise<std::size_t> count;
  net::post(impl_->ioc, [&] { count.set_value(impl_->sessions.size()); });
  return count.get_future().get();
}

void RealtimeTestServer::drop_all() {
  std::promise<void> done;
  net::post(impl_->ioc, [&] {
    auto all = impl_->sessions;
    for (auto& s : all) s->cut();
    done.set_value();
  });
  done.get_future().wait();
}

}  // namespace zub::realtime
