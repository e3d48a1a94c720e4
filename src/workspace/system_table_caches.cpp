/*
 * Answers lookups and listings over the rows of the geodatabase's system tables, one cache class
 * to a table. Each constructor hands its base a table name and a column array; OnRowsLoaded builds
 * the hashes that lookups by ID or name go through, so a Find call counts on the rows being
 * loaded. A finder takes its row and passes each output to a Read helper with the column's
 * Position. Listings give EnumRowsWhere a column and the wanted value, except relationship
 * classes, which are picked from the name hash by either end.
 */
#include "workspace/system_table_caches.h"

#include <new>

#include "dictionary/topology_properties.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace {

// The own columns of each cache, in binding order; the name-keyed caches bind ID, DatabaseName,
// Owner and Name after them.
using FD = GDB_FeatureDataset;
// The single own column is index 0, which both lookups read as Position(0); a column put before it
// would have to change them too.
constexpr BSTR kFeatureDatasetColumns[] = {FD::SRID};

using OC = GDB_ObjectClasses;
// Each enumerator is an index into the array below, so the two change together: kClassDatasetId is
// 6, and OC::DatasetID is the seventh entry. A column inserted in one alone shifts the later reads
// to the wrong column without a compile error.
enum ObjectClassColumn { kAliasName, kModelName, kClsid, kExtClsid, kExtProps, kSubtypeField, kClassDatasetId };
constexpr BSTR kObjectClassColumns[] = {OC::AliasName, OC::ModelName,    OC::CLSID,    OC::EXTCLSID,
                                        OC::EXTPROPS,  OC::SubtypeField, OC::DatasetID};

using FC = GDB_FeatureClasses;
// Indexes into kFeatureClassColumns, in the same order: kGeomNetworkId is 4, the fifth entry. The
// first, ObjectClassID, is also the key of the ID hash.
enum FeatureClassColumn { kObjectClassId, kFeatureType, kGeometryType, kShapeField, kGeomNetworkId, kGraphId };
constexpr BSTR kFeatureClassColumns[] = {FC::ObjectClassID, FC::FeatureType,   FC::GeometryType,
                                         FC::ShapeField,    FC::GeomNetworkID, FC::GraphID};

using FI = GDB_FieldInfo;
// No enumerator names these columns: EnumByClass takes ClassID as Position(0), so it has to stay
// first.
constexpr BSTR kFieldInfoColumns[] = {FI::ClassID,           FI::FieldName,          FI::AliasName,
                                      FI::ModelName,         FI::DefaultDomainName,  FI::DefaultValueString,
                                      FI::DefaultValueNumber, FI::IsRequired,        FI::IsSubtypeFixed,
                                      FI::IsEditable};

using RC = GDB_RelClasses;
// Indexes into kRelClassColumns, in the same order: kOriginPrimaryKey is 8 and kRelDatasetId 12.
// The enumerators are unscoped and share one namespace, which is why the dataset column has a name
// of its own in each enum that lists it.
enum RelClassColumn {
  kOriginClassId, kDestClassId, kForwardLabel, kBackwardLabel, kCardinality, kNotification, kIsComposite,
  kIsAttributed, kOriginPrimaryKey, kDestPrimaryKey, kOriginForeignKey, kDestForeignKey, kRelDatasetId
};
constexpr BSTR kRelClassColumns[] = {RC::OriginClassID,    RC::DestClassID,      RC::ForwardLabel,
                                     RC::BackwardLabel,    RC::Cardinality,      RC::Notification,
                                     RC::IsComposite,      RC::IsAttributed,     RC::OriginPrimaryKey,
                                     RC::DestPrimaryKey,   RC::OriginForeignKey, RC::DestForeignKey,
                                     RC::DatasetID};

using VR = GDB_ValidRules;
// ClassID must stay at the index the constant below gives: ID is 0, RuleType 1, ClassID 2.
constexpr BSTR kValidRuleColumns[] = {VR::ID, VR::RuleType, VR::ClassID, VR::RuleCategory, VR::HelpString};
constexpr size_t kValidRuleClassId = 2;

using RR = GDB_RelRules;
// FindByRuleID relies on this order: RuleID first as the hash key, then the six values exactly as
// its output parameters are listed.
constexpr BSTR kRelRuleColumns[] = {RR::RuleID,      RR::OriginSubtype, RR::OriginMinCard, RR::OriginMaxCard,
                                    RR::DestSubtype, RR::DestMinCard,   RR::DestMaxCard};

