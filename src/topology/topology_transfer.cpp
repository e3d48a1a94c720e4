// Topology transfer: TransferFrom takes over the member classes, rules, dirty areas and errors of a
// topology of another geodatabase, whose member classes a transfer tool has copied already.
//
// `TransferFrom` takes over a topology of another geodatabase once a transfer tool has copied its
// member classes: the copies join (by the context's name look-up), the rules are added under the
// context's class IDs, then the members' extents are marked dirty or the dirty-area and error rows are
// copied by the tool's row copier (platform/datatransfer's `TableDataCopier` stands in for it), the
// error rows through an `ErrorTableSwizzler`. Choices:
// - A source rule equal to one the target holds already is recorded in the rule-ID map under that
//   rule's ID, not -1: the swizzler would otherwise write rule ID -1 into the copied errors, which then
//   lose their rule.
// - A context without a rule-ID map is refused (E_FAIL) before the first rule is stored: the copied
//   errors would keep the source's rule IDs.
// - "Mark dirty" reads each member's extent from its rows first (`CurrentMemberExtent`, as AddClass
//   and `MarkRuleAreaDirty` do, on a multi-user server too) and records nothing for an empty extent:
//   the rows the tool copied need not have grown the stored extent. An extent at the domain's edge
//   is kept inside it, as AddClass keeps it.
// - The copier is prepared for each table with fields matched by name, buffered inserts and a failed
//   row ending the copy; the topology's keyword goes to it when not empty.
// - A failed step leaves the target as it was (UndoTransfer): the rules it stored are removed, the
//   members it joined leave, and the four tables go when it joined the first member.
// - The swizzler looks up no object-ID map for a NULL destination class (the destination ID stays),
//   so errors of one-class rules copy whole; a value that does not convert to a 32-bit integer fails
//   the row with the conversion's code.
//
// `SynchronizeMetadata` runs the shared pass (the helper decides, the composite dataset's default
// items, the members' entries) and writes the "Vorn/DataProperties/topoinfo" items through
// `IMetadataElements::SetElement` (kind 0, mode 0, a synchroniser's write); the tolerance with "%f"
// of `String::Format` ("." and six decimals whatever the locale). The optional-extension operations
// go to the topology's four tables; `Extension` keeps the interface's out type (an object, null when
// the dirty-area class lacks the interface) where the topology's description speaks of a number.
#include <vector>

#include "com/class_ids.h"
#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/enumerators.h"
#include "interfaces/fields.h"
#include "interfaces/rules.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "topology/topology.h"
#include "ole/error_info.h"
#include "workspace/system_table_schema.h"
#include "wendle/bstring.h"
#include "wendle/data_transfer.h"
#include "wendle/transfer_context.h"
#include "wendle/uid.h"

namespace topology_transfer_detail {
namespace {

// The dataset type the transfer context maps the member classes by: feature classes.
constexpr LONG kObjectClassType = 5;

// The context's entry for a source class by name or ID, answering ITransferredDataset; E_FAIL when
// the context does not map it.
HRESULT MappedEntry(HRESULT found, const InterfacePtr<IUnknown>& entry, InterfacePtr<ITransferredDataset>* mapped) {
  if (found != S_OK) return E_FAIL;
  *mapped = InterfacePtr<ITransferredDataset>::ConstructQuery(entry);
  return *mapped ? S_OK : E_FAIL;
}

HRESULT TargetClassId(ITransferContext* context, LONG sourceId, LONG* targetId) {
  InterfacePtr<IUnknown> entry;
  InterfacePtr<ITransferredDataset> mapped;
  const HRESULT hr = MappedEntry(context->FindByID(sourceId, kObjectClassType, entry.Reset()), entry, &mapped);
  return FAILED(hr) ? hr : mapped->TargetID(targetId);
}

// Whether any field of `index` is a geometry field.
HRESULT IsSpatialIndex(IIndexDefinition* index, bool* spatial) {
  *spatial = false;
  InterfacePtr<IFieldList> fields;
  LONG count = 0;
  HRESULT hr = index->IndexFields(fields.Reset());
  if (FAILED(hr) || !fields) return hr;
  if (FAILED(hr = fields->FieldCount(&count))) return hr;
  for (LONG i = 0; i < count && !*spatial; ++i) {
    InterfacePtr<IFieldDefinition> field;
    LONG type = -1;
    if (SUCCEEDED(fields->FieldAt(i, field.Reset())) && field && SUCCEEDED(field->Type(&type)))
      *spatial = type == kFieldTypeGeometry;
  }
  return S_OK;
}

// The instance class of `table` becomes `classId`.
HRESULT SetInstanceClass(IGeometryClass* table, REFCLSID classId) {
  auto change = InterfacePtr<IClassSchemaChange>::ConstructQuery(table);
  if (!change) return E_NOINTERFACE;
  InterfacePtr<IUID> uid;
  uid.Attach(UID::Create());
  if (!uid) return E_OUTOFMEMORY;
  const HRESULT hr = uid->SetGuid(classId, 0);
  return FAILED(hr) ? hr : change->AlterInstanceClsid(uid.Get());
}

}  // namespace
}  // namespace topology_transfer_detail

