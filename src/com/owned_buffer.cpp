/*
 * Empties the pair after freeing, so a second Destroy frees nothing.
 */
#include "com/owned_buffer.h"

#include <cstdlib>

void OwnedBuffer::Destroy() noexcept {
  if (owned) std::free(buffer);
  buffer = nullptr;
  owned = false;
}
