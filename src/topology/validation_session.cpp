/*
 * Validates the cell area set on a session through the GK engine and answers an HRESULT. A session
 * lists the member classes first and the three error classes after them, and its class entries
 * keep that order, so a class number is a list position plus one. Each run turns the rules into
 * engine records, opens a graph, validates, writes back the shapes still batched and drops the
 * run's records. While the engine runs, its callbacks work on the same state: they fill the batch,
 * count segments against the memory budget and look up classes and rules by number. Classes, rules
 * and the memory baseline outlive a run, so one session can serve several cells.
 */
#include "topology/validation_session.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/typed_array.h"
#include "geometry/spatial_reference.h"
#include "interfaces/rules.h"
#include "interfaces/tables.h"
#include "interfaces/topology_features.h"
#include "interfaces/workspace.h"
#include "system/memory.h"
#include "system/text.h"
#include "topoengine/gk_engine.h"
#include "topology/feature_adapter.h"
#include "wendle/bstring.h"
#include "wendle/object_set.h"

namespace validation_session_detail {

// A rule type outside this list makes BuildRuleInstances fail, which ends the run before a graph
// is opened.
constexpr int32_t kSupportedRuleTypes[] = {0,  1,  3,  4,  5,  7,  8,  10, 13, 15, 19, 20, 21,
                                           22, 26, 28, 29, 31, 37, 38, 39, 40, 41, 42, 43, 44};
// For these types the destination class is not looked up; the origin class stands on both sides.
// Every entry must also be in kSupportedRuleTypes, or the rule is rejected first.
constexpr int32_t kOriginOnlyRuleTypes[] = {0, 1, 3, 19, 20, 21, 22, 39, 40, 41, 44};
constexpr int64_t kMegabyte = 1048576;

bool Contains(const int32_t* first, const int32_t* last, int32_t value) {
  return std::find(first, last, value) != last;
}

// Saturates instead of wrapping, because the log prints these 64-bit figures with %d.
int ClampToInt(int64_t value) { return int(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

// The highest subtype code of a member class and whether it has subtypes and a subtype 0.
HRESULT ReadSubtypes(IGeometryClass* member, SessionClassEntry* entry) {
  InterfacePtr<IClassSubtypes> subtypes;
  VARIANT_BOOL has = VARIANT_FALSE;
  // A class that does not offer IClassSubtypes counts as having no subtypes; only a failing
  // HasSubtype call is an error.
  if (SUCCEEDED(subtypes.QueryFrom(member))) {
    const HRESULT hr = subtypes->HasSubtype(&has);
    if (FAILED(hr)) return hr;
  }
  entry->hasSubtypes = has ? 1 : 0;
  if (!has) return S_OK;
  InterfacePtr<ISubtypeFieldDefaults> defaults;
  HRESULT hr = defaults.QueryFrom(member);
  if (FAILED(hr)) return hr;
  VARIANT_BOOL zero = VARIANT_FALSE;
  if (FAILED(hr = defaults->HighestSubtypeCode(&entry->highestSubtype, &zero))) return hr;
  entry->hasZeroSubtype = zero ? 1 : 0;
  return S_OK;
}

// A rule side's subtype code and its given-flag; `entry` is the side's class entry or null. The
// code is matched against the features' codes as GetNextFeature hands them out: a member without
// subtypes gives every feature code 0, so a rule on it checks all its features whatever subtype it
// names; a member with a subtype 0 gives its features of that subtype the highest code + 1.
void SideSubtype(VARIANT_BOOL all, LONG subtype, const SessionClassEntry* entry, int32_t* code, int32_t* given) {
  // A null entry (class is no member) passes this test unless `all` is set, so its code is kept as
  // given. With a highest code of 5 and a subtype 0, a rule on subtype 0 gets code 6, while one on
  // subtype 3 keeps 3.
  if (all || (entry && !entry->hasSubtypes)) {
    *code = 0;
    *given = 0;
    return;
  }
  *given = 1;
  *code = subtype == 0 && entry && entry->hasZeroSubtype ? entry->highestSubtype + 1 : subtype;
}

}  // namespace validation_session_detail

HRESULT ValidationSession::Make(ITopologyErrorStore* errorStore,
                                const std::vector<InterfacePtr<IGeometryClass>>& members,
                                const std::vector<InterfacePtr<IGeometryClass>>& errorClasses, RuleList rules,
                                const GK_GraphParams& params, ICancelTracker* cancelTracker, bool distressHandling,
                                int32_t bytesPerSegment, std::FILE* log, std::unique_ptr<ValidationSession>* made) {
  if (!made) return E_POINTER;
  // Cleared before the other checks, so every later failure leaves the caller with null.
  made->reset();
  if (!errorStore) return E_POINTER;
  if (errorClasses.size() != 3) return E_INVALIDARG;
  std::unique_ptr<ValidationSession> session(new ValidationSession());
  session->errorStore = InterfacePtr<ITopologyErrorStore>(errorStore);
  session->cancelTracker = InterfacePtr<ICancelTracker>(cancelTracker);
  session->classes = members;
  // With 4 members the error classes become class numbers 5, 6 and 7. Lookups by class number rely
  // on this order.
  session->classes.insert(session->classes.end(), errorClasses.begin(), errorClasses.end());
  session->memberCount = members.size();
  session->rules = std::move(rules);
  session->params = params;
  session->tolerance = params.cluster_tolerance;
  session->distressHandling = distressHandling;
  session->bytesPerSegment = bytesPerSegment;
  session->log = log;
  // Must precede BuildClassEntries and the use of the first member below, since both work on the
  // classes without a null check of their own.
  for (const auto& featureClass : session->classes) {
    if (!featureClass) return E_POINTER;
  }
  if (!members.empty()) {
    InterfacePtr<ISpatialExtentSource> extents;
    // A failure here is tolerated: the reference stays null and RestoreGeometry then leaves
    // geometries without one.
    if (SUCCEEDED(extents.QueryFrom(members.front())))
      (void)extents->SpatialReference(session->spatialReference.Reset());
  }
  const HRESULT hr = session->BuildClassEntries();
  if (FAILED(hr)) return hr;
  *made = std::move(session);
  return S_OK;
}

ValidationSession::~ValidationSession() { ReleaseRunState(); }

HRESULT ValidationSession::BuildClassEntries() {
  entries.clear();
  for (size_t i = 0; i < classes.size(); ++i) {
    SessionClassEntry entry;
    HRESULT hr = classes[i]->ObjectClassID(&entry.classId);
    if (FAILED(hr)) return hr;
    const bool member = i < memberCount;
    // With 4 members, i = 5 gives index 1 in the error class list.
    entry.indexInList = int32_t(member ? i : i - memberCount);
    if (member) {
      if (FAILED(hr = validation_session_detail::ReadSubtypes(classes[i].Get(), &entry))) return hr;
    } else {
      entry.highestSubtype = -1;
    }
    entries.push_back(entry);
  }
  return S_OK;
}

HRESULT ValidationSession::BuildRuleInstances() {
  using namespace validation_session_detail;
  ruleIndexes.clear();
  ruleInstanceRecords.clear();
  ruleInstancePointers.clear();
  ruleInstanceRecords.reserve(rules.size());
  for (size_t k = 0; k < rules.size(); ++k) {
    ITopologyRuleDefinition* rule = rules[k].Get();
    LONG type = -1, originId = 0, originSubtype = 0, destinationId = 0, destinationSubtype = 0;
    VARIANT_BOOL allOrigin = VARIANT_FALSE, allDestination = VARIANT_FALSE;
    HRESULT hr = rule ? rule->TopologyRuleType(&type) : E_POINTER;
    if (FAILED(hr)) return hr;
    if (!Contains(std::begin(kSupportedRuleTypes), std::end(kSupportedRuleTypes), type))
      return ReportError(kUnsupportedTopologyRuleType, &IID_ITopologyDataset, nullptr);
    if (FAILED(hr = rule->OriginClassID(&originId)) || FAILED(hr = rule->OriginSubtype(&originSubtype)) ||
        FAILED(hr = rule->DestinationClassID(&destinationId)) ||
        FAILED(hr = rule->DestinationSubtype(&destinationSubtype)) ||
        FAILED(hr = rule->AllOriginSubtypes(&allOrigin)) || FAILED(hr = rule->AllDestinationSubtypes(&allDestination)))
      return hr;
    const bool originOnly = Contains(std::begin(kOriginOnlyRuleTypes), std::end(kOriginOnlyRuleTypes), type);
    int32_t origin = -1, destination = -1;
    // Searches the members only, so a rule that names an error class counts as naming no member.
    // It stops once the sides it needs are found.
    for (size_t i = 0; i < memberCount && (origin < 0 || (!originOnly && destination < 0)); ++i) {
      if (origin < 0 && entries[i].classId == originId) origin = int32_t(i);
      if (!originOnly && destination < 0 && entries[i].classId == destinationId) destination = int32_t(i);
    }
    if (originOnly) destination = origin;
    GK_RuleInstance instance{};
    instance.rule_type = type;
    // Numbers start at 1, and ruleIndexes grows in step with the records: instance n is found at
    // ruleIndexes[n - 1], which is how ErrorFidGet gets back to the rule.
    instance.instance_number = int32_t(ruleInstanceRecords.size()) + 1;
    // An origin that was not found is -1 here and so becomes class number 0.
    instance.origin_class = origin + 1;
    instance.destination_class = destination + 1;
    // A class that is no member gives class number 0 and its subtype code as the rule holds it.
    SideSubtype(allOrigin, originSubtype, origin >= 0 ? &entries[size_t(origin)] : nullptr, &instance.origin_subtype,
                &instance.origin_subtype_given);
    SideSubtype(allDestination, destinationSubtype, destination >= 0 ? &entries[size_t(destination)] : nullptr,
                &instance.destination_subtype, &instance.destination_subtype_given);
    ruleInstanceRecords.push_back(instance);
    ruleIndexes.push_back(int32_t(k));
  }
  // Pointers are taken only after the last push_back, because growth of the vector could move the
  // records and leave earlier pointers dangling.
  for (GK_RuleInstance& instance : ruleInstanceRecords) ruleInstancePointers.push_back(&instance);
  // The engine gets no count with this array; the null marks its end.
  ruleInstancePointers.push_back(nullptr);
  return S_OK;
}

// Returns 0 for no match, which cannot collide with a real number because those start at 1.
int32_t ValidationSession::ClassNumberOfClassId(LONG classId) const noexcept {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].classId == classId) return int32_t(i) + 1;
  }
  return 0;
}

