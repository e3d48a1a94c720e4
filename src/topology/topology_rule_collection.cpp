// Topology's rule collection: the stored rules read once through the query joining GDB_TopoRules
// to GDB_ValidRules, the checks a rule passes before it is stored (member classes, shapes, equal
// classes, conflicts between class-level and subtype-level rules), storing and removing rules in a
// rule transaction, and the lookups by ID, GUID, class and subtype.
//
// A rule is one `GDB_ValidRules` row (rule type 6, `ClassID` the topology, its ID the rule ID) and
// one `GDB_TopoRules` row. The topology reads its stored rules once, through one query joining the two
// tables, and from then on changes its list only by its own additions and removals. A rule is checked
// before it is stored: its classes must be simple member classes (knowing the subtype it names), their
// shapes must fit the rule type (one table of types in `topology_rule_types.h`), a type relating two
// classes needs two classes or two different subtypes, and a rule may not apply at the class level
// beside a subtype-level rule of its type and classes (or the reverse). Choices:
// - A load that fails while reading a row keeps none of the rules it read: the list stays empty and
//   `RulesLoaded` clear, so the next call reads every row again. A stored rule that no longer passes
//   the checks (a class gone or changed) stays stored but is not loaded.
// - A new rule is appended to the list only after its rows are committed; when writing or the commit
//   fails the transaction begun for it is aborted and the rule keeps the ID and GUID it came with.
// - Removing a rule deletes its two rows and its errors in one rule transaction and takes it out of
//   the list only when that transaction is committed; a failure leaves the file and the list as they
//   were. Inside a caller's transaction the caller's commit or abort decides: the list takes the
//   change at once and is read again from the file once a transaction has ended since.
// - `CanAddRule` loads the stored rules first, as `AddRule` does, so both answer alike.
// - A topology that cannot say whether it is registered as versioned is taken as not versioned.
//
// The error classes are opened once through the feature dataset; each is told the topology's ID and
// that it is an error table (`ITopologyMemberSettings`: `SetGraphID`, `SetInMemoryQueryOptionB`). The
// topology changes error rows only through their row writer or the class's set deletion. Choices:
// - `GetErrorTable` answers the failure of opening the error classes, instead of S_OK with no class.
// - Each attempt to open the error classes starts their ID list afresh, so a retry after a partial
//   failure does not list a class twice.
// - The class setting flag that the error tables would clear does not exist in the library: nothing
//   reads it.
#include <array>

#include "com/array_enumerator.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/kept_error_info.h"
#include "com/out_of_memory_guard.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/identifier_checks.h"
#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "geometry/spatial_reference.h"
#include "interfaces/enumerators.h"
#include "interfaces/rules.h"
#include "ole/error_info.h"
#include "system/text.h"
#include "topology/topology.h"
#include "topology/topology_rule_types.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace topology_rule_collection_detail {

// The columns of the load query, in the order they are selected and read.
enum StoredRuleColumn : size_t {
  kRuleId, kCategory, kHelpString, kOriginClass, kOriginSubtype, kAllOrigin,
  kDestinationClass, kDestinationSubtype, kAllDestination, kRuleType, kName, kGuid, kColumnCount
};

// A stored number as a 32-bit integer: S_OK or the conversion's failure (NULL among them).
HRESULT StoredLong(const VARIANT& value, LONG* out) noexcept {
  if (value.vt == VT_I4) return *out = value.lVal, S_OK;
  Variant converted;
  const HRESULT hr = VariantChangeType(&converted, &value, 0, VT_I4);
  if (SUCCEEDED(hr)) *out = converted.lVal;
  return hr;
}

