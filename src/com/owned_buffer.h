// OwnedBuffer: a buffer pointer with a flag saying whether its holder frees it (std::free). A plain
// value; the holder calls Destroy when done. One thread.
#pragma once

struct OwnedBuffer {
  void* buffer = nullptr;
  bool owned = false;

  // Frees the buffer when owned; the pair is empty afterwards.
  void Destroy() noexcept;
};
