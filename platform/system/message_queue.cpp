/*
 * Keeps a deque for each thread, filled at the back and searched from the front, so matching
 * messages come out in the order they were posted.
 */
#include "system/message_queue.h"

#include <algorithm>
#include <deque>

#include "system/time.h"

namespace {

constexpr size_t kQueueLimit = 10000;

std::deque<MSG>& Queue() {
  thread_local std::deque<MSG> queue;
  return queue;
}

}  // namespace

BOOL PeekMessage(MSG* message, HWND window, UINT first, UINT last, UINT options) {
  if (!message || window) return FALSE;
  auto& queue = Queue();
  const bool any = first == 0 && last == 0;
  const auto it = std::find_if(queue.begin(), queue.end(),
                               [&](const MSG& m) { return any || (m.message >= first && m.message <= last); });
  if (it == queue.end()) return FALSE;
  *message = *it;
  // Without PM_REMOVE the message stays, and the same call finds it again.
  if (options & PM_REMOVE) queue.erase(it);
  return TRUE;
}

BOOL PostKeyDown(WPARAM virtualKey) {
  auto& queue = Queue();
  if (queue.size() >= kQueueLimit) return FALSE;
  // Going through 64 bits lets the milliseconds wrap after about 49.7 days; converting an
  // out-of-range double straight to DWORD is undefined.
  queue.push_back(MSG{nullptr, WM_KEYDOWN, virtualKey, 0, static_cast<DWORD>(static_cast<uint64_t>(SteadySeconds() * 1000))});
  return TRUE;
}