using TP = GDB_Topologies;
// Indexes into kTopologyColumns. ID is not among them: like the other name-keyed caches this one
// reaches it through IdPosition().
enum TopologyColumn { kTopologyDatasetId, kProperties };
constexpr BSTR kTopologyColumns[] = {TP::DatasetID, TP::Properties};

using TC = GDB_TopoClasses;
// Indexes into kTopoClassColumns, in the same order. kTopoClassId keys the ID hash, while
// kTopologyId is the column that listings filter on.
enum TopoClassColumn { kTopoClassId, kTopologyId, kWeight, kXYRank, kZRank };
constexpr BSTR kTopoClassColumns[] = {TC::ClassID, TC::TopologyID, TC::Weight, TC::XYRank, TC::ZRank};

using TR = GDB_TopoRules;
// Indexes into kTopoRuleColumns, in the same order: kTopologyRuleType is 7, the eighth entry,
// although FindByRuleID hands that value out first.
enum TopoRuleColumn {
  kTopoRuleId, kRuleOriginClassId, kOriginSubtype, kAllOriginSubtypes, kRuleDestClassId, kDestSubtype,
  kAllDestSubtypes, kTopologyRuleType, kRuleName, kRuleGuid
};
constexpr BSTR kTopoRuleColumns[] = {TR::RuleID,          TR::OriginClassID, TR::OriginSubtype, TR::AllOriginSubtypes,
                                     TR::DestClassID,     TR::DestSubtype,   TR::AllDestSubtypes, TR::TopologyRuleType,
                                     TR::Name,            TR::RuleGUID};

}  // namespace

// Creates the cache of the table numbered `kind`, 0 to 9, and answers null for any other number.
// The numbering is shared with SystemTableCacheInterface: 5 creates ValidRulesTableCache here and
// gives IID_IValidRulesTableCache there, so a new kind goes into both at the same place.
SystemTableRowArray* NewSystemTableCache(LONG kind) noexcept {
  switch (kind) {
    case 0: return NewComObject<FeatureDatasetTableCache>();
    case 1: return NewComObject<ObjectClassesTableCache>();
    case 2: return NewComObject<FeatureClassesTableCache>();
    case 3: return NewComObject<FieldInfoTableCache>();
    case 4: return NewComObject<RelClassesTableCache>();
    case 5: return NewComObject<ValidRulesTableCache>();
    case 6: return NewComObject<RelRulesTableCache>();
    case 7: return NewComObject<TopologiesTableCache>();
    case 8: return NewComObject<TopoClassesTableCache>();
    case 9: return NewComObject<TopoRulesTableCache>();
    default: return nullptr;
  }
}

// Indexes the table with `kind` unchecked, so the caller must pass 0 to kSystemTableCacheKinds -
// 1. A number for which NewSystemTableCache answers null must not come here.
const IID& SystemTableCacheInterface(LONG kind) noexcept {
  // The array is sized by the constant, not by its entries: raising kSystemTableCacheKinds without
  // adding an interface would leave a null pointer at the end for the return below to dereference.
  static const IID* const kInterfaces[kSystemTableCacheKinds] = {
      &IID_IFeatureDatasetTableCache, &IID_IObjectClassesTableCache, &IID_IFeatureClassesTableCache,
      &IID_IFieldInfoTableCache,      &IID_IRelClassesTableCache,    &IID_IValidRulesTableCache,
      &IID_IRelRulesTableCache,       &IID_ITopologiesTableCache,    &IID_ITopoClassesTableCache,
      &IID_ITopoRulesTableCache};
  return *kInterfaces[kind];
}

// FeatureDatasetTableCache

FeatureDatasetTableCache::FeatureDatasetTableCache()
    : QualifiedNameCache(FD::kTable, kFeatureDatasetColumns, FD::ID, FD::DatabaseName, FD::Owner, FD::Name) {}

// Any answer of RowOfName other than S_OK goes back as it is, before an output is written, so the
// caller may read `id` and `srid` only after S_OK.
HRESULT FeatureDatasetTableCache::FindByName(BSTR name, LONG* id, LONG* srid) {
  IRowValues* row = nullptr;
  const HRESULT hr = RowOfName(name, &row);
  if (hr != S_OK) return hr;
  ReadInteger(row, IdPosition(), id);
  ReadIdOrNone(row, Position(0), srid);
  return S_OK;
}

