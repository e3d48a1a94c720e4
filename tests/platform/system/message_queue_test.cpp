/*
 * Checks the per-thread message queue that PostKeyDown fills and PeekMessage reads, in posting
 * order. Messages left by an earlier test would disturb the results, so each test drains the queue
 * first.
 */
#include "system/message_queue.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Empties the calling thread's queue.
void Drain() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
}

TEST(MessageQueue, PeekLeavesTheMessageUntilRemoved) {
  Drain();
  MSG m{};
  EXPECT_FALSE(PeekMessage(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
  ASSERT_TRUE(PostKeyDown(VK_ESCAPE));
  ASSERT_TRUE(PostKeyDown('A'));
  // Peeking twice must show the same message, as PM_NOREMOVE leaves it at the head.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_KEYDOWN);
    EXPECT_EQ(m.wParam, VK_ESCAPE);
  }
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  EXPECT_EQ(m.wParam, VK_ESCAPE);
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  EXPECT_EQ(m.wParam, WPARAM{'A'});
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, FiltersWindowsRangesAndThreads) {
  Drain();
  ASSERT_TRUE(PostKeyDown(VK_ESCAPE));
  MSG m{};
  EXPECT_FALSE(PeekMessage(&m, nullptr, WM_KEYDOWN + 1, 0x0200, PM_NOREMOVE));
  EXPECT_FALSE(PeekMessage(&m, reinterpret_cast<HWND>(&m), 0, 0, PM_NOREMOVE));
  EXPECT_FALSE(PeekMessage(nullptr, nullptr, 0, 0, PM_NOREMOVE));
  bool otherThreadSaw = true;
  // The message was posted on the test's thread, so a new thread finds its own queue empty.
  std::thread([&] {
    MSG other{};
    otherThreadSaw = PeekMessage(&other, nullptr, 0, 0, PM_NOREMOVE);
  }).join();
  EXPECT_FALSE(otherThreadSaw);
  EXPECT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, QueueIsBounded) {
  Drain();
  // The loop ends at the first refused post; the cap of 20,000 stops it if the queue never
  // refuses.
  int posted = 0;
  while (PostKeyDown('A') && posted < 20000) ++posted;
  EXPECT_EQ(posted, 10000);
  Drain();
}

}  // namespace
