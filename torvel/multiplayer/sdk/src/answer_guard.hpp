#pragma once
// The answer to the opening handshake is read by Beast's HTTP parser, which reserves a
// declared Content-Length even past its body limit once body bytes arrive in the same
// read. So the answer's bytes are watched before the parser gets them: a header or a
// body past our limits ends the read with an error, and the parser never sees them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/teardown.hpp>

#include "zub/realtime/frame_watch.hpp"

namespace zub::realtime {

// More than any refusal's text needs; only the first kMaxPeerTextBytes are ever shown.
inline constexpr std::size_t kMaxAnswerBodyBytes = 64 * 1024;
// Beast's parser stops at 8 KiB of header already; this only bounds what we keep.
inline constexpr std::size_t kMaxAnswerHeaderBytes = 16 * 1024;

enum class AnswerError { header_too_large = 1, body_too_large };
const boost::system::error_category& answer_category();
inline boost::system::error_code make_error_code(AnswerError e) { return {int(e), answer_category()}; }

// Follows an HTTP answer's bytes in arrival order. Once the header is over and no body
// follows (101 and the other answers without one), it is done and looks at nothing more:
// what follows a 101 is the WebSocket's frames.
class AnswerWatch {
 public:
  // The next bytes of the answer; an error when they pass a limit.
  boost::system::error_code take(std::string_view bytes);
  bool done() const { return done_; }
  // Once done: how many bytes at the end of the last `take` came after the answer.
  std::size_t after_answer() const { return after_; }

 private:
  std::size_t after_ = 0;
  boost::system::error_code end_of_header();
  boost::system::error_code chunks(std::string_view bytes);
  std::string header_;
  bool in_body_ = false;
  bool done_ = false;
  std::uint64_t body_bytes_ = 0;  // raw, with any chunk framing
  // A chunked body: the sizes it declares, followed through its framing.
  enum class Chunk { Size, Extension, Data, DataEnd, Trailer };
  bool chunked_ = false;
  Chunk chunk_ = Chunk::Size;
  std::uint64_t chunk_left_ = 0;
  std::uint64_t declared_ = 0;
};

// A stream layer under the WebSocket stream that watches the handshake's answer, then
// the frames after it, and only forwards. `next_layer()` keeps `get_lowest_layer`
// reaching the TCP stream.
template <class Next>
class AnswerGuarded {
 public:
  using next_layer_type = Next;
  using executor_type = typename Next::executor_type;

  template <class... Args>
  explicit AnswerGuarded(Args&&... args) : next_(std::forward<Args>(args)...) {}

  executor_type get_executor() noexcept { return next_.get_executor(); }
  Next& next_layer() noexcept { return next_; }
  const Next& next_layer() const noexcept { return next_; }
  const FrameWatch& frames() const noexcept { return frames_; }

  template <class MutableBuffers, class ReadHandler>
  auto async_read_some(const MutableBuffers& buffers, ReadHandler&& handler) {
    return boost::asio::async_initiate<ReadHandler, void(boost::system::error_code, std::size_t)>(
        [this, buffers](auto h) {
          auto ex = boost::asio::get_associated_executor(h, next_.get_executor());
          next_.async_read_some(
              buffers, boost::asio::bind_executor(ex, [this, buffers, h = std::move(h)](
                                                          boost::system::error_code ec, std::size_t n) mutable {
                if (!ec) {
                  const auto now = FrameWatch::Clock::now();
                  std::size_t left = n;
                  for (auto it = boost::asio::buffer_sequence_begin(buffers);
                       left > 0 && !ec && it != boost::asio::buffer_sequence_end(buffers); ++it) {
                    boost::asio::const_buffer b(*it);
                    std::size_t k = std::min(left, b.size());
                    std::string_view piece(static_cast<const char*>(b.data()), k);
                    if (!watch_.done()) {
                      ec = watch_.take(piece);
                      if (!ec && watch_.done()) frames_.take(piece.substr(k - watch_.after_answer()), now);
                    } else {
                      frames_.take(piece, now);
                    }
                    left -= k;
                  }
                  if (ec) n = 0;  // the parser never gets bytes past a limit
                }
                h(ec, n);
              }));
        },
        handler);
  }

  template <class ConstBuffers, class WriteHandler>
  auto async_write_some(const ConstBuffers& buffers, WriteHandler&& handler) {
    return next_.async_write_some(buffers, std::forward<WriteHandler>(handler));
  }

 private:
  Next next_;
  AnswerWatch watch_;
  FrameWatch frames_;
};

// A WebSocket close tears down the layer below.
template <class Next>
void teardown(boost::beast::role_type role, AnswerGuarded<Next>& s, boost::system::error_code& ec) {
  using boost::beast::websocket::teardown;
  teardown(role, s.next_layer(), ec);
}

template <class Next, class TeardownHandler>
void async_teardown(boost::beast::role_type role, AnswerGuarded<Next>& s, TeardownHandler&& handler) {
  using boost::beast::websocket::async_teardown;
  async_teardown(role, s.next_layer(), std::forward<TeardownHandler>(handler));
}

}  // namespace zub::realtime