// The stored integer columns of one row (every column but the two texts and the help string).
HRESULT StoredLongs(const std::array<Variant, kColumnCount>& values, std::array<LONG, kColumnCount>& numbers) {
  for (const size_t column : {kRuleId, kCategory, kOriginClass, kOriginSubtype, kAllOrigin, kDestinationClass,
                              kDestinationSubtype, kAllDestination, kRuleType}) {
    const HRESULT hr = StoredLong(values[column], &numbers[column]);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

VARIANT_BOOL FlagOf(LONG stored) noexcept { return stored == 1 ? VARIANT_TRUE : VARIANT_FALSE; }
BSTR TextOrNull(const VARIANT& value) noexcept { return value.vt == VT_BSTR ? value.bstrVal : nullptr; }

// A new TopologyRule holding the values of one stored row. A rule type the rule refuses leaves it
// at -1 without failing (the check that follows drops such a rule).
HRESULT RuleFromStoredValues(const std::array<Variant, kColumnCount>& values, ITopologyRuleDefinition** made) {
  std::array<LONG, kColumnCount> numbers{};
  HRESULT hr = StoredLongs(values, numbers);
  if (FAILED(hr)) return hr;
  InterfacePtr<ITopologyRuleDefinition> rule;
  if (FAILED(hr = rule.CreateInstance(CLSID_TopologyRule, nullptr, CLSCTX_INPROC_SERVER))) return hr;
  auto validation = InterfacePtr<IValidationRule>::ConstructQuery(rule);
  auto compare = InterfacePtr<ITopologyRuleCompare>::ConstructQuery(rule);
  if (!validation || !compare) return E_NOINTERFACE;
  validation->SetID(numbers[kRuleId]);
  if (BSTR help = TextOrNull(values[kHelpString])) validation->SetHelpString(help);
  validation->SetCategory(numbers[kCategory]);
  rule->SetOriginClassID(numbers[kOriginClass]);
  rule->SetOriginSubtype(numbers[kOriginSubtype]);
  rule->SetAllOriginSubtypes(FlagOf(numbers[kAllOrigin]));
  rule->SetDestinationClassID(numbers[kDestinationClass]);
  rule->SetDestinationSubtype(numbers[kDestinationSubtype]);
  rule->SetAllDestinationSubtypes(FlagOf(numbers[kAllDestination]));
  rule->SetTopologyRuleType(numbers[kRuleType]);
  SetErrorInfo(0, nullptr);  // a refused type is dropped below, not reported to the caller
  if (BSTR name = TextOrNull(values[kName])) rule->SetName(name);
  if (BSTR guid = TextOrNull(values[kGuid])) compare->SetGuid(guid);
  *made = rule.Detach();
  return S_OK;
}

// The query of the stored rules of topology `topologyId`: GDB_TopoRules joined to GDB_ValidRules
// (rule type 6, ClassID the topology). Names qualified by the provider, IDs as integers.
HRESULT EvaluateStoredRules(IWorkspace* workspace, LONG topologyId, IRowCursor** rows,
                            std::array<String, kColumnCount>& columns) {
  using TR = GDB_TopoRules;
  using VR = GDB_ValidRules;
  SystemTableQuery rules;
  QualifiedStatementNames valid;
  HRESULT hr = rules.Open(workspace, TR::kTable);
  if (FAILED(hr) || FAILED(hr = valid.Open(workspace, VR::kTable))) return hr;
  columns = {rules.Column(TR::RuleID),          valid.Column(VR::RuleCategory),  valid.Column(VR::HelpString),
             rules.Column(TR::OriginClassID),   rules.Column(TR::OriginSubtype), rules.Column(TR::AllOriginSubtypes),
             rules.Column(TR::DestClassID),     rules.Column(TR::DestSubtype),   rules.Column(TR::AllDestSubtypes),
             rules.Column(TR::TopologyRuleType), rules.Column(TR::Name),         rules.Column(TR::RuleGUID)};
  String tables, where, subFields;
  tables.Format(u"%s, %s", rules.Table(), valid.Table());
  where.Format(u"%s = %d AND %s = %s AND %s = %d", valid.Column(VR::ClassID), topologyId, valid.Column(VR::ID),
               rules.Column(TR::RuleID), valid.Column(VR::RuleType), kRuleTypeTopology);
  for (const String& column : columns) {
    if (!subFields.IsEmpty()) subFields += u", ";
    subFields += column;
  }
  InterfacePtr<IQueryDefinition> query;
  if (FAILED(hr = rules.NewQuery(subFields, where, query.Reset())) || FAILED(hr = query->SetTables(BString(tables))))
    return hr;
  if (FAILED(hr = query->Evaluate(rows))) return hr;
  return *rows ? S_OK : E_FAIL;
}

// The rule's origin or destination side, as read from it.
struct RuleSide {
  LONG classId = -1;
  LONG subtype = -1;
  VARIANT_BOOL allSubtypes = VARIANT_FALSE;
  VARIANT_BOOL specified = VARIANT_FALSE;
};

HRESULT ReadOrigin(ITopologyRuleDefinition* rule, RuleSide* side) {
  HRESULT hr;
  if (FAILED(hr = rule->OriginClassID(&side->classId)) || FAILED(hr = rule->OriginSubtype(&side->subtype)) ||
      FAILED(hr = rule->AllOriginSubtypes(&side->allSubtypes)) ||
      FAILED(hr = rule->OriginSubtypeSpecified(&side->specified)))
    return hr;
  return S_OK;
}

HRESULT ReadDestination(ITopologyRuleDefinition* rule, RuleSide* side) {
  HRESULT hr;
  if (FAILED(hr = rule->DestinationClassID(&side->classId)) || FAILED(hr = rule->DestinationSubtype(&side->subtype)) ||
      FAILED(hr = rule->AllDestinationSubtypes(&side->allSubtypes)) ||
      FAILED(hr = rule->DestinationSubtypeSpecified(&side->specified)))
    return hr;
  return S_OK;
}

// The ID of a rule (IValidationRule).
HRESULT RuleIdOf(IUnknown* rule, LONG* id) {
  auto validation = InterfacePtr<IValidationRule>::ConstructQuery(rule);
  return validation ? validation->ID(id) : E_NOINTERFACE;
}

// Hands out `rule` as IValidationRule with a reference.
HRESULT HandOutRule(ITopologyRuleDefinition* rule, IValidationRule** out) {
  return rule->QueryInterface(IID_IValidationRule, reinterpret_cast<void**>(out));
}

// The compared properties of a rule in CheckRuleConflicts.
struct ConflictKey {
  LONG ruleType = -1;
  LONG originClass = -1;
  LONG originSubtype = -1;
  VARIANT_BOOL allOrigin = VARIANT_FALSE;
  LONG destinationClass = -1;
  VARIANT_BOOL allDestination = VARIANT_FALSE;
};

HRESULT ReadConflictKey(ITopologyRuleDefinition* rule, ConflictKey* key) {
  HRESULT hr;
  if (FAILED(hr = rule->TopologyRuleType(&key->ruleType)) || FAILED(hr = rule->OriginClassID(&key->originClass)) ||
      FAILED(hr = rule->AllOriginSubtypes(&key->allOrigin)) || FAILED(hr = rule->OriginSubtype(&key->originSubtype)))
    return hr;
  if (!RuleTypeHasDestination(key->ruleType)) return S_OK;
  if (FAILED(hr = rule->DestinationClassID(&key->destinationClass)) ||
      FAILED(hr = rule->AllDestinationSubtypes(&key->allDestination)))
    return hr;
  return S_OK;
}

// Whether `existing` and the new rule `added` (same type and classes) are declared at levels that
// cannot stand together.
bool LevelsConflict(const ConflictKey& added, const ConflictKey& existing) noexcept {
  const bool withDestination = RuleTypeHasDestination(added.ruleType);
  const bool addedAll = added.allOrigin != VARIANT_FALSE, existingAll = existing.allOrigin != VARIANT_FALSE;
  const bool destinationLevelsDiffer = (added.allDestination != VARIANT_FALSE) != (existing.allDestination != VARIANT_FALSE);
  if (addedAll != existingAll) return true;
  if (addedAll) return withDestination && destinationLevelsDiffer;
  if (added.originSubtype != existing.originSubtype) return false;
  if (added.ruleType == 8 || added.ruleType == 28) return destinationLevelsDiffer;
  return true;
}

}  // namespace topology_rule_collection_detail

namespace trc = topology_rule_collection_detail;

// ---- Loading ----

HRESULT Topology::LoadTopologyRules() {
  // A stored rule that cannot be read fails every reader of the rules, the validation among them.
  const HRESULT loaded = GuardOutOfMemory(IID_ITopologyRuleCollection, [&]() -> HRESULT {
    InterfacePtr<IWorkspace> workspace;
    HRESULT hr = DatasetWorkspace(workspace.Reset());
    if (FAILED(hr)) return hr;
    if (!InterfacePtr<ISqlNameRules>::ConstructQuery(workspace) ||
        !InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace))
      return E_NOINTERFACE;
    std::array<String, trc::kColumnCount> columns;
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(hr = trc::EvaluateStoredRules(workspace.Get(), datasetId, cursor.Reset(), columns))) return hr;
    LONG positions[trc::kColumnCount];
    if (FAILED(hr = FindColumns(cursor.Get(), columns, positions))) return hr;
    // Read into a list of its own: a failed read leaves nothing behind.
    std::vector<InterfacePtr<ITopologyRuleDefinition>> read;
    InterfacePtr<IStoredRow> row;
    while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
      std::array<Variant, trc::kColumnCount> values;
      InterfacePtr<ITopologyRuleDefinition> rule;
      if (FAILED(hr = ReadColumnValues(row.Get(), positions, trc::kColumnCount, values.data())) ||
          FAILED(hr = trc::RuleFromStoredValues(values, rule.Reset())))
        return hr;
      bool accepted = false;
      // A rule whose classes are gone or changed stays stored but is not loaded.
      if (FAILED(ValidateRule(rule.Get(), &accepted)) || !accepted) {
        SetErrorInfo(0, nullptr);
        continue;
      }
      read.push_back(std::move(rule));
    }
    if (FAILED(hr)) return hr;
    loadedRules = std::move(read);
    rulesLoaded = true;
    return S_OK;
  });
  return ReportUnlessReported(loaded, &IID_ITopologyRuleCollection, u"the topology's stored rules cannot be read");
}

