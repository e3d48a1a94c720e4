/*
 * Connects the topology engine's callbacks to the session that is current in this process. The
 * engine gets that session as an untyped pointer from GraphOpen and passes it back to the other
 * callbacks, which read the parameters and look up classes by name. Lookups succeed only between
 * MakeClassRecords, which fills the records and the handles side by side, and ReleaseClassRecords.
 * A session holds one process-wide mutex for its whole life, so conversations on different threads
 * take turns. Engine results become HRESULTs in MapEngineStatus.
 */
#include "topology/engine_session_base.h"

#include <cstring>
#include <memory>
#include <new>

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "interfaces/topology.h"
#include "topoengine/feature_integration.h"
#include "topology/feature_adapter.h"
#include "wendle/string.h"

namespace engine_session_base_detail {

// The name plays no part. With no current session the engine receives null and a success status,
// and GraphGetParams then answers that null with E_POINTER.
GK_Status GraphOpen(GK_GraphName /*name*/, void** session) {
  if (session) *session = CurrentEngineSession();
  return {0, 0};
}

GK_Status GraphGetParams(void* session, GK_GraphParams* params) {
  if (!session || !params) return {0, int32_t(E_POINTER)};
  std::memcpy(params, &static_cast<EngineSessionBase*>(session)->Params(), sizeof(GK_GraphParams));
  return {0, 0};
}

// Counterpart of MakeClassRecords: the array ends at its first null entry, so no count is needed,
// and the two forms of delete match how the records and the array were allocated.
GK_Status GraphFreeClasses(GK_ClassName** classes) {
  if (!classes) return {0, 0};
  for (GK_ClassName** record = classes; *record; ++record) delete *record;
  delete[] classes;
  return {0, 0};
}

// The adapter's release takes the feature itself, so it has to run before the delete.
GK_Status FeatureFree(GK_Feature* feature) {
  if (!feature) return {0, 0};
  FreeAdapterFeature(feature);
  delete feature;
  return {0, 0};
}

GK_Status ClassOpen(void* session, GK_ClassName name, void** handle) {
  return GuardCallback([&]() -> GK_Status {
    EngineClassHandle* found = session ? static_cast<EngineSessionBase*>(session)->FindClassHandle(name) : nullptr;
    // The handle given out points into the session's classHandles, so it is valid only until that
    // vector is refilled or cleared.
    if (!found || !handle)
      return StatusOf(ReportError(E_FAIL, &IID_ITopologyDataset, u"GK class not found in current topology operation"));
    *handle = found;
    return {0, 0};
  });
}

// Serves both the class and the graph close: those handles point at session-owned data, so closing
// has nothing to free.
GK_Status NothingToDo(void* /*handle*/) { return {0, 0}; }

GK_Status SetGetFeatureIterator(void* /*set*/, void* /*handle*/, void** iterator) {
  if (iterator) *iterator = nullptr;
  return {0, 0};
}

// Only null out pointers are an error. A missing handle, class or interface counts as having
// neither Z nor M.
GK_Status ClassHasZM(void* handle, int32_t* hasZ, int32_t* hasM) {
  return GuardCallback([&]() -> GK_Status {
    if (!hasZ || !hasM) return {0, int32_t(E_POINTER)};
    *hasZ = *hasM = 0;
    auto* classHandle = static_cast<EngineClassHandle*>(handle);
    if (!classHandle || !classHandle->featureClass) return {0, 0};
    InterfacePtr<IClassMaintenance> maintenance;
    if (FAILED(maintenance.QueryFrom(classHandle->featureClass))) return {0, 0};
    VARIANT_BOOL z = VARIANT_FALSE, m = VARIANT_FALSE;
    // A failed call may have written to its argument, so the flag is put back to false.
    if (FAILED(maintenance->ShapeHasZ(&z))) z = VARIANT_FALSE;
    if (FAILED(maintenance->ShapeHasM(&m))) m = VARIANT_FALSE;
    *hasZ = z ? 1 : 0;
    *hasM = m ? 1 : 0;
    return {0, 0};
  });
}

}  // namespace engine_session_base_detail

// The lock is taken in the initializer, so the adapter is already reset under the mutex.
EngineSessionBase::EngineSessionBase() noexcept : conversation(EngineConversationMutex()) {
  (void)ResetFeatureAdapter();
}

// The registry is emptied again as the session ends (still under the conversation mutex, which the
// member lock releases after this body), so nothing of a conversation outlives it.
EngineSessionBase::~EngineSessionBase() {
  ReleaseClassRecords();
  (void)ResetFeatureAdapter();
}

EngineClassHandle* EngineSessionBase::FindClassHandle(const GK_ClassName& name) noexcept {
  if (!classRecords) return nullptr;
  // Records and handles share one index. The null check stops at the array's terminator, and the
  // bounded compare copes with a name that fills its whole field.
  for (size_t i = 0; i < classHandles.size() && classRecords[i]; ++i) {
    if (std::strncmp(classRecords[i]->class_name, name.class_name, GK_NAME_SIZE) == 0) return &classHandles[i];
  }
  return nullptr;
}

