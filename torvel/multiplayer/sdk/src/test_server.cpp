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
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>

#include "zub/realtime/protocol.hpp"

namespace zub::realtime {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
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
  struct Session : std::enable_shared_from_this<Session> {
    Impl* server;
    tcp::socket socket;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    std::unique_ptr<websocket::stream<tcp::socket>> ws;
    std::deque<std::shared_ptr<Bytes>> outbox;
    std::string scope;
    std::uint32_t client_id = 0;
    bool joined = false;

    Session(Impl* s, tcp::socket sock) : server(s), socket(std::move(sock)) {}

    void start() {
      auto self = shared_from_this();
      http::async_read(socket, buffer, request, [self](error_code ec, std::size_t) {
        if (!ec) self->on_request();
      });
    }

    void on_request() {
      auto self = shared_from_this();
      if (!websocket::is_upgrade(request)) return answer_token_request();
      std::string target(request.target());
      std::string offered(request[http::field::sec_websocket_protocol]);
      {
        std::lock_guard lock(server->mutex);
        server->targets.push_back(target);
        auto comma = offered.find(", ");
        server->tokens.push_back(comma == std::string::npos ? std::string() : offered.substr(comma + 2));
      }
      if (server->options.refuse_status != 0) {
        auto res = std::make_shared<http::response<http::string_body>>(http::status(server->options.refuse_status),
                                                                       request.version());
        res->body() = "no entry";
        res->prepare_payload();
        http::async_write(socket, *res, [self, res](error_code, std::size_t) {
          error_code ignored;
          self->socket.shutdown(tcp::socket::shutdown_both, ignored);
        });
        return;
      }
      scope = query_value(target, "scope");
      ws = std::make_unique<websocket::stream<tcp::socket>>(std::move(socket));
      bool name = server->options.name_subprotocol;
      ws->set_option(websocket::stream_base::decorator([name](websocket::response_type& res) {
        if (name) res.set(http::field::sec_websocket_protocol, "zub-realtime.v1");
      }));
      ws->binary(true);
      ws->async_accept(request, [self](error_code ec) {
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
      auto self = shared_from_this();
      http::async_write(socket, *res, [self, res](error_code, std::size_t) {
        error_code ignored;
        self->socket.shutdown(tcp::socket::shutdown_both, ignored);
      });
    }

    void on_open() {
      client_id = server->next_client++;
      joined = true;
      server->sessions.push_back(shared_from_this());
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
      auto self = shared_from_this();
      buffer.consume(buffer.size());
      ws->async_read(buffer, [self](error_code ec, std::size_t) {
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

    void send(Bytes bytes) {
      outbox.push_back(std::make_shared<Bytes>(std::move(bytes)));
      if (outbox.size() == 1) write_next();
    }

    void write_next() {
      auto self = shared_from_this();
      ws->async_write(net::buffer(*outbox.front()), [self](error_code ec, std::size_t) {
        if (ec) return;
        self->outbox.pop_front();
        if (!self->outbox.empty()) self->write_next();
      });
    }
  };

  TestServerOptions options;
  net::io_context ioc;
  tcp::acceptor acceptor{ioc};
  std::thread thread;
  std::vector<std::shared_ptr<Session>> sessions;
  std::map<std::uint32_t, Object> objects;
  std::uint32_t next_client = 1;
  std::uint32_t next_object = 100;
  mutable std::mutex mutex;
  std::vector<std::string> targets, tokens, token_requests;

  void accept() {
    acceptor.async_accept([this](error_code ec, tcp::socket socket) {
      if (ec) return;
      std::make_shared<Session>(this, std::move(socket))->start();
      accept();
    });
  }

  void broadcast(const Session& from, const Bytes& bytes) {
    for (auto& s : sessions)
      if (s.get() != &from && s->scope == from.scope) s->send(bytes);
  }

  void leave(Session& s) {
    if (!s.joined) return;
    s.joined = false;
    auto self = s.shared_from_this();
    std::erase(sessions, self);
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
  return fmt::format("ws://127.0.0.1:{}/api/v1/realtime/connect", port());
}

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
    for (auto& s : all) {
      error_code ignored;
      beast::get_lowest_layer(*s->ws).close(ignored);
    }
    done.set_value();
  });
  done.get_future().wait();
}

}  // namespace zub::realtime