HRESULT Topology::EnsureTopologyRulesLoaded() {
  const HRESULT hr = FollowCallersTransactionEnd();
  if (FAILED(hr) || rulesLoaded) return hr;
  return LoadTopologyRules();
}

// ---- Checks ----

bool Topology::RuleClassAccepted(LONG classId, LONG subtype, VARIANT_BOOL allSubtypes, VARIANT_BOOL subtypeSpecified) {
  if (allSubtypes == VARIANT_FALSE && subtypeSpecified != VARIANT_FALSE)
    return IsMemberClassOfKind(classId, subtype, 1, -1);
  InterfacePtr<IGeometryClass> member;
  LONG featureType = 0;
  return SUCCEEDED(ClassByID(classId, member.Reset())) && member && SUCCEEDED(member->FeatureType(&featureType)) &&
         featureType == 1;
}

HRESULT Topology::RuleGeometryAccepted(LONG ruleType, LONG originClassId, LONG destinationClassId, bool* accepted) {
  *accepted = false;
  InterfacePtr<IGeometryClass> origin, destination;
  LONG originShape = 0, destinationShape = 0;
  HRESULT hr;
  if (FAILED(hr = ClassByID(originClassId, origin.Reset())) || FAILED(hr = ClassByID(destinationClassId, destination.Reset())) ||
      FAILED(hr = origin->ShapeType(&originShape)) || FAILED(hr = destination->ShapeType(&destinationShape)))
    return hr;
  *accepted = RuleTypeFitsShapes(ruleType, originShape, destinationShape);
  return S_OK;
}