// An ID without an entry answers E_FAIL, not the S_FALSE of the caches that look up through
// RowOfID; callers telling a miss from a failure must allow for that. The outputs are then left as
// they were.
HRESULT FeatureDatasetTableCache::FindByID(LONG id, BSTR* name, LONG* srid) {
  const auto* entry = EntryOfConvertedID(id);
  if (!entry) return E_FAIL;
  // The name is the entry's key in the hash, so it needs no building from the database, owner and
  // name columns.
  if (name) HandOutText(entry->key, name);
  ReadIdOrNone(entry->value, Position(0), srid);
  return S_OK;
}

// ObjectClassesTableCache

ObjectClassesTableCache::ObjectClassesTableCache()
    : QualifiedNameCache(OC::kTable, kObjectClassColumns, OC::ID, OC::DatabaseName, OC::Owner, OC::Name) {}

HRESULT ObjectClassesTableCache::EnumByDataset(LONG datasetId, IEnumSystemTableRow** rows) {
  return EnumRowsWhere(Position(kClassDatasetId), datasetId, rows);
}

// Reads the values that both finders share, so that a lookup by name and one by ID hand out a
// class alike. The ID and name are left to the callers, since each finder already has one of them
// as its input.
void ObjectClassesTableCache::ReadClassValues(IRowValues* row, BSTR* aliasName, BSTR* modelName, VARIANT* clsid,
                                              VARIANT* extClsid, VARIANT* extProps, BSTR* subtypeField,
                                              LONG* datasetId) const {
  ReadTextOrNull(row, Position(kAliasName), aliasName);
  ReadTextOrNull(row, Position(kModelName), modelName);
  ReadAsStored(row, Position(kClsid), clsid);
  ReadAsStored(row, Position(kExtClsid), extClsid);
  ReadAsStored(row, Position(kExtProps), extProps);
  ReadTextOrNull(row, Position(kSubtypeField), subtypeField);
  ReadIdOrNone(row, Position(kClassDatasetId), datasetId);
}

HRESULT ObjectClassesTableCache::FindByName(BSTR name, LONG* id, BSTR* aliasName, BSTR* modelName, VARIANT* clsid,
                                            VARIANT* extClsid, VARIANT* extProps, BSTR* subtypeField,
                                            LONG* datasetId) {
  IRowValues* row = nullptr;
  // On anything but S_OK no output has been touched; the row is used only after S_OK.
  const HRESULT hr = RowOfName(name, &row);
  if (hr != S_OK) return hr;
  ReadInteger(row, IdPosition(), id);
  ReadClassValues(row, aliasName, modelName, clsid, extClsid, extProps, subtypeField, datasetId);
  return S_OK;
}

HRESULT ObjectClassesTableCache::FindByID(LONG id, BSTR* name, BSTR* aliasName, BSTR* modelName, VARIANT* clsid,
                                          VARIANT* extClsid, VARIANT* extProps, BSTR* subtypeField, LONG* datasetId) {
  // As in the feature dataset cache, a miss is E_FAIL with the outputs untouched, and the name
  // comes from the entry's key.
  const auto* entry = EntryOfConvertedID(id);
  if (!entry) return E_FAIL;
  if (name) HandOutText(entry->key, name);
  ReadClassValues(entry->value, aliasName, modelName, clsid, extClsid, extProps, subtypeField, datasetId);
  return S_OK;
}

// FeatureClassesTableCache

FeatureClassesTableCache::FeatureClassesTableCache() : ComObjectOn(FC::kTable, kFeatureClassColumns) {}

// Keys the ID hash by ObjectClassID, the ID of the object class a row belongs to. FindByClassID
// finds its row only through this hash.
HRESULT FeatureClassesTableCache::OnRowsLoaded() {
  BuildIDHash(Position(kObjectClassId));
  return S_OK;
}

HRESULT FeatureClassesTableCache::EnumByNetwork(LONG networkId, IEnumSystemTableRow** rows) {
  return EnumRowsWhere(Position(kGeomNetworkId), networkId, rows);
}

