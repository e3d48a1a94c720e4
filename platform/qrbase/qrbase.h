// The product's two run-time libraries (base and feature support), reduced to their start and end
// calls. The library initialises them once, on its first class-object request, and ends them at unload.
// There is nothing for them to set up here: they count their calls and succeed unless a test asks
// them to fail. Thread-safe.
#pragma once

// Starts the base library: nonzero on success.
int baseinitNoExceptionC();
// Starts the feature library (call only after baseinitNoExceptionC succeeded): nonzero on success.
int featinitC();
// Ends the feature library; harmless when it never started.
void featendC();

// Test hooks.
struct QrbaseCalls {
  int baseinit;
  int featinit;
  int featend;
};
// The calls made since the last ResetQrbase.
QrbaseCalls QrbaseCallCounts();
// Makes the next start calls answer 0 (failure) or succeed again.
void SetQrbaseFailures(bool baseinitFails, bool featinitFails);
// Zeroes the counts and clears the failure switches.
void ResetQrbase();
