/*
 * Feeds each UTF-16 unit in low byte first, so 'A' contributes 0x41 and then 0x00.
 */
#include "wendle/hash_proc.h"

uint32_t HashProc(std::u16string_view text) {
  uint32_t h = 2166136261u;
  for (char16_t unit : text) {
    h = (h ^ (unit & 0xFFu)) * 16777619u;
    h = (h ^ (unit >> 8)) * 16777619u;
  }
  return h;
}

uint32_t HashProc(const OLECHAR* text) { return HashProc(text ? std::u16string_view(text) : std::u16string_view()); }
