// The edit-session steps the doubles of a session's participants are told, in one log across them
// all, so that a test sees the order in which a feature dataset reaches its classes, networks and
// topologies. SessionStepLog holds the log ("<label> <step>" entries) and the steps (at most two)
// the test makes fail. SessionStepSink<Base> is IEditSessionSink, IEditSessionSave and
// IEditSessionUndo for such a double: every step but the three questions is logged under the
// double's SessionLabel(), as "begin", "begin with undo", "end", "end saving" (StopEditing(TRUE)
// and EndSavedSession), "write saving", "flush", "flush in operation", "operation", "complete",
// "cancel", "undo", "redo", "write undo", "write redo", "end undo or redo" (EndUndoOrRedo once
// committed), "drop undo or redo" (not committed), "suspend", "resume"; IsBeingEdited answers
// whether a start succeeded since the last stop (never, with `declinesEditing` set), HasUndos and
// HasRedos FALSE. Base lists the three interfaces. The test's thread.
#pragma once

#include <string>
#include <vector>

#include "interfaces/editing.h"
#include "ole/hand_out.h"

namespace test_support {

struct SessionStepLog {
  static inline std::vector<std::string> entries;
  static inline std::string failing;      // the entry whose step answers `failure`
  static inline std::string failingToo;   // a second one
  static inline HRESULT failure = E_ABORT;
  static void Reset() {
    entries.clear();
    failing.clear();
    failingToo.clear();
    failure = E_ABORT;
  }
  // Logs "<label> <step>": `failure` when that is a failing entry, else S_OK.
  static HRESULT Note(const std::string& label, const char* step) {
    entries.push_back(label + " " + step);
    return entries.back() == failing || entries.back() == failingToo ? failure : S_OK;
  }
};

template <class Base>
class SessionStepSink : public Base {
 public:
  HRESULT IsBeingEdited(VARIANT_BOOL* edited) override { return HandOutFlag(editing_, edited); }
  HRESULT StartEditing(VARIANT_BOOL withUndoRedo) override {
    const HRESULT hr = Note(withUndoRedo ? "begin with undo" : "begin");
    if (SUCCEEDED(hr)) editing_ = !declinesEditing;
    return hr;
  }
  HRESULT StopEditing(VARIANT_BOOL save) override {
    const HRESULT hr = Note(save ? "end saving" : "end");
    if (SUCCEEDED(hr)) editing_ = false;
    return hr;
  }
  HRESULT FlushEdits() override { return Note("flush"); }
  HRESULT StartEditOperation() override { return Note("operation"); }
  HRESULT FlushEditsInOperation() override { return Note("flush in operation"); }
  HRESULT StopEditOperation() override { return Note("complete"); }
  HRESULT AbortEditOperation() override { return Note("cancel"); }
  HRESULT HasUndos(VARIANT_BOOL* has) override { return HandOutFlag(false, has); }
  HRESULT Undo() override { return Note("undo"); }
  HRESULT HasRedos(VARIANT_BOOL* has) override { return HandOutFlag(false, has); }
  HRESULT Redo() override { return Note("redo"); }
  HRESULT DisableUndoRedo() override { return Note("suspend"); }
  HRESULT EnableUndoRedo() override { return Note("resume"); }
  HRESULT WriteSavedEdits() override { return Note("write saving"); }
  HRESULT WriteUndoOrRedo(VARIANT_BOOL redo) override { return Note(redo ? "write redo" : "write undo"); }
  HRESULT EndUndoOrRedo(VARIANT_BOOL committed) override {
    return Note(committed ? "end undo or redo" : "drop undo or redo");
  }
  HRESULT EndSavedSession() override {
    const HRESULT hr = Note("end saving");
    if (SUCCEEDED(hr)) editing_ = false;
    return hr;
  }

  bool declinesEditing = false;  // set by the test: a start succeeds without editing

 protected:
  using Base::Base;
  // The name the double's steps are logged under.
  virtual std::string SessionLabel() = 0;

 private:
  HRESULT Note(const char* step) { return SessionStepLog::Note(SessionLabel(), step); }
  bool editing_ = false;
};

}  // namespace test_support
