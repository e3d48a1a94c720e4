// MessageText: a message of the module's string table (the resource module's text `id`) filled with
// its arguments, for the rules and the validator that hand messages out. Stateless; any thread.
#pragma once

#include "com/module.h"
#include "wendle/string.h"

// The string-table text `id` filled with `args` in order (an empty text when the table lacks it).
template <class... Args>
String MessageText(UINT id, const Args&... args) {
  const String format(id, GetResourceModule());
  String text;
  text.Format(format, args...);
  return text;
}
