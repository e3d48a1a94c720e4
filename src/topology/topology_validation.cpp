// Topology: ValidateArea, the validation driver. It takes the dirty areas near the given envelope,
// unions them into the dirty polygon, cuts its extent into validation cells and lets the engine
// validate each cell (ValidationSession); when every cell succeeded the dirty areas under the
// validated region are cleared and the region is announced to the listeners.
//
// What the call takes is given back on every exit through scope guards, in reverse order: the
// exclusive schema lock and the validation mode (outside an edit session), the validating flag, the
// suspended dirty-area recording, the engine, a cell's open transaction and the log file
// ("Validate.txt" in the temporary folder).
//
// `ValidateArea` (topology_validation.cpp) takes the dirty areas within twelve cluster tolerances of
// the area (cut to the trusted area), unions them into the dirty polygon, and runs one
// `ValidationSession` over each validation cell (`RunValidationCells`), holding
// `EngineConversationMutex` and the engine started for the whole walk. Choices:
// - Outside an edit session it takes the exclusive schema lock (refused: 0x8004197C, which
//   has no message row and so no name in the shared list) and gives it back on every exit; in an edit session it needs an
//   open edit operation (0x80040222).
// - With the lock it switches on the validation mode (`SetValidationMode`, `IValidationModeSwitch`)
//   of the member classes in `Classes` order, then of the four tables, and off again on every exit.
//   The tables are opened (dirty-area manager connected, error tables opened) before the switch, so
//   that a newly opened topology's walk reaches all four instead of stopping at a table not open yet.
// - Cells run in transactions of their own when the workspace answers `ITransactionMarker` (the
//   SQLite workspace does), no edit operation is open and no transaction is active. A cell whose
//   run, error store, pending-edit flush or commit fails (memory exhaustion included) is rolled back,
//   so nothing it wrote stays; a commit that fails is aborted too, and a failing transaction start
//   ends the call with its code. The earlier cells stay committed.
// - The validating flag is set for the whole call (`BeginErrorRun` with the validated-area envelope)
//   and cleared on every exit; dirty-area recording is suspended from the first cell to the end.
// - Dirty areas are cleared and the listeners told only after the walk succeeded. A walk cut short
//   (MaxIterations with cells left, or a start address that skipped cells: the walk's share below
//   100) clears and announces only the union of the areas of the cells that succeeded; the other
//   cells stay dirty, and the call answers S_FALSE with error information giving their number.
// - Speed: validating 10,000 stored polygons with one rule of type 3, the whole extent dirty, takes
//   2.5 to 3.2 times GEOS's own overlap check of the same polygons (bench/topology_validate_bench.cpp);
//   the engine's run is about 0.9 s of its 1.0 to 1.5 s.
// - "Validate.txt" in the temporary folder is opened with `O_NOFOLLOW`, made mode 0600 and refused
//   unless it is a regular file of the user; a log that cannot be opened safely leaves the validation
//   running without one. It is closed on every exit and nothing is written after it closed. Seconds
//   come from `steady_clock`; the error counts of a cell are the rows its insert buffers wrote.
// - Outside an edit session the workspace's system-table caches are loaded once the dirty polygon is
//   known and dropped on every later exit, so the callbacks' class and rule look-ups read memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "geometry/overlay.h"
#include "geometry/parts.h"
#include "geometry/shape_collection.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/editing.h"
#include "interfaces/enumerators.h"
#include "interfaces/events.h"
#include "interfaces/provider.h"
#include "interfaces/system_table_access.h"
#include "interfaces/topology.h"
#include "interfaces/workspace.h"
#include "ole/connection_point.h"
#include "ole/hresult.h"
#include "system/files.h"
#include "system/memory.h"
#include "system/text.h"
#include "topoengine/gk_engine.h"
#include "topology/feature_adapter.h"
#include "topology/topology.h"
#include "topology/validation_cell.h"
#include "topology/validation_session.h"
#include "wendle/cancel_tracker.h"