// S_FALSE, with no output written, when the class has no row here, as for an ID that belongs to a
// plain table.
HRESULT FeatureClassesTableCache::FindByClassID(LONG classId, LONG* featureType, LONG* geometryType,
                                                BSTR* shapeField, LONG* geomNetworkId, LONG* graphId) {
  IRowValues* row = RowOfID(classId);
  if (!row) return S_FALSE;
  ReadInteger(row, Position(kFeatureType), featureType);
  ReadInteger(row, Position(kGeometryType), geometryType);
  ReadTextOrNull(row, Position(kShapeField), shapeField);
  ReadIdOrNone(row, Position(kGeomNetworkId), geomNetworkId);
  ReadIdOrNone(row, Position(kGraphId), graphId);
  return S_OK;
}

// FieldInfoTableCache

FieldInfoTableCache::FieldInfoTableCache() : ComObjectOn(FI::kTable, kFieldInfoColumns) {}

// Filters on the class ID instead of using a hash, since a class has a row for each of its
// recorded fields.
HRESULT FieldInfoTableCache::EnumByClass(LONG classId, IEnumSystemTableRow** rows) {
  return EnumRowsWhere(Position(0), classId, rows);
}

// RelClassesTableCache

RelClassesTableCache::RelClassesTableCache()
    : QualifiedNameCache(RC::kTable, kRelClassColumns, RC::ID, RC::DatabaseName, RC::Owner, RC::Name) {}

// Lists the relationship classes that have `classId` at either end. One whose ends are both that
// class is listed once, as each entry is tested once: for class 7, ends 7 and 7 give one record, 7
// and 9 one, 8 and 9 none. With no match the caller still gets an enumerator, made over an empty
// array.
HRESULT RelClassesTableCache::EnumByClass(LONG classId, IEnumRelClassReference** references) {
  if (!references) return E_POINTER;
  *references = nullptr;
  // Holds the references made in the loop until ReleaseAll below, which runs after success and
  // failure alike; the enumerator therefore has to hold its own.
  BaseArray<IRelClassReference*> records;
  HRESULT hr = S_OK;
  // Building a name or growing the array can throw; both exceptions are turned into E_OUTOFMEMORY
  // here so that none leaves through the COM method.
  try {
    for (const auto& entry : NameHash()) {
      const LONG origin = IntegerAt(entry.value, Position(kOriginClassId));
      const LONG destination = IntegerAt(entry.value, Position(kDestClassId));
      if (origin != classId && destination != classId) continue;
      IRelClassReference* record = nullptr;
      hr = RelClassReference::Create(BString(entry.key), origin, destination, &record);
      // Ends the walk with the failure kept in `hr`, so no enumerator is made from a partial list
      // and `*references` stays null.
      if (FAILED(hr)) break;
      records.Insert(record);
    }
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  } catch (char*) {  // the record array found its storage exhausted
    hr = E_OUTOFMEMORY;
  }
  if (SUCCEEDED(hr)) hr = RelClassRowEnumerator::Create(nullptr, records, true, references);
  ReleaseAll(records);
  return hr;
}

// Hands out the whole record of one relationship class. Outputs are written only after RowOfName
// answers S_OK; any other answer is passed back with them untouched.
HRESULT RelClassesTableCache::FindByName(BSTR name, LONG* id, LONG* originClassId, LONG* destClassId,
                                         BSTR* forwardLabel, BSTR* backwardLabel, LONG* cardinality,
                                         LONG* notification, VARIANT_BOOL* isComposite, VARIANT_BOOL* isAttributed,
                                         BSTR* originPrimaryKey, BSTR* destPrimaryKey, BSTR* originForeignKey,
                                         BSTR* destForeignKey, LONG* datasetId) {
  IRowValues* row = nullptr;
  const HRESULT hr = RowOfName(name, &row);
  if (hr != S_OK) return hr;
  ReadInteger(row, IdPosition(), id);
  ReadInteger(row, Position(kOriginClassId), originClassId);
  ReadInteger(row, Position(kDestClassId), destClassId);
  ReadTextOrNull(row, Position(kForwardLabel), forwardLabel);
  ReadTextOrNull(row, Position(kBackwardLabel), backwardLabel);
  ReadInteger(row, Position(kCardinality), cardinality);
  ReadInteger(row, Position(kNotification), notification);
  ReadFlagNonZero(row, Position(kIsComposite), isComposite);
  ReadFlagNonZero(row, Position(kIsAttributed), isAttributed);
  // The four key names go through ReadTextIfText, unlike the labels above, which use
  // ReadTextOrNull; keep each column with its own reader.
  ReadTextIfText(row, Position(kOriginPrimaryKey), originPrimaryKey);
  ReadTextIfText(row, Position(kDestPrimaryKey), destPrimaryKey);
  ReadTextIfText(row, Position(kOriginForeignKey), originForeignKey);
  ReadTextIfText(row, Position(kDestForeignKey), destForeignKey);
  ReadIdOrNone(row, Position(kRelDatasetId), datasetId);
  return S_OK;
}

