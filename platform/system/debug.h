// Debugger output: the process-wide sink that stands in for the debugger's output window.
// The library writes its load, unload and run-time-library texts here; tests read the sink back.
// Each text is also echoed to stderr (as UTF-8) when the environment variable KESTRUM_DEBUG is set
// to a non-empty value. The sink keeps the most recent 64 Ki units; older text is dropped.
// Thread-safe; usable during static initialisation and clean-up.
#pragma once

#include <string>

#include "ole/types.h"

// Appends the NUL-terminated text to the sink; null is ignored.
void OutputDebugStringW(LPCWSTR text);
// Everything written since the last ClearDebugOutput (within the size limit).
std::u16string DebugOutput();
// Empties the sink.
void ClearDebugOutput();
