// The calling thread's input queue, reduced to what the library asks of it: whether the user pressed a
// key (Escape cancels a long walk). Nothing feeds it but PostKeyDown, which tests and an embedding
// program call; there are no windows. Each thread has its own queue; no locking is needed.
#pragma once

#include <cstdint>

#include "ole/types.h"

struct WindowTag;
using HWND = WindowTag*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;

struct MSG {
  HWND hwnd;  // always null
  UINT message;
  WPARAM wParam;  // the virtual-key code of a key-down
  LPARAM lParam;
  DWORD time;  // milliseconds on a steady clock
};

inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr WPARAM VK_ESCAPE = 0x1B;

// Copies the first waiting message of the calling thread whose type lies in [first, last] (both 0:
// any type) into `message` and answers TRUE, removing it when `options` holds PM_REMOVE. FALSE when
// none waits, or for a window other than null or a null `message`.
BOOL PeekMessage(MSG* message, HWND window, UINT first, UINT last, UINT options);

// Queues a WM_KEYDOWN for `virtualKey` on the calling thread's queue. FALSE when 10,000 messages
// already wait.
BOOL PostKeyDown(WPARAM virtualKey);
