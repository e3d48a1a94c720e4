// ValidationSession: the engine session that validates one cell of a topology. The validation
// driver makes one per ValidateArea call (Make), sets each cell's area (SetCellArea) and runs the
// engine over it (Run); the engine then reads the cell's member features and errors, writes back the
// features it integrated, marks collapsed features by errors of rule type 0 and creates and looks up
// errors, all through the validation callbacks (validation_session_callbacks.cpp) over the
// topology's error store and the member classes. Each run holds the rule instances, class records,
// feature iterators and the batch of updated features, all released before Run returns.
//
// Holds the topology's error store, the classes, the rules, the cancel tracker, the cell area and
// the spatial reference of the first member class; writes lines to the caller's log (not owned, may
// be null). The engine's conversation thread; EngineConversationMutex is held while it runs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "geometry/geometry.h"
#include "interfaces/topology.h"
#include "topology/engine_session_base.h"
#include "wendle/cancel_tracker.h"

struct ISpatialReference;
struct IFeatureRowCursor;
class ValidationSession;

// One class of the session, member classes first, then the point, line and polygon error classes.
struct SessionClassEntry {
  LONG classId = 0;
  LONG highestSubtype = 0;  // -1 for error classes
  uint8_t always = 1;
  uint8_t hasSubtypes = 0;
  uint8_t hasZeroSubtype = 0;
  int32_t indexInList = 0;  // the position in its own list (members or error classes)
};

// An open feature iterator of a run: the search cursor over one class and what the features handed
// to the engine need of the class.
struct ValidationFeatureIterator {
  InterfacePtr<IFeatureRowCursor> cursor;
  ValidationSession* session = nullptr;
  LONG classId = 0;
  LONG highestSubtype = 0;
  uint8_t hasZeroSubtype = 0;
  uint8_t hasSubtypes = 0;
  uint8_t errorClass = 0;
  uint8_t wholeErrors = 0;  // retrieval type 6
};

class ValidationSession final : public EngineSessionBase {
 public:
  using RuleList = std::vector<InterfacePtr<ITopologyRuleDefinition>>;

  // A session over `errorStore` (the topology), its member classes and the three error classes
  // (point, line, polygon), its rules in rule order, the parameter block the driver filled, the
  // cancel tracker (may be null), the distress-handling flag, the bytes counted per segment and the
  // log. Builds the class entries. S_OK; E_POINTER; E_INVALIDARG unless three error classes are
  // given; the classes' failures (*made null).
  static HRESULT Make(ITopologyErrorStore* errorStore, const std::vector<InterfacePtr<IGeometryClass>>& members,
                      const std::vector<InterfacePtr<IGeometryClass>>& errorClasses, RuleList rules,
                      const GK_GraphParams& params, ICancelTracker* cancelTracker, bool distressHandling,
                      int32_t bytesPerSegment, std::FILE* log, std::unique_ptr<ValidationSession>* made);
  ~ValidationSession() override;

  // Run(FALSE).
  HRESULT Run() override { return Run(false); }
  // One engine validation of the cell area: registers the callbacks, builds the rule instances
  // (kUnsupportedTopologyRuleType, reported, before the graph is opened), opens the graph, measures
  // the memory budget, validates the area, writes the batch of updated features after a successful
  // engine run and maps the status (MapEngineStatus); then releases the run's records and logs a
  // change of reserved virtual memory of 1 MB or more. REQUIRES: the engine started
  // (GK_Engine_Start), which the validation driver brackets its cells with. S_OK or the mapped
  // failure (a failed graph open maps its own status); E_FAIL without a cell area.
  HRESULT Run(bool virtualMemory);
  // The area of the next run (held).
  void SetCellArea(IImportedGeometry* area) noexcept { cellArea = InterfacePtr<IImportedGeometry>(area); }

  // The class entries from the classes; the rule instances from the rules (a null-terminated array,
  // the rule index of each kept). S_OK; the classes' and rules' failures.
  HRESULT BuildClassEntries();
  HRESULT BuildRuleInstances();
  // The position (from 1) of the class entry with `classId` / the rule with `ruleId`; 0 when none.
  int32_t ClassNumberOfClassId(LONG classId) const noexcept;
  int32_t RulePositionOfRuleId(LONG ruleId) const noexcept;

  const std::vector<SessionClassEntry>& ClassEntries() const noexcept { return entries; }
  GK_RuleInstance* const* RuleInstances() const noexcept { return ruleInstancePointers.data(); }
  // The memory status lines of the validation log (nothing when the status is unknown): memory
  // load, free physical, free and reserved virtual memory in MB, printed clamped to the int range.
  static void WriteMemoryStatus(std::FILE* log);
  // The engine's progress and the segment count of the current run.
  int32_t StepsDone() const noexcept { return stepsDone; }
  int32_t StepsTotal() const noexcept { return stepsTotal; }

 private:
  friend struct ValidationCallbacks;
  ValidationSession() = default;

  // Registers the base set and the validation set.
  static void RegisterValidationCallbacks() noexcept;
  // {0, kTopologyOperationCancelled} when the user cancelled, else {0, 0}.
  GK_Status CancelCheck() const;
  // The reserved virtual memory in bytes (total minus available address space); -1 when unknown.
  static int64_t ReservedVirtualMemory() noexcept;
  // The engine feature's geometry, curves restored, in the session's spatial reference.
  HRESULT RestoreGeometry(const GK_Feature& feature, InterfacePtr<IImportedGeometry>* geometry) const;
  // Writes the batch of updated features through the batch class; the batch is emptied either way.
  HRESULT FlushUpdatedFeatures();
  // Logs a change of reserved virtual memory of 1 MB or more against the baseline (each preceded
  // by `progressLine` when given) and moves the baseline to any change.
  void LogReservedMemoryChange(bool progressLine);
  // Frees what one run made.
  void ReleaseRunState() noexcept;

  InterfacePtr<ITopologyErrorStore> errorStore;
  InterfacePtr<ICancelTracker> cancelTracker;
  std::vector<SessionClassEntry> entries;
  size_t memberCount = 0;
  RuleList rules;
  std::vector<int32_t> ruleIndexes;                  // the rule index of each instance
  std::vector<GK_RuleInstance> ruleInstanceRecords;  // one per rule instance
  std::vector<GK_RuleInstance*> ruleInstancePointers;  // null-terminated
  std::vector<std::unique_ptr<ValidationFeatureIterator>> iterators;
  std::map<LONG, InterfacePtr<IImportedGeometry>> batch;  // updated features by object ID
  InterfacePtr<IGeometryClass> batchClass;
  LONG batchClassId = 0;
  InterfacePtr<IImportedGeometry> cellArea;
  InterfacePtr<ISpatialReference> spatialReference;  // of the first member class
  double tolerance = 0.0;
  bool virtualMemoryMode = false;
  bool distressHandling = true;
  double memoryBudget = 0.0;
  int64_t segmentCount = 0;
  int32_t bytesPerSegment = 0;
  int32_t stepsDone = 0;
  int32_t stepsTotal = 0;
  int64_t reservedBaseline = 0;  // bytes; 0 until first measured
  std::FILE* log = nullptr;
};
