// Topology's error store: the errors a validation cell creates, withdraws and commits, the insert
// buffers that write them, the limit on generated errors, the error tags and the feature marks.
// A pending error is a row buffer of its error class with its attributes set and no shape; it gets
// an object ID only when it is committed.
//
// Validation runs each cell of its area over the topology: `ResetErrorRunState` (the first pending
// ID is -2 x max(loaded rules, member classes + error tables); the error count, limit flag, tags and
// marks start afresh), `LoadAreaErrors`, the engine's callbacks on `ITopologyErrorStore`,
// `StoreAreaErrors` after a successful run, then always `CloseErrorCaches`, `ReleaseErrorCaches` and
// `FreeErrorTagsAndMarks`. `BeginErrorRun`/`EndErrorRun` mark a run active with the validated-area
// envelope that committed shapes grow. Choices:
// - A pending error is a row buffer of its error class (`CreateFeatureBuffer`) with its six columns
//   set directly and IsException 0: a buffer starts with no values, and the column takes no NULL. Its
//   shape goes in through `IShapeMeasureUpdate` when the buffer has it, else `SetShape`; the error
//   tables have no length or area fields.
// - A committed error goes through its table's buffered insert cursor (the provider's write batch),
//   opened on first use in a cell; the buffer is flushed once after its 250th row and then at the end
//   of the cell (a test reads the file beside it: 0 rows at 249, 250 from the 250th to the 600th).
// - `CloseErrorCaches` flushes every open buffer, then always releases the buffers and drops the
//   pending errors, and answers the first failure: a failed flush must not hand stale pending errors
//   to the next cell, whose IDs start again at the same values.
// - Cache keys and feature marks are 64-bit values built in unsigned arithmetic: the high half (the
//   class ID; for keys rule type << 26 | origin class ID) and the object ID sign-extended over the
//   whole value, so a negative object ID fills the high half. The pending, tag and mark tables are
//   `IntHash` tables of 251 buckets; the caches are ordered multimaps (equal keys in the order added).
// - Unknown IDs answer E_FAIL (0x80004005); `AddAreaError` outside a cell (no cache) adds nothing.
// - A query's where clause names the columns through the workspace's quoting (`SqlNameQuoter`); its
//   values are integers. A query whose search fails part-way releases the enumerator built so far and
//   hands out null.
#include <algorithm>

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "geometry/awareness.h"
#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "topology/topology.h"
#include "topology/topology_error_columns.h"
#include "wendle/variant.h"

namespace topology_error_store_detail {

// Rows an open insert buffer takes before its one flush within the cell.
constexpr LONG kFlushAfterRows = 250;
// Buckets of the pending tables, the tag table and the mark sets.
constexpr int32_t kRunTableBuckets = 251;

// The integer in `value`, converted when stored otherwise; 0 when it does not convert.
LONG AsInteger(const VARIANT& value) {
  if (value.vt == VT_I4) return value.lVal;
  Variant converted;
  return SUCCEEDED(VariantChangeType(&converted, &value, 0, VT_I4)) ? converted.lVal : 0;
}

}  // namespace topology_error_store_detail

namespace tesd = topology_error_store_detail;

// ---- Run state ----

void Topology::ResetErrorRunState() {
  const LONG entries = std::max<LONG>(LONG(loadedRules.size()), memberClassIds.count + topologyTableIds.count);
  nextPendingErrorId = -2 * entries;
  generatedErrorCount = 0;
  for (LONG& rows : rowsSinceOpen) rows = 0;
  errorLimitReached = false;
  FreeErrorTagsAndMarks();
}

void Topology::FreeErrorTagsAndMarks() noexcept {
  errorTags.reset();
  for (auto& marks : markedFeatures) marks.reset();
}

void Topology::BeginErrorRun(IImportedShape* area) {
  validatedArea.Assign(area);
  validating = VARIANT_TRUE;
}

void Topology::EndErrorRun() noexcept { validating = VARIANT_FALSE; }

HRESULT Topology::CloseErrorCaches() {
  HRESULT first = S_OK;
  for (int i = 0; i < 3; ++i) {
    if (!errorInsertBuffers[i]) continue;
    const HRESULT hr = errorInsertBuffers[i]->Flush();
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  }
  // Whatever the flushes did, nothing of this cell may reach the next one, whose pending IDs start
  // again at the same values.
  for (int i = 0; i < 3; ++i) {
    errorInsertBuffers[i] = nullptr;
    pendingErrors[i].reset();
  }
  return first;
}

// ---- Pending errors ----

HRESULT Topology::OpenErrorClassOfKind(LONG kind, IGeometryClass** errorClass) {
  *errorClass = ErrorClassOfShape(kind);
  if (!*errorClass) {
    const HRESULT hr = OpenTopologyTables();
    if (FAILED(hr)) return hr;
    *errorClass = ErrorClassOfShape(kind);
  }
  return *errorClass ? S_OK : E_FAIL;
}