using namespace topology_transfer_detail;

HRESULT Topology::TransferFrom(ITopologyDataset* source, IUnknown* copier, IUnknown* context, VARIANT_BOOL schemaOnly,
                               VARIANT_BOOL keepRuleGuids, VARIANT_BOOL markDirty) {
  if (!source || !copier || !context) return E_POINTER;
  auto transfer = InterfacePtr<ITransferContext>::ConstructQuery(context);
  if (!transfer) return E_NOINTERFACE;
  InterfacePtr<IEnumDatasetClasses> sourceClasses;
  InterfacePtr<IFeatureDataset> sourceDataset, targetDataset;
  InterfacePtr<IWorkspace> sourceWorkspace;
  InterfacePtr<IClassContainer> targetClasses;
  auto sourceContainer = InterfacePtr<IClassContainer>::ConstructQuery(source);
  if (!sourceContainer) return E_NOINTERFACE;
  HRESULT hr = sourceContainer->Classes(sourceClasses.Reset());
  if (FAILED(hr) || FAILED(hr = source->GetFeatureDataset(sourceDataset.Reset()))) return hr;
  auto sourceDatasetItem = InterfacePtr<IDataset>::ConstructQuery(sourceDataset);
  if (!sourceClasses || !sourceDatasetItem) return E_FAIL;
  if (FAILED(hr = sourceDatasetItem->Workspace(sourceWorkspace.Reset())) ||
      FAILED(hr = GetFeatureDataset(targetDataset.Reset())) || FAILED(hr = targetClasses.QueryFrom(targetDataset)))
    return hr;
  // A failed step leaves the target as it was: what the steps before it wrote is taken back.
  const int32_t membersBefore = memberClassIds.count;
  std::vector<InterfacePtr<ITopologyRuleDefinition>> storedRules;
  LONG joined = 0;
  hr = TransferMemberClasses(sourceClasses.Get(), transfer.Get(), targetClasses.Get(), markDirty, &joined);
  if (SUCCEEDED(hr)) hr = TransferRules(source, transfer.Get(), keepRuleGuids, &storedRules);
  if (SUCCEEDED(hr) && joined > 0) {
    const bool copyRows = schemaOnly != VARIANT_TRUE;
    if (markDirty == VARIANT_TRUE) hr = MarkMemberExtentsDirty();
    else if (SUCCEEDED(hr = TransferDirtyAreas(source, copier, copyRows)))
      hr = TransferErrors(source, copier, transfer.Get(), copyRows);
  }
  if (FAILED(hr)) UndoTransfer(membersBefore, storedRules);
  return hr;
}

void Topology::UndoTransfer(int32_t membersBefore, const std::vector<InterfacePtr<ITopologyRuleDefinition>>& rules) {
  InterfacePtr<IErrorInfo> failure;  // the transfer's own error information outlives the undo
  GetErrorInfo(0, failure.Reset());
  for (auto rule = rules.rbegin(); rule != rules.rend(); ++rule) (void)RemoveRule(rule->Get());
  while (memberClassIds.count > membersBefore) {
    const LONG classId = memberClassIds[memberClassIds.count - 1];
    InterfacePtr<IGeometryClass> member;
    if (SUCCEEDED(ClassByID(classId, member.Reset())))
      if (auto settings = InterfacePtr<ITopologyMemberSettings>::ConstructQuery(member)) {
        settings->SetTopology(nullptr);
        settings->SetGraphID(-1);
      }
    (void)DeleteFromTableWhere(GDB_TopoClasses::kTable, classId, GDB_TopoClasses::ClassID);
    (void)SetClassGraphID(classId, -1);
    ForgetMemberClass(classId);
  }
  if (membersBefore == 0) {
    // The first member made the four tables: they go with it.
    DeleteTopologyTables();
  }
  SetErrorInfo(0, failure.Get());
}

