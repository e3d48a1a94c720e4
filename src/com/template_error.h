// ThrowTemplateError: how the container templates of this folder (BaseArray, SimpleArray,
// IdSkipList, StringHash, IntHash) report misuse and exhaustion of their own storage. The exception
// object is a `char*` pointing at a static message text (an empty text for BaseArray's misuse), so
// it can be caught as `char*` or as `void*`. It is the one exception allowed to leave an operation;
// the templates throw nothing else of their own. The text is static: a catcher must not write to it.
#pragma once

[[noreturn]] inline void ThrowTemplateError(const char* message) {
  throw const_cast<char*>(message);
}