namespace topology_validation_detail {

// The exclusive schema lock of a validation was refused. The message table has no row for it, so
// the reporter's text for unknown codes applies.
inline constexpr HRESULT kValidationLockRefused = ole_detail::Code(0x8004197C);

// Runs `undo` when the scope ends unless dismissed.
class ScopeUndo {
 public:
  ScopeUndo() = default;
  template <class F>
  explicit ScopeUndo(F&& f) : undo(std::forward<F>(f)) {}
  ScopeUndo(const ScopeUndo&) = delete;
  ScopeUndo& operator=(const ScopeUndo&) = delete;
  ~ScopeUndo() {
    if (undo) undo();
  }
  template <class F>
  void Arm(F&& f) {
    undo = std::forward<F>(f);
  }

 private:
  std::function<void()> undo;
};

// The validation log, closed on every exit.
struct LogCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using ValidationLog = std::unique_ptr<std::FILE, LogCloser>;

// "Validate.txt" in the temporary folder, created or truncated. The folder is shared, so the file
// is opened without following a link, made private to the user, and refused unless it is a regular
// file the user owns. Null when it cannot be opened safely: the validation then runs without a log.
ValidationLog OpenValidationLog() {
  OLECHAR folder[260] = {};
  const DWORD length = GetTempPathW(260, folder);
  if (length == 0 || length >= 260) return nullptr;
  const std::string path = Utf16ToUtf8(std::u16string(folder, length) + u"Validate.txt");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
      ::ftruncate(fd, 0) != 0 || ::fchmod(fd, 0600) != 0) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "w");
  if (!file) {
    ::close(fd);
    return nullptr;
  }
  std::setvbuf(file, nullptr, _IOLBF, 0);  // each line reaches the file as it is written
  return ValidationLog(file);
}

// A new envelope with `extent` in `reference`.
HRESULT MakeEnvelope(const WKSEnvelope& extent, ISpatialReference* reference, InterfacePtr<IImportedShape>* made) {
  auto envelope = InterfacePtr<IImportedShape>::ConstructCreate(CLSID_EnvelopeGeometry, nullptr, CLSCTX_INPROC_SERVER);
  if (!envelope) return E_OUTOFMEMORY;
  HRESULT hr = envelope->PutWKSEnvelope(extent);
  if (SUCCEEDED(hr) && reference) hr = envelope->SetSpatialReference(reference);
  if (FAILED(hr)) return hr;
  *made = std::move(envelope);
  return S_OK;
}

// The area part of `shape` ∩ `other`.
HRESULT IntersectArea(IImportedGeometry* shape, IImportedGeometry* other, InterfacePtr<IImportedGeometry>* inside) {
  auto overlay = InterfacePtr<IGeometryOverlay>::ConstructQuery(shape);
  if (!overlay) return E_NOINTERFACE;
  return overlay->Intersect(other, kDimension2, inside->Reset());
}

// The envelope of `envelope` ∩ `trusted`, as its extent (empty when they do not overlap).
HRESULT TrustedExtent(IImportedGeometry* trusted, IImportedGeometry* envelope, WKSEnvelope* extent) {
  InterfacePtr<IImportedGeometry> inside;
  HRESULT hr = IntersectArea(trusted, envelope, &inside);
  if (FAILED(hr)) return hr;
  return inside->QueryWKSEnvelope(extent);
}

bool IsEmptyExtent(const WKSEnvelope& extent) { return !(extent.XMin <= extent.XMax && extent.YMin <= extent.YMax); }

// The engine's parameter block for a validation over `reference` with `tolerance`.
HRESULT FillValidationParams(ISpatialReference* reference, double tolerance, GK_GraphParams* params) {
  *params = GK_GraphParams{};
  std::strcpy(params->first_name, "TopologyClean");
  std::strcpy(params->second_name, "1");
  auto precision = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference);
  if (!precision) return E_NOINTERFACE;
  HRESULT hr = precision->XYDomain(&params->domain_xmin, &params->domain_xmax, &params->domain_ymin,
                                   &params->domain_ymax);
  if (SUCCEEDED(hr)) hr = precision->XYOriginAndUnits(&params->x_origin, &params->y_origin, &params->xy_units);
  if (SUCCEEDED(hr)) hr = precision->ZOriginAndUnits(&params->z_origin, &params->z_units);
  if (SUCCEEDED(hr)) hr = precision->MOriginAndUnits(&params->m_origin, &params->m_units);
  params->cluster_tolerance = tolerance;
  params->minus_one = -1.0;
  return hr;
}

