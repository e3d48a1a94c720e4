// ICancelTracker and IStepProgress: the client-supplied object through which a long operation (a
// table sort, a topology validation) asks whether to go on and reports its progress. The client
// creates it and passes it in; the operation only calls it and holds it no longer than the call.
// CancelTracker and StepProgress are the stand-ins of this folder: a tracker whose answers a test
// scripts, and a progress object that records the ranges it is given. One thread at a time.
#pragma once

#include <utility>
#include <vector>

#include "ole/held_ref.h"
#include "ole/platform_object.h"

KES_INTERFACE(ICancelTracker, "083848b8-6a27-40aa-bdb3-fb056b176d3e");
struct ICancelTracker : IUnknown {
  // VARIANT_TRUE once the client asked to stop. S_OK; E_POINTER.
  virtual HRESULT IsCancelled(VARIANT_BOOL* cancelled) = 0;
  // The progress object (may answer IStepProgress), or null, with a new reference. S_OK; E_POINTER.
  virtual HRESULT Progress(IUnknown** progress) = 0;
  // S_OK to go on; any other answer stops the operation.
  virtual HRESULT Continue() = 0;
};

KES_INTERFACE(IStepProgress, "6ddd5fe0-353c-4bd1-ac8d-7a45d12731be");
struct IStepProgress : IUnknown {
  // The range of steps. S_OK; E_POINTER when either out-pointer is null.
  virtual HRESULT Range(LONG* minimum, LONG* maximum) = 0;
  // Replaces the range. S_OK.
  virtual HRESULT SetRange(LONG minimum, LONG maximum) = 0;
  // Advances one step. S_OK.
  virtual HRESULT Step() = 0;
};

// A progress object that keeps every range it is given, in order, and counts its steps.
class StepProgress : public PlatformObject<StepProgress, IStepProgress> {
 public:
  HRESULT Range(LONG* minimum, LONG* maximum) override {
    if (!minimum || !maximum) return E_POINTER;
    *minimum = range_.first;
    *maximum = range_.second;
    return S_OK;
  }
  HRESULT SetRange(LONG minimum, LONG maximum) override {
    range_ = {minimum, maximum};
    history_.push_back(range_);
    return S_OK;
  }
  HRESULT Step() override {
    ++steps_;
    return S_OK;
  }

  // Every range set, oldest first.
  const std::vector<std::pair<LONG, LONG>>& History() const noexcept { return history_; }
  LONG Steps() const noexcept { return steps_; }

 private:
  std::pair<LONG, LONG> range_{0, 100};
  std::vector<std::pair<LONG, LONG>> history_;
  LONG steps_ = 0;
};

// A tracker whose Continue answers S_OK a scripted number of times and then the scripted stop answer
// (S_FALSE unless set) on every later call; without a script it always goes on. It hands out the
// progress object it was given.
class CancelTracker : public PlatformObject<CancelTracker, ICancelTracker> {
 public:
  // Continue answers S_OK `continues` times, then `answer`.
  void StopAfter(LONG continues, HRESULT answer = S_FALSE) noexcept {
    remaining_ = continues;
    stopAnswer_ = answer;
  }
  // The object Progress hands out (null: none). The tracker holds a reference to it.
  void SetProgress(IUnknown* progress) { progress_ = ole::Hold(progress); }
  // How many times Continue was called.
  LONG Calls() const noexcept { return calls_; }

  HRESULT IsCancelled(VARIANT_BOOL* cancelled) override {
    if (!cancelled) return E_POINTER;
    *cancelled = stopped_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT Progress(IUnknown** progress) override {
    if (!progress) return E_POINTER;
    *progress = ole::Hold(progress_.get()).release();
    return S_OK;
  }
  HRESULT Continue() override {
    ++calls_;
    if (remaining_ < 0) return S_OK;
    if (remaining_ > 0) {
      --remaining_;
      return S_OK;
    }
    stopped_ = true;
    return stopAnswer_;
  }

 private:
  ole::HeldRef<IUnknown> progress_;
  LONG remaining_ = -1;  // S_OK answers left; -1: no script, always go on
  HRESULT stopAnswer_ = S_FALSE;
  LONG calls_ = 0;
  bool stopped_ = false;
};
