/*
 * Counts start and end calls in process-wide atomics, while switches set by tests decide what the
 * start calls answer.
 */
#include "qrbase/qrbase.h"

#include <atomic>

namespace {

std::atomic<int> g_baseinit{0}, g_featinit{0}, g_featend{0};
std::atomic<bool> g_baseinitFails{false}, g_featinitFails{false};

}  // namespace

int baseinitNoExceptionC() {
  // Counted before the switch is read, so failed starts count too.
  ++g_baseinit;
  return g_baseinitFails ? 0 : 1;
}

int featinitC() {
  ++g_featinit;
  return g_featinitFails ? 0 : 1;
}

void featendC() { ++g_featend; }

// Three separate atomic loads, not one snapshot across the counters.
QrbaseCalls QrbaseCallCounts() { return {g_baseinit, g_featinit, g_featend}; }

void SetQrbaseFailures(bool baseinitFails, bool featinitFails) {
  g_baseinitFails = baseinitFails;
  g_featinitFails = featinitFails;
}

void ResetQrbase() {
  g_baseinit = g_featinit = g_featend = 0;
  SetQrbaseFailures(false, false);
}