// Asks each rule for its ID on every call; a rule that cannot give one is skipped, not treated as
// a failure.
int32_t ValidationSession::RulePositionOfRuleId(LONG ruleId) const noexcept {
  for (size_t i = 0; i < rules.size(); ++i) {
    InterfacePtr<IValidationRule> rule;
    LONG id = 0;
    if (SUCCEEDED(rule.QueryFrom(rules[i])) && SUCCEEDED(rule->ID(&id)) && id == ruleId) return int32_t(i) + 1;
  }
  return 0;
}

HRESULT ValidationSession::Run(bool virtualMemory) {
  // Held until return, since the current engine session set below is shared state. The mutex is
  // recursive, so a caller on this thread may already hold it.
  std::lock_guard<std::recursive_mutex> conversation(EngineConversationMutex());
  if (!cellArea) return E_FAIL;
  RegisterValidationCallbacks();
  GK_Context* context = nullptr;
  (void)GK_Context_Open(&context);
  HRESULT hr = BuildRuleInstances();
  if (FAILED(hr)) {
    (void)GK_Context_Close(context);
    ReleaseRunState();
    return hr;
  }
  // Set before the graph is opened, because opening it already calls back into the session.
  CurrentEngineSession() = this;
  GK_GraphName name;
  // Takes the graph name from the leading bytes of the parameter block, so the block must begin
  // with the layout of GK_GraphName.
  std::memcpy(&name, &params, sizeof(name));
  // A failed open ends the run with its status (a callback's failure among them).
  const GK_Status opened = GK_Graph_Open(context, &name, &graph);
  batch.clear();
  segmentCount = 0;
  virtualMemoryMode = virtualMemory;
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof(memory);
  if (GlobalMemoryStatusEx(&memory)) {
    // GetNextFeature compares segments times bytes per segment with this figure unless virtual
    // memory mode is on. With 2147483648 bytes free and 200 bytes per segment, segment 10737419 is
    // the first to exceed it.
    memoryBudget = double(memory.ullAvailPhys);
    // Measured here once only; afterwards LogReservedMemoryChange moves the baseline, so changes
    // are tracked across the session's runs.
    if (reservedBaseline == 0) reservedBaseline = int64_t(memory.ullTotalVirtual - memory.ullAvailVirtual);
  }
  uint8_t* area = nullptr;
  int32_t areaSize = 0;
  // A failed open skips building the area and validating, yet still passes through the common
  // cleanup below.
  GK_Status status = opened.kind || opened.error ? opened
                                                : StatusOf(MakeAreaShape(cellArea.Get(), tolerance, &area, &areaSize));
  if (status.kind == 0 && status.error == 0) {
    (void)GK_Initialize_Coordinate_Adaptation(graph);
    status = GK_Graph_Validate(area, areaSize, graph, ruleInstancePointers.data());
  }
  // A success that left out features outside the domain keeps what the engine integrated too.
  if ((status.error == 0 || status.error == 173) && !batch.empty()) {
    // ClassUpdateFeature flushes when the class changes, so what remains here is the batch of the
    // last updated class.
    const HRESULT flushed = FlushUpdatedFeatures();
    // Put in the same {0, code} form as a callback failure, so MapEngineStatus handles both alike.
    if (FAILED(flushed)) status = {0, int32_t(flushed)};
  }
  batch.clear();
  CurrentEngineSession() = nullptr;
  const HRESULT result = MapEngineStatus(status, stepsDone, stepsTotal, log);
  if (graph) (void)GK_Graph_Close(graph);
  graph = nullptr;
  (void)GK_Context_Close(context);
  // Follows the closing of the graph, which was given the class records and rule instances
  // released here.
  ReleaseRunState();
  // Measured after the release, so the run's own temporary records do not count as growth.
  LogReservedMemoryChange(false);
  // Still null when the graph did not open, which free accepts.
  std::free(area);
  return result;
}