HRESULT Topology::CreateError(LONG ruleType, LONG ruleId, LONG kind, LONG originClassId, LONG originId,
                              LONG destinationClassId, LONG destinationId, LONG* errorId) {
  if (!errorId) return E_POINTER;
  const int index = ErrorKindIndex(kind);
  if (index < 0) return ReportError(kTopologyClassGeometryType, &IID_ITopologyErrorStore, nullptr);
  return GuardOutOfMemory(IID_ITopologyErrorStore, [&]() -> HRESULT {
    IGeometryClass* errorClass = nullptr;
    HRESULT hr = OpenErrorClassOfKind(kind, &errorClass);
    if (FAILED(hr)) return hr;
    InterfacePtr<IUnknown> made;
    if (FAILED(hr = errorClass->CreateFeatureBuffer(made.Reset()))) return hr;
    auto buffer = InterfacePtr<IRowValues>::ConstructQuery(made);
    auto direct = InterfacePtr<IRowDirectValues>::ConstructQuery(made);
    if (!buffer || !direct) return E_NOINTERFACE;
    ErrorColumns columns;
    if (FAILED(hr = columns.Find(buffer.Get()))) return hr;
    // The values' own results are not consulted: a value the column refuses fails the insert.
    const LONG values[] = {originClassId, originId, destinationClassId, destinationId, ruleType, ruleId};
    for (int c = 0; c < 6; ++c) direct->SetValueDirect(columns.position[c], Variant(values[c]));
    // A buffer starts without values, and IsException takes no NULL: a new error is no exception.
    direct->SetValueDirect(columns.position[ErrorColumns::kIsException], Variant(LONG(0)));
    if (!pendingErrors[index]) {
      for (auto& table : pendingErrors) table = std::make_unique<PendingErrorTable>(tesd::kRunTableBuckets);
    }
    const LONG id = nextPendingErrorId;
    pendingErrors[index]->Set(id, std::move(buffer));
    --nextPendingErrorId;
    *errorId = id;
    return S_OK;
  });
}

HRESULT Topology::GetPendingError(LONG kind, LONG errorId, LONG* ruleType, LONG* ruleId, LONG* originClassId,
                                  LONG* originId, LONG* destinationClassId, LONG* destinationId) {
  LONG* outs[] = {originClassId, originId, destinationClassId, destinationId, ruleType, ruleId};
  if (std::any_of(std::begin(outs), std::end(outs), [](LONG* out) { return !out; })) return E_POINTER;
  const int index = ErrorKindIndex(kind);
  const InterfacePtr<IRowValues>* pending =
      index < 0 || !pendingErrors[index] ? nullptr : pendingErrors[index]->Find(errorId);
  if (!pending) return E_FAIL;
  return GuardOutOfMemory(IID_ITopologyErrorStore, [&]() -> HRESULT {
    ErrorColumns columns;
    HRESULT hr = columns.Find(pending->Get());
    if (FAILED(hr)) return hr;
    LONG read[6] = {};
    for (int c = 0; c < 6; ++c) {
      Variant value;
      if (FAILED(hr = (*pending)->GetValue(columns.position[c], &value))) return hr;
      read[c] = tesd::AsInteger(value);
    }
    for (int c = 0; c < 6; ++c) *outs[c] = read[c];
    return S_OK;
  });
}

HRESULT Topology::DiscardPendingError(IGeometryClass* errorClass, LONG errorId) {
  if (!errorClass) return E_INVALIDARG;
  LONG kind = 0;
  const HRESULT hr = errorClass->ShapeType(&kind);
  if (FAILED(hr)) return hr;
  const int index = ErrorKindIndex(kind);
  if (index < 0 || !pendingErrors[index] || !pendingErrors[index]->Remove(errorId)) return E_FAIL;
  return S_OK;
}

HRESULT Topology::EnsureErrorInsertBuffer(int index) {
  if (errorInsertBuffers[index]) return S_OK;
  const LONG kinds[] = {1, 3, 4};
  IGeometryClass* errorClass = nullptr;
  HRESULT hr = OpenErrorClassOfKind(kinds[index], &errorClass);
  if (FAILED(hr)) return hr;
  auto writer = InterfacePtr<IClassRowWriter>::ConstructQuery(errorClass);
  if (!writer) return E_NOINTERFACE;
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(hr = writer->WriteInsertCursor(VARIANT_TRUE, cursor.Reset()))) return hr;
  if (!cursor) return E_FAIL;
  errorInsertBuffers[index] = std::move(cursor);
  rowsSinceOpen[index] = 0;
  return S_OK;
}