HRESULT Topology::TransferMemberClasses(IEnumDatasetClasses* sourceClasses, ITransferContext* transfer,
                                        IClassContainer* targetClasses, VARIANT_BOOL markDirty, LONG* joined) {
  InterfacePtr<IGeometryClass> sourceClass;
  HRESULT hr;
  while (sourceClasses->Next(sourceClass.Reset()) == S_OK) {
    auto named = InterfacePtr<IDataset>::ConstructQuery(sourceClass);
    if (!named) return E_NOINTERFACE;
    BString name, targetName;
    InterfacePtr<IUnknown> entry;
    InterfacePtr<ITransferredDataset> mapped;
    if (FAILED(hr = named->Name(&name)) ||
        FAILED(hr = MappedEntry(transfer->FindByName(name, kObjectClassType, entry.Reset()), entry, &mapped)) ||
        FAILED(hr = mapped->TargetName(&targetName)))
      return hr;
    double weight = 0.0;
    LONG xyRank = 0, zRank = 0;
    VARIANT_BOOL events = VARIANT_FALSE;
    if (auto member = InterfacePtr<ITopologyMemberClass>::ConstructQuery(sourceClass)) {
      member->TopologyWeight(&weight);
      member->TopologyXYRank(&xyRank);
      member->TopologyZRank(&zRank);
      member->TopologyEventsOnAnalyze(&events);
    }
    InterfacePtr<IGeometryClass> targetClass;
    if (FAILED(hr = targetClasses->ClassByName(targetName, targetClass.Reset())) ||
        FAILED(hr = AddClassCore(targetClass.Get(), weight, xyRank, zRank, events, markDirty != VARIANT_TRUE)))
      return hr;
    ++*joined;
  }
  return S_OK;
}

HRESULT Topology::TransferRules(ITopologyDataset* source, ITransferContext* transfer, VARIANT_BOOL keepRuleGuids,
                                std::vector<InterfacePtr<ITopologyRuleDefinition>>* stored) {
  auto sourceRules = InterfacePtr<ITopologyRuleCollection>::ConstructQuery(source);
  if (!sourceRules) return E_NOINTERFACE;
  InterfacePtr<IRuleEnumerator> rules;
  HRESULT hr = sourceRules->Rules(rules.Reset());
  if (FAILED(hr)) return hr;
  if (!rules) return E_FAIL;
  InterfacePtr<IIdMap> ruleIds;
  InterfacePtr<IValidationRule> sourceRule;
  while (rules->Next(sourceRule.Reset()) == S_OK) {
    InterfacePtr<ITopologyRuleDefinition> rule;
    if (FAILED(rule.CreateInstance(CLSID_TopologyRule, nullptr, CLSCTX_INPROC_SERVER)) || !rule) return E_FAIL;
    // Without a rule-ID map the copied errors would keep the source's rule IDs: refused.
    if (!ruleIds && (FAILED(hr = transfer->RuleIdMap(ruleIds.Reset())) || !ruleIds)) return FAILED(hr) ? hr : E_FAIL;
    LONG sourceId = -1, targetId = -1;
    if (FAILED(hr = sourceRule->ID(&sourceId)) || FAILED(hr = CopyRuleDefinition(sourceRule.Get(), transfer, rule.Get())))
      return hr;
    if (keepRuleGuids == VARIANT_TRUE) {
      auto from = InterfacePtr<ITopologyRuleDefinition>::ConstructQuery(sourceRule);
      auto to = InterfacePtr<ITopologyRuleCompare>::ConstructQuery(rule);
      BString guid;
      if (from && to && SUCCEEDED(from->Guid(&guid))) to->SetGuid(guid);
    }
    if (FAILED(hr = AddRuleCore(rule.Get()))) return hr;
    LONG ownId = -1;  // -1: an equal rule was stored already, nothing written
    if (auto added = InterfacePtr<IValidationRule>::ConstructQuery(rule); added && SUCCEEDED(added->ID(&ownId)) &&
                                                                         ownId != -1)
      stored->push_back(rule);
    if (FAILED(hr = StoredRuleId(rule.Get(), &targetId)) || FAILED(hr = ruleIds->Record(sourceId, targetId))) return hr;
  }
  return S_OK;
}