// A missing tracker or a failed query counts as not cancelled.
GK_Status ValidationSession::CancelCheck() const {
  VARIANT_BOOL cancelled = VARIANT_FALSE;
  if (cancelTracker && SUCCEEDED(cancelTracker->IsCancelled(&cancelled)) && cancelled)
    return {0, int32_t(kTopologyOperationCancelled)};
  return {0, 0};
}

int64_t ValidationSession::ReservedVirtualMemory() noexcept {
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof(memory);
  // -1 keeps an unknown figure apart from a real one; LogReservedMemoryChange then leaves the
  // baseline alone.
  if (!GlobalMemoryStatusEx(&memory)) return -1;
  return int64_t(memory.ullTotalVirtual - memory.ullAvailVirtual);
}

void ValidationSession::WriteMemoryStatus(std::FILE* log) {
  using validation_session_detail::ClampToInt;
  using validation_session_detail::kMegabyte;
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof(memory);
  if (!log || !GlobalMemoryStatusEx(&memory)) return;
  std::fprintf(log, "\n%ld%% of physical is in use ", long(memory.dwMemoryLoad));
  std::fprintf(log, "(%d MB free PM; ", ClampToInt(int64_t(memory.ullAvailPhys) / kMegabyte));
  std::fprintf(log, "%d MB free VM, ", ClampToInt(int64_t(memory.ullAvailVirtual) / kMegabyte));
  std::fprintf(log, "%d MB reserved VM)\n",
               ClampToInt(int64_t(memory.ullTotalVirtual - memory.ullAvailVirtual) / kMegabyte));
}