HRESULT Topology::CommitPendingError(LONG errorId, IImportedGeometry* shape) {
  if (!shape) return E_INVALIDARG;
  if (auto flag = InterfacePtr<IShapeFlagAccess>::ConstructQuery(shape)) flag->SetChanged(VARIANT_FALSE);
  int32_t kind = 0;
  HRESULT hr = shape->GeometryType(&kind);
  if (FAILED(hr)) return hr;
  const int index = ErrorKindIndex(kind);
  if (index < 0) return ReportError(kTopologyClassGeometryType, &IID_ITopologyErrorStore, nullptr);
  InterfacePtr<IRowValues>* found = pendingErrors[index] ? pendingErrors[index]->Find(errorId) : nullptr;
  if (!found) return E_FAIL;
  const InterfacePtr<IRowValues> error = std::move(*found);  // from here the pending error is this call's
  pendingErrors[index]->Remove(errorId);
  return GuardOutOfMemory(IID_ITopologyErrorStore, [&]() -> HRESULT {
    if (auto update = InterfacePtr<IShapeMeasureUpdate>::ConstructQuery(error)) {
      hr = update->UpdateShape(shape);
    } else if (auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(error)) {
      hr = feature->SetShape(shape);
    } else {
      hr = E_NOINTERFACE;
    }
    if (FAILED(hr)) return hr;
    if (validating && validatedArea) {
      InterfacePtr<IImportedShape> envelope;
      if (FAILED(hr = shape->Envelope(envelope.Reset())) || FAILED(hr = validatedArea->Union(envelope.Get())))
        return hr;
    }
    if (FAILED(hr = EnsureErrorInsertBuffer(index))) return hr;
    Variant newId;
    if (FAILED(hr = errorInsertBuffers[index]->InsertRow(error.Get(), &newId))) return hr;
    // An open buffer is flushed once here, after its 250th row; the rest at the end of the cell.
    if (++rowsSinceOpen[index] == tesd::kFlushAfterRows && FAILED(hr = errorInsertBuffers[index]->Flush()))
      return hr;
    ++generatedErrorCount;
    if (maxErrorCount != -1 && generatedErrorCount > maxErrorCount) {
      errorLimitReached = true;  // the row that crossed the limit stays written
      return ReportError(kTopologyErrorLimitExceeded, &IID_ITopologyErrorStore, nullptr);
    }
    return S_OK;
  });
}

// ---- Tags ----

HRESULT Topology::SetErrorTag(LONG, LONG errorId, LONG tag) {
  return GuardOutOfMemory(IID_ITopologyErrorStore, [&]() -> HRESULT {
    if (!errorTags) errorTags = std::make_unique<IntHash<LONG>>(tesd::kRunTableBuckets);
    errorTags->Set(errorId, tag);
    return S_OK;
  });
}

HRESULT Topology::GetErrorTag(LONG, LONG errorId, LONG* tag) {
  if (!tag) return E_POINTER;
  *tag = 0;
  const LONG* found = errorTags ? errorTags->Find(errorId) : nullptr;
  if (!found) return E_FAIL;
  *tag = *found;
  return S_OK;
}

// ---- Feature marks ----

bool Topology::FindMark(int index, int64_t mark, bool remove) {
  MarkSet* marks = markedFeatures[index].get();
  if (!marks) return false;
  return remove ? marks->Remove(mark) : marks->Find(mark) != nullptr;
}

HRESULT Topology::MarkFeature(LONG kind, LONG classId, LONG objectId) {
  const int index = ErrorKindIndex(kind);
  if (index < 0) return S_OK;
  return GuardOutOfMemory(IID_ITopologyErrorStore, [&]() -> HRESULT {
    if (!markedFeatures[index]) markedFeatures[index] = std::make_unique<MarkSet>(tesd::kRunTableBuckets);
    const int64_t mark = PackErrorKey(uint32_t(classId), objectId);
    if (!markedFeatures[index]->Find(mark)) markedFeatures[index]->Set(mark, 1);
    return S_OK;
  });
}

HRESULT Topology::IsFeatureMarked(LONG kind, LONG classId, LONG objectId, VARIANT_BOOL* marked) {
  if (!marked) return E_POINTER;
  *marked = VARIANT_FALSE;
  const int index = ErrorKindIndex(kind);
  if (index < 0) return S_OK;
  const int64_t mark = PackErrorKey(uint32_t(classId), objectId);
  // Line and polygon features with a point-shaped error are in the point set.
  if (FindMark(index, mark, false) || (index > 0 && FindMark(0, mark, false))) *marked = VARIANT_TRUE;
  return S_OK;
}

HRESULT Topology::UnmarkFeature(LONG kind, LONG classId, LONG objectId) {
  const int index = ErrorKindIndex(kind);
  if (index < 0) return S_FALSE;
  const int64_t mark = PackErrorKey(uint32_t(classId), objectId);
  return FindMark(index, mark, true) || (index > 0 && FindMark(0, mark, true)) ? S_OK : S_FALSE;
}
