// The frame-action queue: growth keeps the waiting entries in order, a full
// queue at its largest drops pushes, and purging a clip leaves holes.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/player.h"
#include "engine/swf/stage_actions.h"
#include "support/fake_host.h"

namespace {

const uint8_t* Action(uintptr_t n) { return (const uint8_t*)(n * 4 + 4); }
Sprite* Clip(uintptr_t n) { return (Sprite*)(n * 16 + 16); }

TEST(ActionQueue, GrowsInOrderUpToItsLimitAndThenDrops) {
  FakeHost host;
  Player* p = host.CreatePlayer(1 << 20);
  ActionQueue q;
  ActionQueue_Init(&q, p->hostContext);
  // Start part-way round the ring so that growth has to unwrap it.
  for (uintptr_t i = 0; i < 20; i++) ActionQueue_Push(&q, Action(0), Clip(0));
  q.head = q.tail;
  for (uintptr_t i = 0; i < 33; i++) ASSERT_GE(ActionQueue_Push(&q, Action(i), Clip(i % 3)), 0);
  EXPECT_EQ(64, q.capacity);
  EXPECT_EQ(33u, ActionQueue_Count(&q));
  for (uint32_t n = 0; n < 33; n++) EXPECT_EQ(Action(n), q.actions[(q.head + n) & q.mask]) << n;

  while (ActionQueue_Count(&q) < ACTION_QUEUE_MAX_CAPACITY) ASSERT_GE(ActionQueue_Push(&q, Action(1), Clip(1)), 0);
  EXPECT_EQ(ACTION_QUEUE_MAX_CAPACITY, q.capacity);
  EXPECT_EQ(-1, ActionQueue_Push(&q, Action(2), Clip(2)));
  EXPECT_EQ((uint32_t)ACTION_QUEUE_MAX_CAPACITY, ActionQueue_Count(&q));
  ActionQueue_Destroy(&q, 0);
  EXPECT_TRUE(host.Errors().empty());
}

TEST(ActionQueue, PurgingAClipEmptiesOnlyItsWaitingEntries) {
  FakeHost host;
  Player* p = host.CreatePlayer();
  ActionQueue q;
  ActionQueue_Init(&q, p->hostContext);
  for (uintptr_t i = 0; i < 6; i++) ActionQueue_Push(&q, Action(i), Clip(i % 2));
  q.head = 1;  // the first entry was taken already
  ActionQueue_PurgeTarget(&q, Clip(0));
  std::vector<const uint8_t*> left;
  for (uint32_t n = q.head; n != q.tail; n++) left.push_back(q.actions[n & q.mask]);
  EXPECT_EQ((std::vector<const uint8_t*>{Action(1), nullptr, Action(3), nullptr, Action(5)}), left);
  EXPECT_EQ(Clip(0), q.targets[0]);  // taken before the purge: left alone
  EXPECT_EQ(nullptr, q.targets[2]);
  ActionQueue_Destroy(&q, 0);
}

}  // namespace