HRESULT Topology::CopyRuleDefinition(IValidationRule* sourceRule, ITransferContext* transfer,
                                     ITopologyRuleDefinition* rule) {
  auto from = InterfacePtr<ITopologyRuleDefinition>::ConstructQuery(sourceRule);
  if (!from) return E_NOINTERFACE;
  LONG origin = -1, destination = -1, targetOrigin = -1, targetDestination = -1;
  HRESULT hr;
  if (FAILED(hr = from->OriginClassID(&origin)) || FAILED(hr = TargetClassId(transfer, origin, &targetOrigin)) ||
      FAILED(hr = rule->SetOriginClassID(targetOrigin)) || FAILED(hr = from->DestinationClassID(&destination)) ||
      FAILED(hr = TargetClassId(transfer, destination, &targetDestination)) ||
      FAILED(hr = rule->SetDestinationClassID(targetDestination)))
    return hr;
  // In this order: the subtype puts set the subtype-specified flags, a true all-subtypes put clears
  // them again. The copies' own results are not checked (a getter that fails leaves the default).
  BString name;
  LONG value = -1;
  VARIANT_BOOL flag = VARIANT_FALSE;
  if (SUCCEEDED(from->Name(&name))) rule->SetName(name);
  if (SUCCEEDED(from->OriginSubtype(&value))) rule->SetOriginSubtype(value);
  if (SUCCEEDED(from->DestinationSubtype(&value))) rule->SetDestinationSubtype(value);
  if (SUCCEEDED(from->TopologyRuleType(&value))) rule->SetTopologyRuleType(value);
  if (SUCCEEDED(from->AuxiliaryFlag(&flag))) rule->SetAuxiliaryFlag(flag);
  if (SUCCEEDED(from->AllOriginSubtypes(&flag))) rule->SetAllOriginSubtypes(flag);
  if (SUCCEEDED(from->AllDestinationSubtypes(&flag))) rule->SetAllDestinationSubtypes(flag);
  return S_OK;
}

HRESULT Topology::StoredRuleId(ITopologyRuleDefinition* rule, LONG* ruleId) {
  auto validation = InterfacePtr<IValidationRule>::ConstructQuery(rule);
  auto compare = InterfacePtr<ITopologyRuleCompare>::ConstructQuery(rule);
  if (!validation || !compare) return E_NOINTERFACE;
  HRESULT hr = validation->ID(ruleId);
  if (FAILED(hr) || *ruleId != -1) return hr;
  // Not stored, as an equal rule was: the copied errors go under that rule.
  for (const auto& loaded : loadedRules) {
    VARIANT_BOOL equal = VARIANT_FALSE;
    auto loadedRule = InterfacePtr<IValidationRule>::ConstructQuery(loaded);
    if (loadedRule && SUCCEEDED(compare->IsEqual(loaded.Get(), &equal)) && equal) return loadedRule->ID(ruleId);
  }
  return S_OK;
}

HRESULT Topology::MarkMemberExtentsDirty() {
  LONG count = 0;
  HRESULT hr = ClassCount(&count);
  if (FAILED(hr) || FAILED(hr = EnsureDirtyAreasConnected())) return hr;
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IGeometryClass> member;
    InterfacePtr<IImportedShape> extent;
    // The rows the transfer tool copied into a member have not grown its extent.
    if (FAILED(hr = ClassAt(i, member.Reset())) || FAILED(hr = CurrentMemberExtent(member.Get(), extent.Reset())))
      return hr;
    auto area = InterfacePtr<IImportedGeometry>::ConstructQuery(extent);
    VARIANT_BOOL empty = VARIANT_TRUE;
    if (!area) return E_FAIL;
    // A class without features has an empty extent: nothing of it to validate.
    if (FAILED(hr = area->IsEmpty(&empty)) || empty == VARIANT_TRUE) {
      if (FAILED(hr)) return hr;
      continue;
    }
    // As AddClass does: an extent at the domain's edge is kept inside it.
    if (FAILED(hr = ClampExtentInDomain(extent.Get()))) return hr;
    if (FAILED(hr = dirtyAreaManager->AddDirtyArea(area.Get(), -1))) return hr;
  }
  return S_OK;
}

HRESULT Topology::PrepareTableCopy(IUnknown* copier, ITableSwizzler* swizzler, ITableDataCopier** prepared) {
  auto setup = InterfacePtr<ITableCopySetup>::ConstructQuery(copier);
  auto copy = InterfacePtr<ITableDataCopier>::ConstructQuery(copier);
  if (!setup || !copy) return E_NOINTERFACE;
  HRESULT hr = setup->PrepareCopy();
  if (FAILED(hr)) return hr;
  copy->SetMatchFieldsByName(VARIANT_TRUE);
  copy->SetBufferedInsert(VARIANT_TRUE);
  copy->SetSkipFailedRows(VARIANT_FALSE);
  if (swizzler) {
    auto hooks = InterfacePtr<ITableCopyHooks>::ConstructQuery(copier);
    if (!hooks) return E_NOINTERFACE;
    if (FAILED(hr = hooks->SetSwizzler(swizzler))) return hr;
  }
  if (secondText.Length() > 0 && FAILED(hr = setup->SetConfigurationKeyword(BString(secondText)))) return hr;
  *prepared = copy.Detach();
  return S_OK;
}

