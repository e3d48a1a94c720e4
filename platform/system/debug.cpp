/*
 * Gathers debugger text in one process-wide string under a mutex and hands readers copies,
 * trimming the front after an append so that the string stays within its limit.
 */
#include "system/debug.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "system/text.h"

namespace {

constexpr size_t kSinkLimit = 64 * 1024;

struct Sink {
  std::mutex mutex;
  std::u16string text;
};

// Never destroyed: the library writes its unload text during the process's static clean-up.
Sink& TheSink() {
  static Sink* sink = new Sink;
  return *sink;
}

bool EchoToStderr() {
  const char* value = std::getenv("KESTRUM_DEBUG");
  return value && *value;
}

}  // namespace

void OutputDebugStringW(LPCWSTR text) {
  if (!text) return;
  const std::u16string_view piece(text);
  Sink& sink = TheSink();
  {
    std::lock_guard lock(sink.mutex);
    sink.text.append(piece);
    if (sink.text.size() > kSinkLimit) {
      // With 65,546 units, drop is 10; if unit 10 is a low surrogate, its other half is going, so
      // 11 are dropped.
      size_t drop = sink.text.size() - kSinkLimit;
      if (sink.text[drop] >= 0xDC00 && sink.text[drop] <= 0xDFFF) ++drop;  // never keep half a pair
      sink.text.erase(0, drop);
    }
  }
  // Done after the lock is released, so a slow stderr does not hold up other threads.
  if (EchoToStderr()) {
    const std::string narrow = Utf16ToUtf8(piece);
    std::fwrite(narrow.data(), 1, narrow.size(), stderr);
  }
}

std::u16string DebugOutput() {
  Sink& sink = TheSink();
  std::lock_guard lock(sink.mutex);
  return sink.text;
}

void ClearDebugOutput() {
  Sink& sink = TheSink();
  std::lock_guard lock(sink.mutex);
  sink.text.clear();
}