HRESULT Topology::ValidateRule(ITopologyRuleDefinition* rule, bool* accepted) {
  *accepted = false;
  trc::RuleSide origin, destination;
  LONG ruleType = -1;
  HRESULT hr = trc::ReadOrigin(rule, &origin);
  if (FAILED(hr) || FAILED(hr = rule->TopologyRuleType(&ruleType))) return hr;
  if (!RuleClassAccepted(origin.classId, origin.subtype, origin.allSubtypes, origin.specified)) return S_FALSE;
  if (RuleTypeHasDestination(ruleType)) {
    if (FAILED(hr = trc::ReadDestination(rule, &destination))) return hr;
    if (!RuleClassAccepted(destination.classId, destination.subtype, destination.allSubtypes, destination.specified))
      return S_FALSE;
  } else {
    // An origin-only rule relates its class to itself.
    if (FAILED(hr = rule->SetDestinationClassID(origin.classId)) ||
        FAILED(hr = rule->SetDestinationSubtype(origin.subtype)) ||
        FAILED(hr = rule->SetAllDestinationSubtypes(origin.allSubtypes)) || FAILED(hr = trc::ReadDestination(rule, &destination)))
      return hr;
  }
  bool fits = false;
  if (FAILED(hr = RuleGeometryAccepted(ruleType, origin.classId, destination.classId, &fits))) return hr;
  if (!fits) return ReportError(kInvalidRuleGeometryType, &IID_ITopologyRuleCollection, nullptr);
  const bool twoSubtypes = origin.specified != VARIANT_FALSE && destination.specified != VARIANT_FALSE &&
                           origin.subtype != destination.subtype;
  if (RuleTypeNeedsDistinctClasses(ruleType) && origin.classId == destination.classId && !twoSubtypes)
    return ReportError(kRuleClassesEqual, &IID_ITopologyRuleCollection, nullptr);
  *accepted = true;
  return S_OK;
}