// ValidRulesTableCache

ValidRulesTableCache::ValidRulesTableCache() : ComObjectOn(VR::kTable, kValidRuleColumns) {}

HRESULT ValidRulesTableCache::EnumByClass(LONG classId, IEnumSystemTableRow** rows) {
  return EnumRowsWhere(Position(kValidRuleClassId), classId, rows);
}

// RelRulesTableCache

RelRulesTableCache::RelRulesTableCache() : ComObjectOn(RR::kTable, kRelRuleColumns) {}

// Keys the ID hash by RuleID, column 0, for FindByRuleID. This cache has no listing of its own:
// its rows are reached by rule ID.
HRESULT RelRulesTableCache::OnRowsLoaded() {
  BuildIDHash(Position(0));
  return S_OK;
}

HRESULT RelRulesTableCache::FindByRuleID(LONG ruleId, LONG* originSubtype, LONG* originMinCard, LONG* originMaxCard,
                                         LONG* destSubtype, LONG* destMinCard, LONG* destMaxCard) {
  IRowValues* row = RowOfID(ruleId);
  if (!row) return S_FALSE;
  // Must list the outputs in the order of kRelRuleColumns after RuleID. The loop adds 1 to skip
  // that key: i = 0 reads column 1, OriginSubtype, and i = 5 reads column 6, DestMaxCard.
  LONG* const outs[] = {originSubtype, originMinCard, originMaxCard, destSubtype, destMinCard, destMaxCard};
  for (size_t i = 0; i < std::size(outs); ++i) ReadInteger(row, Position(i + 1), outs[i]);
  return S_OK;
}

// TopologiesTableCache

TopologiesTableCache::TopologiesTableCache()
    : QualifiedNameCache(TP::kTable, kTopologyColumns, TP::ID, TP::DatabaseName, TP::Owner, TP::Name) {}

// Builds two hashes: FindByID goes through the ID hash, FindByName through the names. As an
// override it has to call BuildNameHash itself, and that call's answer decides whether the load
// succeeded.
HRESULT TopologiesTableCache::OnRowsLoaded() {
  BuildIDHash(IdPosition());
  return BuildNameHash();
}

HRESULT TopologiesTableCache::EnumByDataset(LONG datasetId, IEnumSystemTableRow** rows) {
  return EnumRowsWhere(Position(kTopologyDatasetId), datasetId, rows);
}

void TopologiesTableCache::ReadTopologyValues(IRowValues* row, LONG* datasetId, IPolygonShape** trustedArea) const {
  ReadIdOrNone(row, Position(kTopologyDatasetId), datasetId);
  // Without a wanted area the stored properties are neither fetched nor parsed, so a caller after
  // the dataset ID alone passes null and saves that work.
  if (!trustedArea) return;
  Variant properties;
  ReadAsStored(row, Position(kProperties), &properties);
  // Stored settings that cannot be read give no trusted area: *trustedArea is null on failure.
  ReadTopologyProperties(&properties, trustedArea, nullptr, nullptr, nullptr, nullptr);
}

// Unlike the other caches' finders, the topology finders preset their outputs, here -1 and null,
// so these hold defined values after a miss. `name` is not preset, and a miss is S_FALSE.
HRESULT TopologiesTableCache::FindByID(LONG id, BSTR* name, LONG* datasetId, IPolygonShape** trustedArea) {
  if (datasetId) *datasetId = -1;
  if (trustedArea) *trustedArea = nullptr;
  IRowValues* row = RowOfID(id);
  if (!row) return S_FALSE;
  if (name) {
    // The name is fetched before the other values, so when it fails the dataset ID is still -1 and
    // the area still null, with no shape for the caller to release.
    const HRESULT hr = GetNameByID(id, name);
    if (FAILED(hr)) return hr;
  }
  ReadTopologyValues(row, datasetId, trustedArea);
  return S_OK;
}