void ValidationSession::LogReservedMemoryChange(bool progressLine) {
  using validation_session_detail::ClampToInt;
  using validation_session_detail::kMegabyte;
  const int64_t now = ReservedVirtualMemory();
  if (now < 0) return;
  // Division truncates toward zero: growth of 1.5 MB gives 1, and 0.9 MB either way gives 0 and
  // logs nothing.
  const int64_t change = (now - reservedBaseline) / kMegabyte;
  if (log && change != 0) {
    if (progressLine) std::fprintf(log, "\nTopology Engine Progress: %2d of %d\n", int(stepsDone), int(stepsTotal));
    if (change < 0)
      std::fprintf(log, "\n##### Reserved Virtual Memory decrease: %d MB of reserved VM (difference: -%d MB).\n",
                   ClampToInt(now / kMegabyte), ClampToInt(-change));
    else
      std::fprintf(log, "\n##### Reserved Virtual Memory increase: %d MB of reserved VM (difference: %d MB).\n",
                   ClampToInt(now / kMegabyte), ClampToInt(change));
  }
  // Moves even when nothing was logged, so each call reports only the change since the previous
  // one. Five steps of 0.5 MB therefore leave no line.
  if (now != reservedBaseline) reservedBaseline = now;
}

HRESULT ValidationSession::RestoreGeometry(const GK_Feature& feature, InterfacePtr<IImportedGeometry>* geometry) const {
  HRESULT hr = RestoreFeatureGeometry(feature, tolerance, true, geometry->Reset());
  if (FAILED(hr)) return hr;
  if (spatialReference) hr = (*geometry)->SetSpatialReference(spatialReference.Get());
  return hr;
}