// Switches the validation mode of `object` when it answers IValidationModeSwitch (*answered).
HRESULT SwitchValidationMode(IUnknown* object, bool on, bool* answered) {
  auto modeSwitch = InterfacePtr<IValidationModeSwitch>::ConstructQuery(object);
  *answered = bool(modeSwitch);
  return modeSwitch ? modeSwitch->SetValidationMode(on ? VARIANT_TRUE : VARIANT_FALSE) : S_OK;
}

// Loads the system-table caches of `workspace` when it keeps them, arming `drop` to drop them again.
// Their answers are not read: without caches the look-ups go to the tables.
void LoadSystemTableCaches(IWorkspace* workspace, ScopeUndo* drop) {
  auto tables = InterfacePtr<ISystemTableAccess>::ConstructQuery(workspace);
  if (!tables) return;
  (void)tables->CreateAllSystemTableCaches();
  drop->Arm([tables] { (void)tables->DropAllSystemTableCaches(); });
}

// The workspace's transactions when each cell runs in one of its own: the workspace answers
// ITransactionMarker and neither an edit operation nor a transaction is open. Else null.
HRESULT CellTransactions(IWorkspace* workspace, InterfacePtr<IWorkspaceTransactions>* transactions) {
  *transactions = nullptr;
  if (!InterfacePtr<ITransactionMarker>::ConstructQuery(workspace)) return S_OK;
  HRESULT hr = S_OK;
  VARIANT_BOOL open = VARIANT_FALSE;
  if (auto operation = InterfacePtr<IEditOperationState>::ConstructQuery(workspace)) {
    if (FAILED(hr = operation->IsInEditOperation(&open))) return hr;
    if (open != VARIANT_FALSE) return S_OK;
  }
  auto made = InterfacePtr<IWorkspaceTransactions>::ConstructQuery(workspace);
  if (!made) return S_OK;
  if (FAILED(hr = made->IsInTransaction(&open))) return hr;
  if (open == VARIANT_FALSE) *transactions = std::move(made);
  return S_OK;
}

// The transaction of one cell: started by Start when the cell has per-cell transactions, ended by
// Commit, and aborted when the cell ends any other way (a failure, an exception), so that a failing
// cell leaves nothing it wrote.
class CellTransaction {
 public:
  explicit CellTransaction(IWorkspaceTransactions* workspaceTransactions) : transactions(workspaceTransactions) {}
  CellTransaction(const CellTransaction&) = delete;
  CellTransaction& operator=(const CellTransaction&) = delete;
  ~CellTransaction() { Abort(); }

  // S_OK, with or without a transaction to start; the start's failure.
  HRESULT Start() {
    if (!transactions) return S_OK;
    const HRESULT hr = transactions->StartTransaction();
    started = hr == S_OK;  // S_FALSE: someone else's transaction, which this cell does not end
    return FAILED(hr) ? hr : S_OK;
  }
  // Commits the started transaction; one that fails to commit is aborted. S_OK; the commit's failure.
  HRESULT Commit() {
    if (!started) return S_OK;
    const HRESULT hr = transactions->CommitTransaction();
    if (SUCCEEDED(hr)) started = false;
    else Abort();
    return hr;
  }
  void Abort() noexcept {
    if (!started) return;
    started = false;
    VARIANT_BOOL open = VARIANT_FALSE;
    if (SUCCEEDED(transactions->IsInTransaction(&open)) && open != VARIANT_FALSE) (void)transactions->AbortTransaction();
  }

 private:
  IWorkspaceTransactions* transactions;  // weak: the walk holds the workspace's transactions
  bool started = false;
};

// The timing of the cell runs and the lines written after each.
struct RunTiming {
  double alpha = 0.0;  // seconds of successful runs
  double beta = 0.0;   // seconds of runs that ran out of memory
};

