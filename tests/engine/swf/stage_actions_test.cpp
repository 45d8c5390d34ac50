// The frame-action queue: growth keeps the waiting entries in order, a full
// queue at its largest drops pushes, and purging a clip leaves holes.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "engine/core/player.h"
#include "engine/swf/sprite.h"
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

// The stage's indexed purge must leave exactly what the plain scan leaves,
// whatever came before: pushes, entries taken, purges, clears, growth.
TEST(ActionQueue, IndexedPurgeLeavesWhatTheScanLeaves) {
  FakeHost host;
  Player* p = host.CreatePlayer(1 << 20);
  const int kClips = 6;
  std::vector<Sprite> clips(kClips);
  for (Sprite& s : clips) memset(&s, 0, sizeof(s));
  ActionQueue plain, indexed;
  ActionQueueIndex index;
  ActionQueue_Init(&plain, p->hostContext);
  ActionQueue_Init(&indexed, p->hostContext);
  ActionQueueIndex_Init(&index);
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int step = 0; step < 20000; step++) {
    uint32_t op = next(100);
    if (op < 55) {
      // Bursts of one clip's entries, as a frame's DoAction tags come.
      Sprite* clip = &clips[next(kClips)];
      for (uint32_t k = 0, n = 1 + next(3); k < n; k++) {
        const uint8_t* a = Action(step * 4 + k);
        ASSERT_EQ(ActionQueue_Push(&plain, a, clip), ActionQueue_Push(&indexed, a, clip));
      }
    } else if (op < 80) {
      uint32_t take = next(ActionQueue_Count(&plain) + 1);
      plain.head += take;
      indexed.head += take;
    } else if (op < 99) {
      Sprite* clip = &clips[next(kClips)];
      ActionQueue_PurgeTarget(&plain, clip);
      ActionQueue_PurgeSprite(&indexed, &index, clip);
    } else {
      plain.head = plain.tail = 0;
      ActionQueue_Clear(&indexed, &index);
    }
    ASSERT_EQ(plain.head, indexed.head);
    ASSERT_EQ(plain.tail, indexed.tail);
    for (uint32_t n = plain.head; n != plain.tail; n++) {
      ASSERT_EQ(plain.actions[n & plain.mask], indexed.actions[n & indexed.mask]) << step;
      ASSERT_EQ(plain.targets[n & plain.mask], indexed.targets[n & indexed.mask]) << step;
    }
  }
  ActionQueue_Destroy(&plain, 0);
  ActionQueue_Destroy(&indexed, 0);
}

// After a clear the counts start again from 0: spans entered before it must
// not hide entries of the same clip that now lie before or after them.
TEST(ActionQueue, IndexedPurgeAfterAClearFindsTheNewEntries) {
  FakeHost host;
  Player* p = host.CreatePlayer();
  Sprite a, b, c;
  memset(&a, 0, sizeof(a));
  memset(&b, 0, sizeof(b));
  memset(&c, 0, sizeof(c));
  ActionQueue q;
  ActionQueueIndex index;
  ActionQueue_Init(&q, p->hostContext);
  ActionQueueIndex_Init(&index);
  for (uintptr_t i = 0; i < 10; i++) ActionQueue_Push(&q, Action(1), &b);
  for (uintptr_t i = 0; i < 10; i++) ActionQueue_Push(&q, Action(2), &a);
  ActionQueue_PurgeSprite(&q, &index, &c);  // enters a's entries at 10..19
  ActionQueue_Clear(&q, &index);
  for (uintptr_t i = 0; i < 5; i++) ActionQueue_Push(&q, Action(3), &a);
  for (uintptr_t i = 0; i < 10; i++) ActionQueue_Push(&q, Action(4), &b);
  ActionQueue_Push(&q, Action(5), &a);
  for (uintptr_t i = 0; i < 10; i++) ActionQueue_Push(&q, Action(6), &b);
  ActionQueue_PurgeSprite(&q, &index, &a);
  for (uint32_t n = q.head; n != q.tail; n++) {
    EXPECT_NE(&a, q.targets[n & q.mask]) << n;
    EXPECT_EQ(q.targets[n & q.mask] == nullptr, q.actions[n & q.mask] == nullptr) << n;
  }
  EXPECT_EQ(26u, ActionQueue_Count(&q));
  ActionQueue_Destroy(&q, 0);
}

}  // namespace