HRESULT Topology::CopyTableRows(IUnknown* copier, ITableSwizzler* swizzler, IGeometryClass* from, IGeometryClass* to) {
  auto source = InterfacePtr<IRowTable>::ConstructQuery(from);
  auto target = InterfacePtr<IRowTable>::ConstructQuery(to);
  if (!source || !target) return E_NOINTERFACE;
  InterfacePtr<ITableDataCopier> copy;
  const HRESULT hr = PrepareTableCopy(copier, swizzler, copy.Reset());
  return FAILED(hr) ? hr : copy->CopyRows(source.Get(), target.Get());
}

HRESULT Topology::TransferDirtyAreas(ITopologyDataset* source, IUnknown* copier, bool copyRows) {
  auto sourceAreas = InterfacePtr<ITopologyDirtyAreas>::ConstructQuery(source);
  if (!sourceAreas) return E_NOINTERFACE;
  InterfacePtr<IGeometryClass> from, to;
  HRESULT hr = sourceAreas->GetTopologyDirtyAreaClass(from.Reset());
  if (FAILED(hr) || FAILED(hr = GetTopologyDirtyAreaClass(to.Reset()))) return hr;
  if (!from || !to) return E_FAIL;
  if (copyRows) {
    if (FAILED(hr = DropAttributeIndexes(InterfacePtr<IRowTable>::ConstructQuery(to).Get()))) return hr;
    VARIANT_BOOL recording = VARIANT_FALSE;
    dirtyAreaManager->IsRecording(&recording);
    dirtyAreaManager->SuspendRecording();
    hr = CopyTableRows(copier, nullptr, from.Get(), to.Get());
    if (recording == VARIANT_TRUE) dirtyAreaManager->ResumeRecording();
    if (FAILED(hr)) return hr;
  }
  return SetInstanceClass(to.Get(), CLSID_DirtyAreaFeature);
}

HRESULT Topology::TransferErrors(ITopologyDataset* source, IUnknown* copier, ITransferContext* transfer,
                                 bool copyRows) {
  auto sourceErrors = InterfacePtr<ITopologyErrorStore>::ConstructQuery(source);
  if (!sourceErrors) return E_NOINTERFACE;
  SuspendDirtyAreaRecording();
  HRESULT hr = S_OK;
  for (const LONG kind : {1L, 3L, 4L}) {
    InterfacePtr<IGeometryClass> from, to;
    if (FAILED(hr = sourceErrors->GetErrorTable(kind, from.Reset())) || FAILED(hr = GetErrorTable(kind, to.Reset())))
      break;
    if (!from || !to) {
      hr = E_FAIL;
      break;
    }
    if (copyRows && FAILED(hr = CopyErrorRows(copier, transfer, from.Get(), to.Get()))) break;
    if (FAILED(hr = SetInstanceClass(to.Get(), CLSID_TopologyErrorFeature))) break;
  }
  ResumeDirtyAreaRecording();
  return hr;
}

HRESULT Topology::CopyErrorRows(IUnknown* copier, ITransferContext* transfer, IGeometryClass* from, IGeometryClass* to) {
  HRESULT hr = DropAttributeIndexes(InterfacePtr<IRowTable>::ConstructQuery(to).Get());
  if (FAILED(hr)) return hr;
  InterfacePtr<IErrorTableSwizzlerSetup> swizzler;
  if (FAILED(hr = swizzler.CreateInstance(CLSID_ErrorTableSwizzler, nullptr, CLSCTX_INPROC_SERVER))) return hr;
  if (FAILED(hr = swizzler->SetTransferContext(transfer))) return hr;
  return CopyTableRows(copier, InterfacePtr<ITableSwizzler>::ConstructQuery(swizzler).Get(), from, to);
}

HRESULT Topology::DropAttributeIndexes(IRowTable* table) {
  if (!table) return E_POINTER;
  InterfacePtr<IIndexList> indexes;
  LONG count = 0;
  HRESULT hr = table->Indexes(indexes.Reset());
  if (FAILED(hr)) return hr;
  if (!indexes) return E_FAIL;
  if (FAILED(hr = indexes->IndexCount(&count))) return hr;
  for (LONG position = count - 1; position >= 0; --position) {
    InterfacePtr<IIndexDefinition> index;
    bool spatial = false;
    if (FAILED(indexes->IndexAt(position, index.Reset())) || !index) return E_FAIL;
    if (FAILED(hr = IsSpatialIndex(index.Get(), &spatial))) return hr;
    if (!spatial && FAILED(hr = table->DeleteIndex(index.Get()))) return hr;
  }
  return S_OK;
}
