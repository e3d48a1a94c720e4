// Quickstart: what Kestrum can do so far.
#include <cstdio>

#include "ole/guid.h"

int main() {
  GUID g{};
  CoCreateGuid(&g);
  std::printf("A new identifier: %s\n", ole::GuidToUtf8(g).c_str());
  return 0;
}