void WriteRunReport(std::FILE* log, const RunTiming& timing, double completed, HRESULT result,
                    const LONG (&generated)[3]) {
  if (!log) return;
  const double total = timing.alpha + timing.beta;
  std::fprintf(log, "   pct. completed:  %5.1f%%\n", completed);
  std::fprintf(log, "    alpha seconds: %6.1f\n", timing.alpha);
  std::fprintf(log, "     beta seconds: %6.1f (%4.1f%%)\n\n", timing.beta, total > 0 ? timing.beta * 100.0 / total : 0.0);
  if (FAILED(result) || (generated[0] == 0 && generated[1] == 0 && generated[2] == 0)) return;
  std::fprintf(log, "Generate topology errors\n------------------------\n");
  if (generated[0]) std::fprintf(log, "   point errors: %d\n", int(generated[0]));
  if (generated[1]) std::fprintf(log, "    line errors: %d\n", int(generated[1]));
  if (generated[2]) std::fprintf(log, " polygon errors: %d\n", int(generated[2]));
}

}  // namespace topology_validation_detail

namespace tvd = topology_validation_detail;

HRESULT Topology::CheckValidationCancelled() {
  auto tracker = InterfacePtr<ICancelTracker>::ConstructQuery(progressMonitor.Get());
  if (!tracker) return S_OK;
  VARIANT_BOOL cancelled = VARIANT_FALSE;
  const HRESULT hr = tracker->IsCancelled(&cancelled);
  if (FAILED(hr)) return hr;
  return cancelled != VARIANT_FALSE ? kTopologyOperationCancelled : S_OK;
}

void Topology::HandOutValidatedArea(IImportedShape** validated) noexcept {
  *validated = validatedArea.Get();
  if (*validated) (*validated)->AddRef();
}

HRESULT Topology::LockForValidation(bool* editing, RaisedLocks& raised) {
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = DatasetWorkspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IWorkspaceEditState> editState;
  if (FAILED(hr = editState.QueryFrom(workspace.Get()))) return hr;
  VARIANT_BOOL edited = VARIANT_FALSE;
  if (FAILED(hr = editState->IsBeingEdited(&edited))) return hr;
  *editing = edited != VARIANT_FALSE;
  if (*editing) {
    InterfacePtr<IEditOperationState> operation;
    if (FAILED(hr = operation.QueryFrom(workspace.Get()))) return hr;
    VARIANT_BOOL open = VARIANT_FALSE;
    if (FAILED(hr = operation->IsInEditOperation(&open))) return hr;
    return open != VARIANT_FALSE ? S_OK : ReportError(kEditOperationRequired, &IID_ITopologyDataset, nullptr);
  }
  if (FAILED(ChangeLocks(2, raised))) return ReportError(tvd::kValidationLockRefused, &IID_ITopologyDataset, nullptr);
  return S_OK;
}

HRESULT Topology::SetValidationMode(bool on) {
  InterfacePtr<IEnumDatasetClasses> classes;
  HRESULT hr = Classes(classes.Reset());
  if (FAILED(hr)) return hr;
  bool answered = true;
  InterfacePtr<IGeometryClass> member;
  while (classes->Next(member.Reset()) == S_OK) {
    if (FAILED(hr = tvd::SwitchValidationMode(member.Get(), on, &answered))) return hr;
    if (!answered) return S_OK;
  }
  // The tables are not all open before the first validation of a newly opened topology.
  if (memberClassIds.count > 0) {
    if (FAILED(hr = EnsureDirtyAreasConnected()) || FAILED(hr = OpenTopologyTables())) return hr;
  }
  for (IGeometryClass* table : tableClasses) {
    if (FAILED(hr = tvd::SwitchValidationMode(table, on, &answered))) return hr;
    if (!answered) return S_OK;
  }
  return S_OK;
}

HRESULT Topology::BuildDirtyPolygon(IImportedShape* envelope, IEnumDirtyArea** cursor, IPolygonShape** dirty) {
  *cursor = nullptr;
  *dirty = nullptr;
  HRESULT hr = EnsureDirtyAreasConnected();
  if (FAILED(hr)) return hr;
  if (!dirtyAreaManager) return E_FAIL;
  InterfacePtr<IEnumDirtyArea> rows;
  if (FAILED(hr = dirtyAreaManager->EnumDirtyAreas(envelope, 1, rows.Reset()))) return hr;
  InterfacePtr<IPolygonShape> polygon;
  if (FAILED(hr = dirtyAreaManager->GetDirtyArea(envelope, polygon.Reset()))) return hr;
  *cursor = rows.Detach();
  *dirty = polygon.Detach();
  return S_OK;
}