HRESULT Topology::CheckRuleConflicts(ITopologyRuleDefinition* rule, bool* free) {
  *free = false;
  trc::ConflictKey added;
  HRESULT hr = trc::ReadConflictKey(rule, &added);
  if (FAILED(hr)) return hr;
  const bool withDestination = RuleTypeHasDestination(added.ruleType);
  for (const auto& loaded : loadedRules) {
    trc::ConflictKey existing;
    if (FAILED(hr = trc::ReadConflictKey(loaded.Get(), &existing))) return hr;
    if (existing.ruleType != added.ruleType || existing.originClass != added.originClass ||
        (withDestination && existing.destinationClass != added.destinationClass))
      continue;
    if (trc::LevelsConflict(added, existing)) return S_OK;
  }
  *free = true;
  return S_OK;
}

HRESULT Topology::SetSubtypesOfClassesWithoutSubtypes(ITopologyRuleDefinition* rule) {
  trc::RuleSide sides[2];
  HRESULT hr = trc::ReadOrigin(rule, &sides[0]);
  if (FAILED(hr) || FAILED(hr = trc::ReadDestination(rule, &sides[1]))) return hr;
  for (int side = 0; side < 2; ++side) {
    if (sides[side].allSubtypes == VARIANT_FALSE || sides[side].specified != VARIANT_FALSE) continue;
    InterfacePtr<IGeometryClass> member;
    if (FAILED(hr = ClassByID(sides[side].classId, member.Reset()))) return hr;
    auto subtypes = InterfacePtr<IClassSubtypes>::ConstructQuery(member);
    VARIANT_BOOL has = VARIANT_FALSE;
    if (!subtypes || FAILED(hr = subtypes->HasSubtype(&has)) || has) continue;
    LONG code = 0;
    if (FAILED(hr = subtypes->DefaultSubtypeCode(&code))) return hr;
    hr = side == 0 ? rule->SetOriginSubtype(code) : rule->SetDestinationSubtype(code);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT Topology::CanAddRule(ITopologyRuleDefinition* rule, VARIANT_BOOL* can) {
  if (!can) return E_POINTER;
  *can = VARIANT_FALSE;
  if (!rule) return E_INVALIDARG;
  HRESULT hr = EnsureTopologyRulesLoaded();
  if (FAILED(hr)) return hr;
  bool accepted = false, free = false;
  if (FAILED(hr = ValidateRule(rule, &accepted))) return hr;
  if (!accepted) return S_OK;
  if (FAILED(hr = CheckRuleConflicts(rule, &free))) return hr;
  *can = free ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// ---- Adding ----

HRESULT Topology::AddRule(ITopologyRuleDefinition* rule) {
  if (!rule) return E_INVALIDARG;
  VARIANT_BOOL versioned = VARIANT_FALSE;
  if (FAILED(IsRegisteredAsVersioned(&versioned))) {
    versioned = VARIANT_FALSE;  // a topology that cannot say is taken as not versioned
    SetErrorInfo(0, nullptr);
  }
  if (versioned) return ReportError(kVersionedTopologyRule, &IID_ITopologyRuleCollection, nullptr);
  const HRESULT hr = AddRuleCore(rule);
  if (FAILED(hr)) return hr;
  return MarkRuleAreaDirty(rule);
}

HRESULT Topology::AddRuleCore(ITopologyRuleDefinition* rule) {
  HRESULT hr = EnsureTopologyRulesLoaded();
  if (FAILED(hr)) return hr;
  bool accepted = false, free = false;
  if (FAILED(hr = ValidateRule(rule, &accepted))) return hr;
  if (!accepted) {
    SetErrorInfo(0, nullptr);
    return ReportError(kInvalidTopologyRule, &IID_ITopologyDataset, nullptr);
  }
  if (FAILED(hr = CheckRuleConflicts(rule, &free))) return hr;
  if (!free) {
    SetErrorInfo(0, nullptr);
    return ReportError(kTopologyRuleLevelConflict, &IID_ITopologyDataset, nullptr);
  }
  if (FAILED(hr = SetSubtypesOfClassesWithoutSubtypes(rule))) return hr;
  InterfacePtr<IRowTable> table;
  if (FAILED(hr = OpenSystemTable(GDB_TopoRules::kTable, table.Reset(), true))) return hr;
  if (FAILED(hr = StoreNewRule(rule))) return hr;
  return S_OK;
}

HRESULT Topology::StoreNewRule(ITopologyRuleDefinition* rule) {
  auto compare = InterfacePtr<ITopologyRuleCompare>::ConstructQuery(rule);
  if (!compare) return E_NOINTERFACE;
  bool started = false;
  HRESULT hr = BeginRuleTransaction(&started);
  if (FAILED(hr)) return hr;
  for (const auto& loaded : loadedRules) {
    VARIANT_BOOL equal = VARIANT_FALSE;
    if (SUCCEEDED(compare->IsEqual(loaded.Get(), &equal)) && equal) {
      AbortRuleTransaction(started);
      return S_FALSE;
    }
  }
  return GuardOutOfMemory(IID_ITopologyRuleCollection, [&]() -> HRESULT {
    loadedRules.reserve(loadedRules.size() + 1);  // the append below cannot fail after the commit
    if (FAILED(hr = InsertTopoRuleRows(rule)) || FAILED(hr = CommitRuleTransaction(started))) {
      const KeptErrorInfo kept;
      AbortRuleTransaction(started);
      return hr;
    }
    loadedRules.emplace_back(rule);
    if (!started) NoteRuleChangeInCallersTransaction();
    return S_OK;
  });
}

HRESULT Topology::InsertTopoRuleRows(ITopologyRuleDefinition* rule) {
  using TR = GDB_TopoRules;
  auto validation = InterfacePtr<IValidationRule>::ConstructQuery(rule);
  auto compare = InterfacePtr<ITopologyRuleCompare>::ConstructQuery(rule);
  if (!validation || !compare) return E_NOINTERFACE;
  LONG formerId = -1;
  BString formerGuid;
  HRESULT hr = validation->ID(&formerId);
  if (FAILED(hr) || FAILED(hr = rule->Guid(&formerGuid))) return hr;
  // A rule that is not stored keeps the ID and GUID it came with.
  const auto restore = [&](HRESULT failure) {
    validation->SetID(formerId);
    compare->SetGuid(formerGuid);
    return failure;
  };
  Variant newId;
  if (FAILED(hr = InsertValidRuleRow(validation.Get(), &newId))) return restore(hr);
  InterfacePtr<IWorkspace> workspace;
  SystemTableInsert insert;
  if (FAILED(hr = DatasetWorkspace(workspace.Reset())) || FAILED(hr = insert.Open(workspace.Get(), TR::kTable)))
    return restore(hr);
  LONG ruleId = -1, originClass = -1, originSubtype = -1, destinationClass = -1, destinationSubtype = -1, ruleType = -1;
  VARIANT_BOOL allOrigin = VARIANT_FALSE, allDestination = VARIANT_FALSE;
  BString ruleName, guid;
  if (FAILED(hr = validation->ID(&ruleId)) || FAILED(hr = rule->OriginClassID(&originClass)) ||
      FAILED(hr = rule->OriginSubtype(&originSubtype)) || FAILED(hr = rule->AllOriginSubtypes(&allOrigin)) ||
      FAILED(hr = rule->DestinationClassID(&destinationClass)) ||
      FAILED(hr = rule->DestinationSubtype(&destinationSubtype)) ||
      FAILED(hr = rule->AllDestinationSubtypes(&allDestination)) || FAILED(hr = rule->TopologyRuleType(&ruleType)) ||
      FAILED(hr = rule->Name(&ruleName)) || FAILED(hr = rule->Guid(&guid)))
    return restore(hr);
  if (guid.Length() == 0) {
    String made;
    if (FAILED(hr = NewGuidText(&made)) || FAILED(hr = compare->SetGuid(BString(made)))) return restore(hr);
    guid = BString(made);
  }
  const std::array<std::pair<BSTR, Variant>, 10> values = {{
      {TR::RuleID, Variant(ruleId)},
      {TR::OriginClassID, Variant(originClass)},
      {TR::OriginSubtype, Variant(originSubtype)},
      {TR::AllOriginSubtypes, Variant(LONG(allOrigin == VARIANT_TRUE ? 1 : 0))},
      {TR::DestClassID, Variant(destinationClass)},
      {TR::DestSubtype, Variant(destinationSubtype)},
      {TR::AllDestSubtypes, Variant(LONG(allDestination == VARIANT_TRUE ? 1 : 0))},
      {TR::TopologyRuleType, Variant(ruleType)},
      {TR::Name, Variant(static_cast<BSTR>(ruleName))},
      {TR::RuleGUID, Variant(static_cast<BSTR>(guid))},
  }};
  for (const auto& [column, value] : values)
    if (FAILED(hr = insert.Put(column, value))) return restore(hr);
  LONG rowId = 0;
  if (FAILED(hr = insert.Insert(&rowId))) return restore(hr);
  return S_OK;
}

HRESULT Topology::MarkRuleAreaDirty(ITopologyRuleDefinition* rule) {
  LONG originClass = -1, destinationClass = -1;
  HRESULT hr = rule->OriginClassID(&originClass);
  if (FAILED(hr) || FAILED(hr = rule->DestinationClassID(&destinationClass))) return hr;
  InterfacePtr<IImportedShape> area;
  for (const LONG classId : {originClass, destinationClass}) {
    if (area && classId == originClass) continue;  // an origin-only rule's destination is its origin
    InterfacePtr<IGeometryClass> member;
    InterfacePtr<IImportedShape> extent;
    if (FAILED(hr = ClassByID(classId, member.Reset())) ||
        FAILED(hr = CurrentMemberExtent(member.Get(), extent.Reset())))
      return hr;
    if (!area)
      area = extent;
    else if (FAILED(hr = area->Union(extent.Get())))
      return hr;
  }
  double width = 0.0, height = 0.0;
  VARIANT_BOOL empty = VARIANT_TRUE;
  auto geometry = InterfacePtr<IImportedGeometry>::ConstructQuery(area);
  if (!geometry) return E_NOINTERFACE;
  if (FAILED(hr = geometry->IsEmpty(&empty)) || FAILED(hr = area->Width(&width)) || FAILED(hr = area->Height(&height)))
    return hr;
  if (empty || width * height == 0.0) return S_OK;
  if (FAILED(hr = ClampExtentInDomain(area.Get())) || FAILED(hr = EnsureDirtyAreasConnected())) return hr;
  return dirtyAreaManager->AddDirtyArea(geometry.Get(), -1);
}

// ---- Removing ----

HRESULT Topology::FindLoadedRule(LONG ruleId, size_t* position) {
  *position = size_t(-1);
  for (size_t i = 0; i < loadedRules.size(); ++i) {
    LONG id = -1;
    const HRESULT hr = trc::RuleIdOf(loadedRules[i].Get(), &id);
    if (FAILED(hr)) return hr;
    if (id == ruleId) {
      *position = i;
      return S_OK;
    }
  }
  return S_FALSE;
}

HRESULT Topology::RemoveRule(ITopologyRuleDefinition* rule) {
  if (!rule) return E_INVALIDARG;
  HRESULT hr = EnsureTopologyRulesLoaded();
  if (FAILED(hr)) return hr;
  LONG ruleId = -1, ruleType = -1;
  if (FAILED(hr = trc::RuleIdOf(rule, &ruleId)) || FAILED(hr = rule->TopologyRuleType(&ruleType))) return hr;
  size_t position = 0;
  if (FAILED(hr = FindLoadedRule(ruleId, &position))) return hr;
  if (hr == S_FALSE) return E_FAIL;
  // The rule's two rows and its errors go together, or nothing goes.
  bool started = false;
  if (FAILED(hr = BeginRuleTransaction(&started))) return hr;
  if (FAILED(hr = DeleteValidRule(ruleId, GDB_TopoRules::kTable, GDB_TopoRules::RuleID)) ||
      FAILED(hr = DeleteErrorsOfRule(ruleType, ruleId)) || FAILED(hr = CommitRuleTransaction(started))) {
    const KeptErrorInfo kept;
    AbortRuleTransaction(started);
    return hr;
  }
  loadedRules.erase(loadedRules.begin() + static_cast<std::ptrdiff_t>(position));
  if (!started) NoteRuleChangeInCallersTransaction();
  return S_OK;
}

// ---- Lookups ----

HRESULT Topology::RuleByID(LONG ruleId, IValidationRule** rule) {
  if (!rule) return E_POINTER;
  *rule = nullptr;
  HRESULT hr = EnsureTopologyRulesLoaded();
  if (FAILED(hr)) return hr;
  size_t position = 0;
  if (FAILED(hr = FindLoadedRule(ruleId, &position))) return hr;
  return hr == S_OK ? trc::HandOutRule(loadedRules[position].Get(), rule) : E_FAIL;
}

HRESULT Topology::RuleByGUID(BSTR guid, IValidationRule** rule) {
  if (!rule) return E_POINTER;
  *rule = nullptr;
  if (SysStringLen(guid) == 0) return E_INVALIDARG;
  HRESULT hr = EnsureTopologyRulesLoaded();
  if (FAILED(hr)) return hr;
  return GuardOutOfMemory(IID_ITopologyRuleCollection, [&]() -> HRESULT {
    for (const auto& loaded : loadedRules) {
      BString text;
      if (SUCCEEDED(loaded->Guid(&text)) && CompareNoCase(TextOf(text).View(), TextOf(guid).View()) == 0)
        return trc::HandOutRule(loaded.Get(), rule);
    }
    return E_FAIL;
  });
}

HRESULT Topology::Rules(IRuleEnumerator** rules) {
  return ReportUnlessReported(CollectRulesOfClass(-1, 0, false, rules), &IID_ITopologyRuleCollection,
                              u"the topology's stored rules cannot be read");
}

HRESULT Topology::RulesOfClass(LONG classId, IRuleEnumerator** rules) {
  return CollectRulesOfClass(classId, 0, false, rules);
}

HRESULT Topology::RulesOfClassSubtype(LONG classId, LONG subtype, IRuleEnumerator** rules) {
  return CollectRulesOfClass(classId, subtype, true, rules);
}

HRESULT Topology::CollectRulesOfClass(LONG classId, LONG subtype, bool bySubtype, IRuleEnumerator** rules) {
  if (!rules) return E_POINTER;
  *rules = nullptr;
  HRESULT hr = EnsureTopologyRulesLoaded();
  if (FAILED(hr)) return hr;
  return GuardOutOfMemory(IID_ITopologyRuleCollection, [&]() -> HRESULT {
    BaseArray<IValidationRule*> taken{16};
    for (const auto& loaded : loadedRules) {
      VARIANT_BOOL involves = VARIANT_TRUE;
      auto compare = InterfacePtr<ITopologyRuleCompare>::ConstructQuery(loaded);
      if (classId != -1 && compare)
        bySubtype ? compare->InvolvesClassSubtype(classId, subtype, &involves) : compare->InvolvesClass(classId, &involves);
      auto validation = InterfacePtr<IValidationRule>::ConstructQuery(loaded);
      if (involves && validation) taken.Add(validation.Get());
    }
    return ArrayEnumerator<IRuleEnumerator>::Create(nullptr, taken, true, rules);
  });
}
