// The ten steps of an edit-session participant (IEditSessionSink) that take effect only within a
// session, each with a name for the test's messages: for tables of cases that call them all.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "interfaces/editing.h"

namespace test_support {

using NamedStep = std::pair<const char*, std::function<HRESULT()>>;

// The steps called on `sink` (not held: it must outlive the calls); the stop does not save.
inline std::vector<NamedStep> SessionSteps(IEditSessionSink* sink) {
  return {
      {"stop", [sink] { return sink->StopEditing(VARIANT_FALSE); }},
      {"flush", [sink] { return sink->FlushEdits(); }},
      {"flush in operation", [sink] { return sink->FlushEditsInOperation(); }},
      {"start operation", [sink] { return sink->StartEditOperation(); }},
      {"stop operation", [sink] { return sink->StopEditOperation(); }},
      {"abort operation", [sink] { return sink->AbortEditOperation(); }},
      {"undo", [sink] { return sink->Undo(); }},
      {"redo", [sink] { return sink->Redo(); }},
      {"disable undo", [sink] { return sink->DisableUndoRedo(); }},
      {"enable undo", [sink] { return sink->EnableUndoRedo(); }},
  };
}

}  // namespace test_support
