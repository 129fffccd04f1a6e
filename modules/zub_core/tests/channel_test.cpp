// Channels between threads: closing seen from both ends, bounded sends waiting for room.

#include "zub/core/channel.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace zub::core {
namespace {

TEST(Channel, ClosedIsSeenByBothEnds) {
  auto [tx, rx] = make_channel<int>();
  Sender<int> second = tx;
  EXPECT_TRUE(tx.send(1));
  tx.reset();
  std::optional<int> v;
  EXPECT_EQ(rx.try_recv(v), RecvStatus::value);
  EXPECT_EQ(rx.try_recv(v), RecvStatus::empty);  // one sender is still there
  second.reset();
  EXPECT_EQ(rx.try_recv(v), RecvStatus::closed);
  EXPECT_FALSE(rx.recv());

  auto [tx2, rx2] = make_channel<int>();
  rx2.reset();
  EXPECT_FALSE(tx2.connected());
  EXPECT_FALSE(tx2.send(1));
}

TEST(Channel, BoundedSendWaitsForRoom) {
  auto [tx, rx] = make_channel<int>(1);
  EXPECT_TRUE(tx.send(1));
  std::thread producer([tx = std::move(tx)]() mutable { tx.send(2); });
  EXPECT_EQ(rx.recv(), 1);
  EXPECT_EQ(rx.recv(), 2);
  producer.join();
  EXPECT_FALSE(rx.recv());
}

}  // namespace
}  // namespace zub::core
