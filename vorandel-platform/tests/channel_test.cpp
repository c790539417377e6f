/*
 * Exercises the many-sender channel and the oneshot through real threads. A receive gives either a
 * value or an error whose kind tells why there was none: Empty, Closed, Cancelled or TimedOut.
 * Whether a sender is still alive decides between Closed and the other kinds, so the tests control
 * with care when each sender is dropped.
 */
#include "vorandel_platform/channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "vorandel_platform/thread.h"

namespace vorandel_platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(Channel, DeliversInOrderFromManySendersAndClosesWhenAllAreGone) {
  auto [tx, rx] = make_channel<int>();
  std::vector<JoiningThread> producers;
  for (int p = 0; p < 4; ++p) {
    // Each producer owns a copy of the sender and marks its values with its number: producer 2
    // sends 2000 to 2099.
    producers.emplace_back(std::thread([tx = tx, p] {
      for (int i = 0; i < 100; ++i) EXPECT_TRUE(tx.send(p * 1000 + i));
    }));
  }
  { auto dropped = std::move(tx); }  // the main sender goes; the clones keep it open

  std::vector<int> last(4, -1);
  int received = 0;
  // Ends only when recv reports an error, which takes the end of all senders; one left alive would
  // keep the last recv waiting.
  while (true) {
    auto value = rx.recv();
    if (!value) {
      EXPECT_EQ(value.error().kind, RecvError::Kind::Closed);
      break;
    }
    // 2057 splits into producer 2 and index 57. Values of different producers may interleave, but
    // the indices of one must rise.
    int p = *value / 1000;
    EXPECT_GT(*value % 1000, last[p]);  // per-sender order holds
    last[p] = *value % 1000;
    ++received;
  }
  EXPECT_EQ(received, 400);
}

TEST(Channel, TryRecvTellsEmptyFromClosed) {
  auto [tx, rx] = make_channel<std::string>();
  EXPECT_EQ(rx.try_recv().error().kind, RecvError::Kind::Empty);
  tx.send("a");
  EXPECT_EQ(*rx.try_recv(), "a");
  { auto gone = std::move(tx); }
  EXPECT_EQ(rx.try_recv().error().kind, RecvError::Kind::Closed);
}

TEST(Channel, ExplicitCloseRefusesSendsButKeepsQueuedValues) {
  auto [tx, rx] = make_channel<int>();
  tx.send(1);
  rx.close();
  // Closing from the receiving end refuses the 2 at once, yet the 1 queued earlier still comes out
  // before recv reports Closed.
  EXPECT_FALSE(tx.send(2));
  EXPECT_TRUE(tx.is_closed());
  EXPECT_EQ(*rx.recv(), 1);
  EXPECT_EQ(rx.recv().error().kind, RecvError::Kind::Closed);
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
  auto [tx, rx] = make_channel<int>();
  { auto gone = std::move(rx); }
  EXPECT_FALSE(tx.send(1));
}

TEST(Channel, QueuedValueWinsOverCancelledTokenAndDeadline) {
  auto [tx, rx] = make_channel<int>();
  tx.send(7);
  CancellationToken cancelled;
  cancelled.cancel();
  // The queue is looked at before the token: the 7 comes out despite the cancel, and only the
  // second call, finding nothing, reports it.
  EXPECT_EQ(*rx.recv(cancelled), 7);
  EXPECT_EQ(rx.recv(cancelled).error().kind, RecvError::Kind::Cancelled);
  // tx is still alive and this new token is not cancelled, so the deadline is all that can end the
  // wait.
  EXPECT_EQ(rx.recv_until(Clock::now() + 20ms, CancellationToken()).error().kind,
            RecvError::Kind::TimedOut);
}

TEST(Oneshot, DeliversOnceAndClosesWhenSenderDropsUnsent) {
  {
    auto [tx, rx] = make_oneshot<std::string>();
    JoiningThread sender(std::thread([tx = std::move(tx)]() mutable {
      std::this_thread::sleep_for(20ms);
      EXPECT_TRUE(tx.send("answer"));
      EXPECT_FALSE(tx.send("again"));
    }));
    EXPECT_EQ(*rx.recv(), "answer");
    // The one value has been taken, so a further recv reports Closed instead of waiting.
    EXPECT_EQ(rx.recv().error().kind, RecvError::Kind::Closed);
  }
  {
    auto [tx, rx] = make_oneshot<int>();
    EXPECT_EQ(rx.try_recv().error().kind, RecvError::Kind::Empty);
    // The lambda only sleeps. The sender it owns is destroyed with it, unsent, and that must wake
    // the receiver.
    JoiningThread dropper(std::thread([tx = std::move(tx)] { std::this_thread::sleep_for(20ms); }));
    EXPECT_EQ(rx.recv(CancellationToken()).error().kind, RecvError::Kind::Closed);
  }
  {
    auto [tx, rx] = make_oneshot<int>();
    { auto gone = std::move(rx); }
    EXPECT_FALSE(tx.send(1));
  }
}

TEST(Channel, ReceiverWaitingWithATokenGetsEveryValueThenTheCancel) {
  auto [tx, rx] = make_channel<int>();
  CancellationToken run;
  const CancellationToken token = run.child();  // woken through its parent too
  // The test keeps a sender: the channel stays open.
  JoiningThread producer(std::thread([tx = tx] {
    for (int i = 0; i < 2000; ++i) {
      tx.send(i);
      if (i % 7 == 0) std::this_thread::yield();  // lets the receiver fall asleep now and then
    }
  }));
  for (int i = 0; i < 2000; ++i) {
    // Even rounds wait on the token alone, odd rounds on the token and a deadline, so both waits
    // face the same stream.
    auto value = i % 2 == 0 ? rx.recv(token) : rx.recv_until(Clock::now() + 60s, token);
    ASSERT_TRUE(value) << value.error().message();
    ASSERT_EQ(*value, i);
  }
  // All 2000 values are taken and tx is still held here, so only this cancel, made on the parent,
  // can end the recv below.
  JoiningThread canceller(std::thread([run] {
    std::this_thread::sleep_for(20ms);
    run.cancel();
  }));
  EXPECT_EQ(rx.recv(token).error().kind, RecvError::Kind::Cancelled);
}

TEST(Channels, CancelWakesEveryKindOfReceiver) {
  struct Case {
    const char* name;
    std::function<RecvError(const CancellationToken&)> wait;
  };
  // Both senders stay in scope and send nothing, so no case can end with a value or with Closed,
  // and a receiver can serve more than one case.
  auto [q_tx, q_rx] = make_channel<int>();
  auto [o_tx, o_rx] = make_oneshot<int>();
  const Case cases[] = {
      {"channel recv", [&](const CancellationToken& t) { return q_rx.recv(t).error(); }},
      {"channel recv_until",
       [&](const CancellationToken& t) { return q_rx.recv_until(Clock::now() + 60s, t).error(); }},
      {"oneshot recv", [&](const CancellationToken& t) { return o_rx.recv(t).error(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CancellationToken token;
    JoiningThread canceller(std::thread([token] {
      std::this_thread::sleep_for(50ms);
      token.cancel();
    }));
    // The cancel comes after about 50 ms; the 2 s limit catches a receiver that notices it only
    // late.
    auto start = Clock::now();
    EXPECT_EQ(c.wait(token).kind, RecvError::Kind::Cancelled);
    EXPECT_LT(Clock::now() - start, 2s);
  }
}

}  // namespace
}  // namespace vorandel_platform
