// EngineSessionBase: one conversation with the topology engine (topoengine/gk_engine.h). A session
// registers its callbacks, opens an engine graph on its parameter block, answers the engine's
// questions and closes the graph; ValidationSession (validation_session.h) validates one cell of a
// topology, the graph-cache session builds a topology graph. The engine reaches the session of the
// moment through the process-wide CurrentEngineSession and shares the feature adapter's state, so
// two conversations never overlap: a session holds EngineConversationMutex from its construction to
// its destruction (recursive, so that a caller may hold it across several sessions and runs).
//
// The base set of callbacks lives here (Graph_Open, Graph_Get_Params, Graph_Free_Classes,
// Feature_Free, Class_Open, Class_Close, Set_Get_Feature_Iterator, Graph_Close, Class_HasZM). No
// callback lets an exception reach the engine: GuardCallback answers {0, E_FAIL} (or
// {0, E_OUTOFMEMORY}) instead, which MapEngineStatus turns into an engine failure with its
// "error id". The engine's conversation thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <new>
#include <vector>

#include "com/interface_ptr.h"
#include "interfaces/classes.h"
#include "topoengine/gk_callbacks.h"

class EngineSessionBase;

// The class handle the session answers for one engine class: the class (no reference: the session
// holds it), its position in the session's class list (from 0), whether it is an error class, and
// the session.
struct EngineClassHandle {
  IGeometryClass* featureClass = nullptr;
  int32_t position = 0;
  uint8_t errorClass = 0;
  EngineSessionBase* session = nullptr;
};

class EngineSessionBase {
 public:
  // Takes EngineConversationMutex for the session's whole life, then resets the feature adapter's
  // curve registry for the new conversation: a session made on one thread waits until the
  // conversation of another thread has ended and its session is gone.
  EngineSessionBase() noexcept;
  virtual ~EngineSessionBase();
  EngineSessionBase(const EngineSessionBase&) = delete;
  EngineSessionBase& operator=(const EngineSessionBase&) = delete;

  // One engine conversation. S_OK or the mapped failure (MapEngineStatus).
  virtual HRESULT Run() = 0;

  const GK_GraphParams& Params() const noexcept { return params; }
  // The session whose class records name `name`'s class: its handle, or null.
  EngineClassHandle* FindClassHandle(const GK_ClassName& name) noexcept;

 protected:
  // Forgets every callback and registers the base set.
  static void RegisterBaseCallbacks() noexcept;
  // Frees the class handles and forgets the class records (the engine frees them through
  // Graph_Free_Classes).
  void ReleaseClassRecords() noexcept;
  // Graph_Get_Classes: one record and one handle per class of the list, in list order, the first
  // `memberCount` in member form, the rest as error classes; the records null-terminated, kept and
  // answered in *records. {0, 0}; {0, code} of a record that cannot be filled (nothing kept).
  GK_Status MakeClassRecords(size_t memberCount, GK_ClassName*** records);

  // Held from construction to destruction (declared first, so released last).
  std::unique_lock<std::recursive_mutex> conversation;
  InterfacePtr<IUnknown> heldReference;  // the graph cache's spatial reference; empty for validation
  std::vector<InterfacePtr<IGeometryClass>> classes;  // the class list, in class-number order
  GK_Graph* graph = nullptr;
  GK_GraphParams params{};
  GK_ClassName** classRecords = nullptr;  // handed to the engine by Graph_Get_Classes
  std::vector<EngineClassHandle> classHandles;  // one per record, sized before the records are made
};

// The session of the run under way (process-wide): set between GK_Graph_Open and the end of the
// engine's work, null otherwise.
EngineSessionBase*& CurrentEngineSession() noexcept;
// Held by every engine conversation (a validation or a graph build).
std::recursive_mutex& EngineConversationMutex() noexcept;

// The HRESULT of an engine status: 0 and 173 S_OK; 10, 145, 147 kTopologyEngineTempSpaceFull;
// kTopologyMemoryConsumed as it is; kTopologyOperationCancelled and every other status reported
// against ITopologyDataset with the detail "error id: %d", answering kTopologyOverlayFailure for
// kind 3 and kTopologyEngineFailure else (the cancellation keeps its code). A reported status logs
// "\nTopology Engine Progress: %2d of %d (gamma)\n" to `log` (may be null).
HRESULT MapEngineStatus(GK_Status status, int32_t stepsDone, int32_t stepsTotal, std::FILE* log);

// Runs a callback's body: its status, or {0, E_OUTOFMEMORY} / {0, E_FAIL} when it throws.
template <class Body>
GK_Status GuardCallback(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return {0, int32_t(E_OUTOFMEMORY)};
  } catch (...) {
    return {0, int32_t(E_FAIL)};
  }
}

// {0, hr} for a failure, {0, 0} for success.
inline GK_Status StatusOf(HRESULT hr) noexcept { return {0, FAILED(hr) ? int32_t(hr) : 0}; }