HRESULT Topology::CollectSessionClasses(std::vector<InterfacePtr<IGeometryClass>>* members,
                                        std::vector<InterfacePtr<IGeometryClass>>* errorClasses) {
  // The four tables come with the first member and go with the last, so dirty areas to validate
  // without a member mean GDB_TopoClasses lost the topology's rows (or their topology ID).
  if (memberClassIds.count == 0) {
    const std::u16string detail = u"no member class of the topology " + std::u16string(name.View()) +
                                  u" in GDB_TopoClasses, though it has dirty areas to validate";
    return ReportError(kTopoClassesInconsistent, &IID_ITopologyDataset, detail.c_str());
  }
  HRESULT hr = S_OK;
  for (LONG i = 0; i < memberClassIds.count; ++i) {
    InterfacePtr<IGeometryClass> member;
    if (SUCCEEDED(ClassByID(memberClassIds[i], member.Reset())) && member) members->push_back(std::move(member));
  }
  if (FAILED(hr = OpenTopologyTables())) return hr;
  for (const LONG kind : {1L, 3L, 4L}) {
    InterfacePtr<IGeometryClass> errors;
    if (FAILED(hr = GetErrorTable(kind, errors.Reset()))) return hr;
    errorClasses->push_back(std::move(errors));
  }
  return S_OK;
}

