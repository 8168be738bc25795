// SPDX-License-Identifier: MIT
// The event queue: what merges, what never merges, and the drop when 256 events wait.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "toolkit.h"

namespace tarnwick {
namespace {

// Drives a TEventQueue by posting events and taking them out again, checking both the result Post
// returns and what Take then yields. A table of event pairs settles which kinds merge: a later
// event replaces a waiting one only where id and source both match and the kind allows it. The
// single tests then cover what a merge keeps, the limit of 256 and the order over long use. Each
// test builds its own queue and shares only the two constant handles, so no window or toolkit is
// created.
const TGadget gadgetA{1};
const TGadget gadgetB{2};

// Sets only these three fields; a test that checks modifiers, x, y or extra has to fill them in
// itself, as the merge test does.
TEvent Make(std::int32_t id, TGadget source, std::int32_t data) {
  TEvent event;
  event.id = id;
  event.source = source;
  event.data = data;
  return event;
}

using TPosted = TEventQueue::TPosted;

// One row of the table. Both events go into an empty queue, so the first is always expected as
// kAdded and only the second's result varies.
struct TPairCase {
  const char* name;
  TEvent first;
  TEvent second;
  TPosted posted;           // what Post did with the second
  std::vector<int> datas;   // the data of the waiting events afterwards, oldest first
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TPairCase; failures then show the case name instead of raw bytes.
void PrintTo(const TPairCase& c, std::ostream* out) { *out << c.name; }

class QueuePairTest : public ::testing::TestWithParam<TPairCase> {};

TEST_P(QueuePairTest, SecondEventMergesOrIsAdded) {
  const TPairCase& c = GetParam();
  TEventQueue queue;
  EXPECT_EQ(queue.Post(c.first), TPosted::kAdded);
  EXPECT_EQ(queue.Post(c.second), c.posted);
  // Emptying the queue checks count and order at once: {2} means one event carrying the newer
  // data, {1, 2} means two in posting order.
  std::vector<int> datas;
  while (auto event = queue.Take()) datas.push_back(event->data);
  EXPECT_EQ(datas, c.datas);
}

// The kinds that never merge are posted twice with equal data, so only the number of entries, as
// in {0, 0}, tells two events from one. The names become part of the test names and must be
// unique, with letters, digits or underscores only.
INSTANTIATE_TEST_SUITE_P(
    Rules, QueuePairTest,
    ::testing::Values(
        TPairCase{"MoveSameSource", Make(kWindowMove, gadgetA, 1), Make(kWindowMove, gadgetA, 2),
                  TPosted::kMerged, {2}},
        TPairCase{"SizeSameSource", Make(kWindowSize, gadgetA, 1), Make(kWindowSize, gadgetA, 2),
                  TPosted::kMerged, {2}},
        TPairCase{"ActionSameSource", Make(kGadgetAction, gadgetA, 0),
                  Make(kGadgetAction, gadgetA, 1), TPosted::kMerged, {1}},
        TPairCase{"TimerSameSource", Make(kTimer, TGadget::kNull, 1), Make(kTimer, TGadget::kNull, 2),
                  TPosted::kMerged, {2}},
        TPairCase{"ActionOtherSource", Make(kGadgetAction, gadgetA, 1),
                  Make(kGadgetAction, gadgetB, 2), TPosted::kAdded, {1, 2}},
        TPairCase{"MoveThenSize", Make(kWindowMove, gadgetA, 1), Make(kWindowSize, gadgetA, 2),
                  TPosted::kAdded, {1, 2}},
        TPairCase{"CloseNeverMerges", Make(kWindowClose, gadgetA, 0),
                  Make(kWindowClose, gadgetA, 0), TPosted::kAdded, {0, 0}},
        TPairCase{"MenuNeverMerges", Make(kMenuAction, gadgetA, 10), Make(kMenuAction, gadgetA, 10),
                  TPosted::kAdded, {10, 10}},
        TPairCase{"LostFocusNeverMerges", Make(kGadgetLostFocus, gadgetA, 0),
                  Make(kGadgetLostFocus, gadgetA, 0), TPosted::kAdded, {0, 0}},
        TPairCase{"ActivateNeverMerges", Make(kWindowActivate, gadgetA, 0),
                  Make(kWindowActivate, gadgetA, 0), TPosted::kAdded, {0, 0}},
        TPairCase{"SuspendNeverMerges", Make(kAppSuspend, TGadget::kNull, 0), Make(kAppSuspend, TGadget::kNull, 0),
                  TPosted::kAdded, {0, 0}}),
    [](const ::testing::TestParamInfo<TPairCase>& param) { return std::string(param.param.name); });

TEST(EventQueueTest, MergeOverwritesEverythingButIdAndSourceInPlace) {
  TEventQueue queue;
  queue.Post(Make(kGadgetAction, gadgetA, 0));
  queue.Post(Make(kMenuAction, gadgetB, 10));
  // Each field gets a different value, so a merge that swapped or missed one would show.
  TEvent later = Make(kGadgetAction, gadgetA, 7);
  later.modifiers = 1;
  later.x = 2;
  later.y = 3;
  later.extra = 4;
  EXPECT_EQ(queue.Post(later), TPosted::kMerged);
  // Stops the test here on a wrong count, because the lines below dereference Take() without
  // checking it.
  ASSERT_EQ(queue.Size(), 2u);
  const TEvent first = *queue.Take();
  EXPECT_EQ(first.id, kGadgetAction);
  EXPECT_EQ(first.source, gadgetA);
  EXPECT_EQ(first.data, 7);
  EXPECT_EQ(first.modifiers, 1);
  EXPECT_EQ(first.x, 2);
  EXPECT_EQ(first.y, 3);
  EXPECT_EQ(first.extra, 4);
  EXPECT_EQ(queue.Take()->id, kMenuAction);  // the order stays
}

TEST(EventQueueTest, EventTakenOutNoLongerMerges) {
  TEventQueue queue;
  queue.Post(Make(kGadgetAction, gadgetA, 1));
  ASSERT_TRUE(queue.Take().has_value());
  // The same pair merges while the first event waits; once that one is taken, the second needs an
  // entry of its own.
  EXPECT_EQ(queue.Post(Make(kGadgetAction, gadgetA, 2)), TPosted::kAdded);
  EXPECT_EQ(queue.Take()->data, 2);
  EXPECT_FALSE(queue.Take().has_value());
}

TEST(EventQueueTest, DropsWhenFullButStillMerges) {
  TEventQueue queue;
  for (int i = 0; i < 256; ++i) EXPECT_EQ(queue.Post(Make(kMenuAction, gadgetA, i)), TPosted::kAdded);
  EXPECT_EQ(queue.Size(), 256u);
  EXPECT_EQ(queue.Post(Make(kWindowClose, gadgetA, 0)), TPosted::kDropped);
  // An action can merge, but none from gadgetB is waiting, so it needs a free place and is dropped
  // like the close event.
  EXPECT_EQ(queue.Post(Make(kGadgetAction, gadgetB, 0)), TPosted::kDropped);
  EXPECT_EQ(queue.Size(), 256u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(queue.Take()->data, i);
  EXPECT_TRUE(queue.Empty());
}

TEST(EventQueueTest, FullQueueMergesIntoWaitingEvent) {
  TEventQueue queue;
  queue.Post(Make(kWindowMove, gadgetB, 0));
  // The move and 255 menu events make 256, so the next Post can succeed only by merging.
  for (int i = 1; i < 256; ++i) queue.Post(Make(kMenuAction, gadgetA, i));
  EXPECT_EQ(queue.Post(Make(kWindowMove, gadgetB, 99)), TPosted::kMerged);
  // The merged move still comes out first, ahead of the menu events posted after it.
  EXPECT_EQ(queue.Take()->data, 99);
}

TEST(EventQueueTest, KeepsOrderAcrossTheEndOfTheRing) {
  TEventQueue queue;
  int next = 0;
  int expected = 0;
  for (int round = 0; round < 30; ++round) {
    // Each round leaves 5 events behind, so the last one peaks at 29 * 5 + 60 = 205, below 256,
    // and no Post may drop. The 1800 posts in total pass the end of a 256-entry ring several
    // times.
    for (int i = 0; i < 60; ++i) ASSERT_EQ(queue.Post(Make(kMenuAction, gadgetA, next++)), TPosted::kAdded);
    for (int i = 0; i < 55; ++i) ASSERT_EQ(queue.Take()->data, expected++);
  }
  while (auto event = queue.Take()) EXPECT_EQ(event->data, expected++);
  // Fails if any of the last 150 events was lost.
  EXPECT_EQ(expected, next);
}

}  // namespace
}  // namespace tarnwick