HRESULT TopologiesTableCache::FindByName(BSTR name, LONG* id, LONG* datasetId, IPolygonShape** trustedArea) {
  if (id) *id = -1;
  if (datasetId) *datasetId = -1;
  if (trustedArea) *trustedArea = nullptr;
  // The given name is first resolved to its stored spelling, and the row is then looked up under
  // that spelling. An answer other than S_OK from the first step is returned with the outputs at
  // their presets.
  BString stored;
  const HRESULT hr = ResolveStoredName(name, &stored);
  if (hr != S_OK) return hr;
  IRowValues* row = RowOfStoredName(stored);
  // A name can resolve and still have no row in this cache; that counts as not found, not as a
  // failure.
  if (!row) return S_FALSE;
  ReadInteger(row, IdPosition(), id);
  ReadTopologyValues(row, datasetId, trustedArea);
  return S_OK;
}

// TopoClassesTableCache

TopoClassesTableCache::TopoClassesTableCache() : ComObjectOn(TC::kTable, kTopoClassColumns) {}

// Keys the ID hash by ClassID, not by topology: FindByClassID answers one row for a class, while
// the classes of a topology are listed by filtering.
HRESULT TopoClassesTableCache::OnRowsLoaded() {
  BuildIDHash(Position(kTopoClassId));
  return S_OK;
}

HRESULT TopoClassesTableCache::EnumByTopology(LONG topologyId, IEnumSystemTableRow** rows) {
  return EnumRowsWhere(Position(kTopologyId), topologyId, rows);
}

HRESULT TopoClassesTableCache::FindByClassID(LONG classId, LONG* topologyId, double* weight, LONG* xyRank,
                                             LONG* zRank) {
  IRowValues* row = RowOfID(classId);
  if (!row) return S_FALSE;
  ReadInteger(row, Position(kTopologyId), topologyId);
  // The weight is the one floating-point column read in these caches; the ranks beside it are
  // integers.
  ReadDouble(row, Position(kWeight), weight);
  ReadInteger(row, Position(kXYRank), xyRank);
  ReadInteger(row, Position(kZRank), zRank);
  return S_OK;
}

// TopoRulesTableCache

TopoRulesTableCache::TopoRulesTableCache() : ComObjectOn(TR::kTable, kTopoRuleColumns) {}

// Keys the ID hash by RuleID; without it FindByRuleID would find no rule.
HRESULT TopoRulesTableCache::OnRowsLoaded() {
  BuildIDHash(Position(kTopoRuleId));
  return S_OK;
}

// The parameters do not follow the column order, the rule type coming first, so each value is read
// by its enumerator and not in a loop as for relationship rules. S_FALSE for an unknown rule, the
// outputs untouched.
HRESULT TopoRulesTableCache::FindByRuleID(LONG ruleId, LONG* topologyRuleType, LONG* originClassId,
                                          LONG* originSubtype, VARIANT_BOOL* allOriginSubtypes, LONG* destClassId,
                                          LONG* destSubtype, VARIANT_BOOL* allDestSubtypes, BSTR* name,
                                          BSTR* ruleGuid) {
  IRowValues* row = RowOfID(ruleId);
  if (!row) return S_FALSE;
  ReadInteger(row, Position(kTopologyRuleType), topologyRuleType);
  ReadInteger(row, Position(kRuleOriginClassId), originClassId);
  ReadInteger(row, Position(kOriginSubtype), originSubtype);
  // The subtype flags use ReadFlagOne, where the relationship class flags use ReadFlagNonZero; the
  // two readers are kept apart by table.
  ReadFlagOne(row, Position(kAllOriginSubtypes), allOriginSubtypes);
  ReadInteger(row, Position(kRuleDestClassId), destClassId);
  ReadInteger(row, Position(kDestSubtype), destSubtype);
  ReadFlagOne(row, Position(kAllDestSubtypes), allDestSubtypes);
  ReadTextOrNull(row, Position(kRuleName), name);
  ReadTextOrNull(row, Position(kRuleGuid), ruleGuid);
  return S_OK;
}