HRESULT Topology::AnnounceValidatedArea(IPolygonShape* polygon) {
  HRESULT hr = S_OK;
  for (LONG i = 0; i < memberClassIds.count; ++i) {
    InterfacePtr<IGeometryClass> member;
    if (FAILED(hr = ClassByID(memberClassIds[i], member.Reset()))) return hr;
    InterfacePtr<IUnknown> extension;
    if (FAILED(hr = member->Extension(extension.Reset()))) return hr;
    auto listener = InterfacePtr<ITopologyEvents>::ConstructQuery(extension.Get());
    if (listener && FAILED(hr = listener->OnAreaValidated(polygon))) return hr;
  }
  InterfacePtr<IConnectionPoint> point;
  if (!eventPoints || FAILED(eventPoints->FindConnectionPoint(IID_ITopologyEvents, point.Reset()))) return S_OK;
  InterfacePtr<IEnumConnections> connections;
  hr = point->EnumConnections(connections.Reset());
  if (hr == OLE_E_NOCONNECTION) return S_OK;  // nobody listens
  if (FAILED(hr)) return hr;
  CONNECTDATA connection{};
  hr = S_OK;
  while (connections->Next(1, &connection, nullptr) == S_OK) {
    InterfacePtr<IUnknown> held;
    held.Attach(connection.pUnk);
    auto sink = InterfacePtr<ITopologyEvents>::ConstructQuery(held.Get());
    if (!sink) continue;
    try {
      hr = sink->OnAreaValidated(polygon);
    } catch (...) {
      _fpreset();  // a listener that raised is passed over, the last answer kept
      continue;
    }
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT Topology::ValidateArea(IImportedShape* area, IImportedShape** validated) {
  if (!validated) return E_POINTER;
  *validated = nullptr;
  if (nothingTrusted != VARIANT_FALSE) return S_FALSE;
  if (!area) return E_INVALIDARG;
  VARIANT_BOOL empty = VARIANT_TRUE;
  HRESULT hr = area->IsEmpty(&empty);
  if (FAILED(hr)) return hr;
  if (empty != VARIANT_FALSE) return S_FALSE;
  hr = GuardOutOfMemory(IID_ITopologyDataset, [&]() -> HRESULT { return ValidateNonEmptyArea(area, validated); });
  // A failure deep in a read of damaged stored rows may come without a report; a cancellation is
  // the caller's own doing and comes without one.
  if (hr == kTopologyOperationCancelled) return hr;
  return ReportUnlessReported(hr, &IID_ITopologyDataset, u"the topology's stored rows may be missing or damaged");
}

HRESULT Topology::ValidateNonEmptyArea(IImportedShape* area, IImportedShape** validated) {
  bool editing = false;
  RaisedLocks raised;  // given back alone: a lock exclusive before stays its caller's
  HRESULT hr = LockForValidation(&editing, raised);
  if (FAILED(hr)) return hr;
  tvd::ScopeUndo unlock;
  if (!editing) {
    unlock.Arm([this, &raised] {
      LowerLocks(raised);
      (void)SetValidationMode(false);
    });
    if (FAILED(hr = SetValidationMode(true))) return hr;
  }

  InterfacePtr<ISpatialReference> reference;
  if (FAILED(hr = SpatialReference(reference.Reset()))) return hr;
  WKSEnvelope extent{};
  if (FAILED(hr = area->QueryWKSEnvelope(&extent))) return hr;
  // The trusted area narrows the area to what it covers.
  VARIANT_BOOL noTrustedArea = VARIANT_TRUE;
  if (trustedArea && SUCCEEDED(trustedArea->IsEmpty(&noTrustedArea)) && noTrustedArea == VARIANT_FALSE) {
    if (FAILED(hr = tvd::TrustedExtent(trustedArea.Get(), area, &extent))) return hr;
    if (tvd::IsEmptyExtent(extent)) return S_FALSE;
  }
  if (FAILED(hr = CheckValidationCancelled())) return hr;

  // The dirty polygon: the dirty areas within twelve cluster tolerances of the area.
  InterfacePtr<IImportedShape> widened;
  if (FAILED(hr = tvd::MakeEnvelope(extent, reference.Get(), &widened))) return hr;
  double tolerance = 0.0;
  if (FAILED(hr = GetClusterTolerance(&tolerance))) return hr;
  if (FAILED(hr = widened->Expand(12.0 * tolerance, 12.0 * tolerance, VARIANT_FALSE))) return hr;
  if (noTrustedArea == VARIANT_FALSE) {
    WKSEnvelope trusted{};
    if (FAILED(hr = tvd::TrustedExtent(trustedArea.Get(), widened.Get(), &trusted))) return hr;
    if (tvd::IsEmptyExtent(trusted)) return S_FALSE;
    if (FAILED(hr = widened->PutWKSEnvelope(trusted))) return hr;
  }
  InterfacePtr<IEnumDirtyArea> dirtyRows;
  InterfacePtr<IPolygonShape> dirtyPolygon;
  if (FAILED(hr = BuildDirtyPolygon(widened.Get(), dirtyRows.Reset(), dirtyPolygon.Reset()))) return hr;
  auto dirtyGeometry = InterfacePtr<IImportedGeometry>::ConstructQuery(dirtyPolygon.Get());
  VARIANT_BOOL empty = VARIANT_TRUE;
  if (!dirtyGeometry || FAILED(dirtyGeometry->IsEmpty(&empty)) || empty != VARIANT_FALSE) return S_FALSE;
  // Outside an edit session the callbacks' many class and rule look-ups read the system tables
  // from memory for the whole call.
  tvd::ScopeUndo dropCaches;
  InterfacePtr<IWorkspace> workspace;
  if (!editing && SUCCEEDED(DatasetWorkspace(workspace.Reset()))) tvd::LoadSystemTableCaches(workspace.Get(), &dropCaches);

  if (FAILED(hr = CheckValidationCancelled())) return hr;
  WKSEnvelope dirtyExtent{};
  if (FAILED(hr = dirtyGeometry->QueryWKSEnvelope(&dirtyExtent))) return hr;
  if (FAILED(hr = CheckValidationCancelled())) return hr;
  tvd::ValidationLog log = tvd::OpenValidationLog();
  if (log)
    std::fprintf(log.get(), "Initial envelope: (%f, %f), (%f, %f)\n", dirtyExtent.XMin, dirtyExtent.YMin,
                 dirtyExtent.XMax, dirtyExtent.YMax);
  GK_GraphParams params{};
  if (FAILED(hr = tvd::FillValidationParams(reference.Get(), tolerance, &params))) return hr;
  std::vector<InterfacePtr<IGeometryClass>> members, errorClasses;
  if (FAILED(hr = CollectSessionClasses(&members, &errorClasses))) return hr;
  if (FAILED(hr = CheckValidationCancelled())) return hr;
  if (FAILED(hr = EnsureTopologyRulesLoaded())) return hr;

  // The validated area grows with every error committed while the run is active.
  InterfacePtr<IImportedShape> grown;
  if (FAILED(hr = tvd::MakeEnvelope(WKSEnvelope{1, 1, 0, 0}, reference.Get(), &grown))) return hr;
  if (FAILED(hr = grown->Union(area))) return hr;
  BeginErrorRun(grown.Get());
  tvd::ScopeUndo endRun([this] { EndErrorRun(); });
  if (FAILED(hr = CheckValidationCancelled())) return hr;

  CellWalkResult walk;
  hr = RunValidationWalk(dirtyGeometry.Get(), dirtyExtent, editing, members, errorClasses, params, log.get(), &walk);
  if (hr == kTopologyErrorLimitExceeded) {
    HandOutValidatedArea(validated);
    return hr;
  }
  if (FAILED(hr)) return hr;

  // Only the region of the cells that ran is clean: a walk cut short leaves the other cells dirty.
  InterfacePtr<IImportedGeometry> clean = walk.whole ? dirtyGeometry : walk.succeeded;
  if (clean) {
    (void)dirtyAreaManager->SuspendRecording();
    (void)dirtyRows->Reset();
    hr = dirtyAreaManager->RemoveDirtyArea(clean.Get(), dirtyRows.Get());
    (void)dirtyAreaManager->ResumeRecording();
    if (FAILED(hr)) return hr;
  }
  log.reset();
  if (clean) {
    auto announced = InterfacePtr<IPolygonShape>::ConstructQuery(clean.Get());
    if (announced && FAILED(hr = AnnounceValidatedArea(announced.Get()))) return hr;
  }
  HandOutValidatedArea(validated);
  if (walk.cellsLeft == 0) return S_OK;
  // A walk cut short is no failure, but the caller must be able to tell it from a whole one. What the
  // cells reported on their way (a run out of memory, split and run again) is no news to the caller.
  SetErrorInfo(0, nullptr);
  const std::u16string detail =
      u"the validation stopped early; cells left dirty: " + Utf8ToUtf16(std::to_string(walk.cellsLeft));
  return ReportError(S_FALSE, &IID_ITopologyDataset, detail.c_str());
}

HRESULT Topology::RunValidationWalk(IImportedGeometry* dirtyPolygon, const WKSEnvelope& dirtyExtent, bool editing,
                                    const std::vector<InterfacePtr<IGeometryClass>>& members,
                                    const std::vector<InterfacePtr<IGeometryClass>>& errorClasses,
                                    const GK_GraphParams& params, std::FILE* log, CellWalkResult* result) {
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = DatasetWorkspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  // Each cell's writes go in a transaction of their own unless the caller's edit operation or
  // transaction holds them.
  InterfacePtr<IWorkspaceTransactions> transactions;
  if (FAILED(hr = tvd::CellTransactions(workspace.Get(), &transactions))) return hr;

  const ValidationCellSettings settings = ReadValidationCellSettings(editing);
  if (log) std::fprintf(log, "\n\n  registry - BytesPerSegment:               %3d\n", int(settings.bytesPerSegment));
  // The engine is one conversation at a time: the session is made, run and freed under its mutex.
  std::lock_guard<std::recursive_mutex> conversation(EngineConversationMutex());
  std::unique_ptr<ValidationSession> session;
  if (FAILED(hr = ValidationSession::Make(this, members, errorClasses, loadedRules, params,
                                          InterfacePtr<ICancelTracker>::ConstructQuery(progressMonitor.Get()).Get(),
                                          true, settings.bytesPerSegment, log, &session)))
    return hr;
  (void)GK_Engine_Start();
  tvd::ScopeUndo stopEngine([] {
    (void)GK_Engine_Stop();
    (void)ResetFeatureAdapter();
  });
  ValidationCell root(dirtyExtent);
  ValidationCell* first = ChooseFirstCell(root, settings, editing, log);
  const int32_t skipped = CountLeavesFrom(root.FirstLeaf()) - CountLeavesFrom(first);  // before a start address
  if (log)
    std::fprintf(log, "  registry - MaxLevelsBeforeVirtualMemory:  %3d\n", int(settings.maxLevelsBeforeVirtualMemory));
  (void)dirtyAreaManager->SuspendRecording();
  tvd::ScopeUndo resumeRecording([this] { (void)dirtyAreaManager->ResumeRecording(); });

  InterfacePtr<ISpatialReference> reference;
  if (FAILED(hr = dirtyPolygon->SpatialReference(reference.Reset()))) return hr;
  auto succeeded = InterfacePtr<IShapeCollection>::ConstructCreate(CLSID_ShapeCollection, nullptr, CLSCTX_INPROC_SERVER);
  auto succeededGeometry = InterfacePtr<IImportedGeometry>::ConstructQuery(succeeded);
  if (!succeeded || !succeededGeometry) return E_OUTOFMEMORY;
  if (FAILED(hr = succeededGeometry->SetSpatialReference(reference.Get()))) return hr;

  tvd::RunTiming timing;
  LONG generated[3] = {};
  const auto runCell = [&](ValidationCell& cell, bool virtualMemory) -> HRESULT {
    generated[0] = generated[1] = generated[2] = 0;
    HRESULT step = CheckValidationCancelled();
    if (FAILED(step)) return step;
    const WKSEnvelope& box = cell.Extent();
    if (log) {
      std::fprintf(log, "\n\nAnalyzing topology: (%f, %f), (%f, %f) -----", box.XMin, box.YMin, box.XMax, box.YMax);
      ValidationSession::WriteMemoryStatus(log);
    }
    InterfacePtr<IImportedShape> scratch;
    InterfacePtr<IImportedGeometry> cellArea;
    if (FAILED(step = tvd::MakeEnvelope(box, reference.Get(), &scratch))) return step;
    if (FAILED(step = tvd::IntersectArea(dirtyPolygon, scratch.Get(), &cellArea))) return step;
    ResetErrorRunState();
    tvd::CellTransaction transaction(transactions.Get());
    step = LoadAreaErrors(cellArea.Get(), log);
    if (SUCCEEDED(step)) step = CheckValidationCancelled();
    if (SUCCEEDED(step)) step = transaction.Start();
    if (SUCCEEDED(step)) {
      session->SetCellArea(cellArea.Get());
      (void)ResetFeatureAdapter();
      const auto started = std::chrono::steady_clock::now();
      step = session->Run(virtualMemory);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      if (step == kTopologyMemoryConsumed) timing.beta += seconds;
      else if (SUCCEEDED(step)) timing.alpha += seconds;
      if (SUCCEEDED(step)) step = StoreAreaErrors();
    }
    for (int kind = 0; kind < 3; ++kind) generated[kind] = rowsSinceOpen[kind];
    const HRESULT closed = CloseErrorCaches();
    (void)ReleaseErrorCaches();
    FreeErrorTagsAndMarks();
    if (SUCCEEDED(step)) step = closed;
    for (size_t i = 0; SUCCEEDED(step) && i < members.size(); ++i) {
      auto sink = InterfacePtr<IEditSessionSink>::ConstructQuery(members[i].Get());
      if (sink) step = sink->FlushEdits();
    }
    if (FAILED(step)) return step;  // the transaction is aborted
    if (FAILED(step = transaction.Commit())) return step;
    return succeeded->Add(cellArea.Get());
  };
  const auto report = [&](const ValidationCell&, HRESULT runResult, double completed) {
    tvd::WriteRunReport(log, timing, completed, runResult, generated);
  };
  ValidationCellTotals totals;
  hr = RunValidationCells(first, settings, log, runCell, report, &totals);
  if (FAILED(hr)) {
    if (hr != kTopologyOperationCancelled && ErrorLimitReached())
      return ReportError(kTopologyErrorLimitExceeded, &IID_ITopologyErrorStore, nullptr);
    return hr;
  }
  result->whole = first == root.FirstLeaf() && !totals.stoppedAtMaxIterations && totals.completed >= 100.0 - 1e-9;
  result->cellsLeft = skipped + totals.cellsLeft;
  if (!result->whole && totals.completed > 0.0) {
    auto overlay = InterfacePtr<IGeometryOverlay>::ConstructQuery(dirtyPolygon);
    if (!overlay) return E_NOINTERFACE;
    if (FAILED(hr = overlay->UnionCollection(succeeded.Get(), result->succeeded.Reset()))) return hr;
  }
  return S_OK;
}