HRESULT ValidationSession::FlushUpdatedFeatures() {
  // Without a class there is nowhere to write, so the batch is dropped and the call succeeds.
  if (batch.empty() || !batchClass) {
    batch.clear();
    return S_OK;
  }
  std::vector<LONG> ids;
  for (const auto& entry : batch) ids.push_back(entry.first);
  VARIANT idArray;
  VariantInit(&idArray);
  HRESULT hr = TypedArray(VT_I4, ids.data(), int32_t(ids.size())).ToVariant(&idArray);
  InterfacePtr<IFeatureRowCursor> cursor;
  // Fetched without recycling, because every row is kept in `changed` after the cursor has moved
  // on.
  if (SUCCEEDED(hr)) hr = batchClass->GetFeatures(idArray, VARIANT_FALSE, cursor.Reset());
  VariantClear(&idArray);
  InterfacePtr<IObjectSet> changed;
  if (SUCCEEDED(hr)) hr = changed.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr) && log) {
    InterfacePtr<IDataset> dataset;
    BString name;
    if (SUCCEEDED(dataset.QueryFrom(batchClass))) (void)dataset->Name(&name);
    std::fprintf(log, " - updated features (%s): %d\n",
                 Utf16ToUtf8(std::u16string_view(static_cast<BSTR>(name), size_t(name.Length()))).c_str(),
                 int(ids.size()));
  }
  InterfacePtr<IFeatureRow> feature;
  // The end of the rows leaves a success code other than S_OK in hr, so the steps after the loop
  // still run.
  while (SUCCEEDED(hr) && (hr = cursor->NextFeature(feature.Reset())) == S_OK && feature) {
    LONG oid = 0;
    if (FAILED(hr = feature->OID(&oid))) break;
    const auto found = batch.find(oid);
    // A row that was not asked for has no shape in the batch, so the flush fails.
    if (found == batch.end()) {
      hr = E_FAIL;
      break;
    }
    InterfacePtr<IDirectFeatureEdit> direct;
    if (SUCCEEDED(direct.QueryFrom(feature))) {
      hr = direct->PutShape(found->second.Get());
      InterfacePtr<ITopologyErrorRow> error;
      VARIANT_BOOL exception = VARIANT_FALSE;
      InterfacePtr<IErrorExceptionFlag> flag;
      // An error row that gets a new shape loses its exception mark; rows that are no errors or
      // carry no mark are left as they are.
      if (SUCCEEDED(hr) && SUCCEEDED(error.QueryFrom(feature)) && error->IsException(&exception) == S_OK &&
          exception && SUCCEEDED(flag.QueryFrom(feature)))
        hr = flag->SetIsException(VARIANT_FALSE);
    } else {
      hr = feature->SetShape(found->second.Get());
    }
    if (SUCCEEDED(hr)) hr = changed->Add(feature.Get());
  }
  InterfacePtr<ITopologyMemberSettings> settings;
  // The member class learns of all changed rows in one call, and only if each of them was written.
  if (SUCCEEDED(hr) && SUCCEEDED(hr = settings.QueryFrom(batchClass)))
    hr = settings->StoreTopologyChangedObjects(changed.Get());
  batch.clear();
  return hr;
}

// Called on both exits of Run that follow the rule building and by the destructor; repeated calls
// do no harm. The pointer array is emptied before the records it points into.
void ValidationSession::ReleaseRunState() noexcept {
  iterators.clear();
  ruleInstancePointers.clear();
  ruleInstanceRecords.clear();
  ruleIndexes.clear();
  ReleaseClassRecords();
  batch.clear();
  batchClass = nullptr;
  batchClassId = 0;
}