void EngineSessionBase::RegisterBaseCallbacks() noexcept {
  using namespace engine_session_base_detail;
  // Unregistering must come first, or it would remove the callbacks set below.
  GK_Engine_UnRegister_Callbacks();
  GK_Engine_Register_CB_Graph_Open(&GraphOpen);
  GK_Engine_Register_CB_Graph_Get_Params(&GraphGetParams);
  GK_Engine_Register_CB_Graph_Free_Classes(&GraphFreeClasses);
  GK_Engine_Register_CB_Feature_Free(&FeatureFree);
  GK_Engine_Register_CB_Class_Open(&ClassOpen);
  GK_Engine_Register_CB_Class_Close(&NothingToDo);
  GK_Engine_Register_CB_Set_Get_Feature_Iterator(&SetGetFeatureIterator);
  GK_Engine_Register_CB_Graph_Close(&NothingToDo);
  GK_Engine_Register_CB_Class_HasZM(&ClassHasZM);
}

GK_Status EngineSessionBase::MakeClassRecords(size_t memberCount, GK_ClassName*** out) {
  const size_t count = classes.size();
  GK_GraphName names;
  // Relies on params beginning with the same bytes as a GK_GraphName; moving its leading fields
  // would corrupt the names given to FillClassName.
  std::memcpy(&names, &params, sizeof(names));
  // One extra, zeroed slot ends the array: 3 classes give 4 slots, the last one null.
  std::unique_ptr<GK_ClassName*[]> records(new GK_ClassName*[count + 1]());
  classHandles.assign(count, EngineClassHandle{});
  for (size_t i = 0; i < count; ++i) {
    // With 5 classes and a memberCount of 3, indexes 3 and 4 are the error classes.
    const bool errorClass = i >= memberCount;
    records[i] = new (std::nothrow) GK_ClassName{};
    const HRESULT hr = records[i] ? FillClassName(records[i], names, errorClass, classes[i].Get()) : E_OUTOFMEMORY;
    if (FAILED(hr)) {
      // Entry i may be null here, which delete accepts. The unique_ptr frees only the array, not
      // the records it points to.
      for (size_t k = 0; k <= i; ++k) delete records[k];
      classHandles.clear();
      return {0, int32_t(hr)};
    }
    classHandles[i] = {classes[i].Get(), int32_t(i), uint8_t(errorClass ? 1 : 0), this};
  }
  // The session keeps a borrowed pointer, while the caller receives ownership through out.
  classRecords = records.get();
  *out = records.release();
  return {0, 0};
}

// Frees no records; it only ends the lookups through them.
void EngineSessionBase::ReleaseClassRecords() noexcept {
  classRecords = nullptr;
  classHandles.clear();
}

EngineSessionBase*& CurrentEngineSession() noexcept {
  static EngineSessionBase* current = nullptr;
  return current;
}

// Recursive, so a thread already in a conversation can lock it again without deadlock.
std::recursive_mutex& EngineConversationMutex() noexcept {
  static std::recursive_mutex mutex;
  return mutex;
}

HRESULT MapEngineStatus(GK_Status status, int32_t stepsDone, int32_t stepsTotal, std::FILE* log) {
  const int32_t error = status.error;
  if (error == 0 || error == 173) return S_OK;
  if (error == 10 || error == 145 || error == 147) return kTopologyEngineTempSpaceFull;
  if (error == int32_t(kTopologyMemoryConsumed)) return kTopologyMemoryConsumed;
  // Cancellation is tested before the kind, so a cancelled operation of kind 3 is still reported
  // as cancelled.
  const HRESULT code = error == int32_t(kTopologyOperationCancelled) ? kTopologyOperationCancelled
                       : status.kind == 3                             ? kTopologyOverlayFailure
                                                                      : kTopologyEngineFailure;
  String detail;
  if (status.kind == GK_KIND_BOUND && error == GK_ERROR_INTEGRATION_UNSETTLED)
    detail.Format(u"error id: %d: the integration did not settle: vertices within the cluster tolerance of each other "
                  u"kept moving or being put on segments pass after pass, past its bounds (%d times as many "
                  u"vertices as the first pass left, counted as at least %d, or %d passes)",
                  error, int(topoengine::kLaterPassGrowth), int(topoengine::kLaterPassMinimum),
                  topoengine::kMaximumIntegrationPasses);
  else
    detail.Format(u"error id: %d", error);
  if (log) std::fprintf(log, "\nTopology Engine Progress: %2d of %d (gamma)\n", int(stepsDone), int(stepsTotal));
  return ReportError(code, &IID_ITopologyDataset, detail.c_str());
}
