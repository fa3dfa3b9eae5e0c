// The fair queue on its own: which request starts, when, and what is refused.
#include "platform/net/transfer_queue.h"

#include <gtest/gtest.h>

namespace drn {
namespace {

using Queue = TransferQueue<std::string>;

// Asks for `name` on `host`; returns "start", "wait" or "refused".
std::string ask(Queue& q, const std::string& host, const std::string& name) {
  auto request = std::make_unique<std::string>(name);
  switch (q.admit(host, request)) {
    case Queue::Admission::Start:
      return "start";
    case Queue::Admission::Waiting:
      return "wait";
    case Queue::Admission::Refused:
      return "refused";
  }
  return "";
}

std::vector<std::string> names(const std::vector<Queue::Ptr>& started) {
  std::vector<std::string> out;
  for (const auto& r : started) out.push_back(*r);
  return out;
}

TEST(TransferQueue, EachHostIsHeldToItsBoundAndFreeSlotsGoRoundTheHosts) {
  Queue q({.inFlight = 4, .perHost = 2, .waiting = 100});
  EXPECT_EQ(ask(q, "a", "a1"), "start");
  EXPECT_EQ(ask(q, "a", "a2"), "start");
  EXPECT_EQ(ask(q, "a", "a3"), "wait") << "host a is at its bound";
  EXPECT_EQ(ask(q, "a", "a4"), "wait");
  EXPECT_EQ(ask(q, "b", "b1"), "start") << "another host still has room";
  EXPECT_EQ(ask(q, "c", "c1"), "start");
  EXPECT_EQ(ask(q, "b", "b2"), "wait") << "the client is at its bound";
  EXPECT_EQ(ask(q, "c", "c2"), "wait");
  EXPECT_EQ(q.startedCount(), 4);
  // a's slot frees: a's own next request takes it (b and c are not at their bound, but the slot
  // is a's host's to give, and a came first in turn).
  EXPECT_EQ(names(q.ended("a", true)), std::vector<std::string>{"a3"});
  // Two more slots: the hosts take turns, b and c before a's fourth.
  EXPECT_EQ(names(q.ended("b", true)), std::vector<std::string>{"b2"});
  EXPECT_EQ(names(q.ended("c", true)), std::vector<std::string>{"c2"});
  EXPECT_EQ(names(q.ended("a", true)), std::vector<std::string>{"a4"});
  EXPECT_EQ(q.waitingCount(), 0u);
}

TEST(TransferQueue, AnIdleTransferYieldsItsHostSlotButKeepsItsPlaceInFlight) {
  Queue q({.inFlight = 10, .perHost = 1, .waiting = 100});
  EXPECT_EQ(ask(q, "a", "stalled"), "start");
  EXPECT_EQ(ask(q, "a", "healthy1"), "wait");
  EXPECT_EQ(ask(q, "a", "healthy2"), "wait");
  EXPECT_EQ(names(q.yielded("a")), std::vector<std::string>{"healthy1"});
  EXPECT_EQ(q.startedCount(), 2);
  // The healthy one ends: its host slot goes to the next; the stalled one still holds none.
  EXPECT_EQ(names(q.ended("a", true)), std::vector<std::string>{"healthy2"});
  EXPECT_TRUE(q.ended("a", false).empty());
  EXPECT_EQ(q.startedCount(), 1);
}

TEST(TransferQueue, PastTheWaitingBoundARequestIsRefusedAndLeftWithTheCaller) {
  Queue q({.inFlight = 1, .perHost = 1, .waiting = 2});
  EXPECT_EQ(ask(q, "a", "1"), "start");
  EXPECT_EQ(ask(q, "a", "2"), "wait");
  EXPECT_EQ(ask(q, "b", "3"), "wait");
  auto refused = std::make_unique<std::string>("4");
  EXPECT_EQ(q.admit("c", refused), Queue::Admission::Refused);
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, "4");
  EXPECT_EQ(q.waitingCount(), 2u);
  EXPECT_EQ(q.drain().size(), 2u);
  EXPECT_EQ(q.waitingCount(), 0u);
  EXPECT_EQ(ask(q, "a", "5"), "wait") << "the one started is still in flight";
}

}  // namespace
}  // namespace drn
