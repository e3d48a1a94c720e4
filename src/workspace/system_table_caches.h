// The ten system-table row caches, one per kind, on the framework of system_table_row_array.h:
//
//   kind  cache                      table               own interface               hashes
//   0     FeatureDatasetTableCache   GDB_FeatureDataset  IFeatureDatasetTableCache   name
//   1     ObjectClassesTableCache    GDB_ObjectClasses   IObjectClassesTableCache    name
//   2     FeatureClassesTableCache   GDB_FeatureClasses  IFeatureClassesTableCache   ID on ObjectClassID
//   3     FieldInfoTableCache        GDB_FieldInfo       IFieldInfoTableCache        none
//   4     RelClassesTableCache       GDB_RelClasses      IRelClassesTableCache       name
//   5     ValidRulesTableCache       GDB_ValidRules      IValidRulesTableCache       none
//   6     RelRulesTableCache         GDB_RelRules        IRelRulesTableCache         ID on RuleID
//   7     TopologiesTableCache       GDB_Topologies      ITopologiesTableCache       name, ID on ID
//   8     TopoClassesTableCache      GDB_TopoClasses     ITopoClassesTableCache      ID on ClassID
//   9     TopoRulesTableCache        GDB_TopoRules       ITopoRulesTableCache        ID on RuleID
//
// The workspace base makes them by kind (NewSystemTableCache), loads them and holds their own
// interface; each answers IUnknown, ISystemTableCache and its own interface. How each look-up reads
// a column is the framework's reader of that name (ReadInteger, ReadIdOrNone, ...). Every look-up
// answers from the rows the last load read; no look-up reaches the database. One thread.
#pragma once

#include "interfaces/system_table_cache.h"
#include "workspace/system_table_row_array.h"

// The number of cache kinds: 0 to 9.
inline constexpr LONG kSystemTableCacheKinds = 10;

// A new, unloaded cache of `kind` with one reference (the caller's, held through its inner
// unknown), or null for a kind outside 0 to 9 or when memory runs out.
SystemTableRowArray* NewSystemTableCache(LONG kind) noexcept;
// The own interface of the caches of `kind` (0 to 9).
const IID& SystemTableCacheInterface(LONG kind) noexcept;

class FeatureDatasetTableCache final : public QualifiedNameCache<IFeatureDatasetTableCache> {
 public:
  FeatureDatasetTableCache();
  // FindByName: the row keyed by the stored name (ResolveStoredName; S_FALSE answers E_FAIL): ID as
  // ReadInteger, SRID as ReadIdOrNone. FindByID: the first row in the name-hash walk whose ID,
  // converted to a 32-bit integer when not VT_I4, is `id` (E_FAIL when none): its key and SRID.
  HRESULT FindByName(BSTR name, LONG* id, LONG* srid) override;
  HRESULT FindByID(LONG id, BSTR* name, LONG* srid) override;
};

class ObjectClassesTableCache final : public QualifiedNameCache<IObjectClassesTableCache> {
 public:
  ObjectClassesTableCache();
  // EnumByDataset: the rows whose DatasetID is VT_I4 `datasetId`. FindByName and FindByID as kind
  // 0's; AliasName, ModelName, SubtypeField ReadTextOrNull; CLSID, EXTCLSID, EXTPROPS ReadAsStored;
  // DatasetID ReadIdOrNone.
  HRESULT EnumByDataset(LONG datasetId, IEnumSystemTableRow** rows) override;
  HRESULT FindByName(BSTR name, LONG* id, BSTR* aliasName, BSTR* modelName, VARIANT* clsid, VARIANT* extClsid,
                     VARIANT* extProps, BSTR* subtypeField, LONG* datasetId) override;
  HRESULT FindByID(LONG id, BSTR* name, BSTR* aliasName, BSTR* modelName, VARIANT* clsid, VARIANT* extClsid,
                   VARIANT* extProps, BSTR* subtypeField, LONG* datasetId) override;

 private:
  void ReadClassValues(IRowValues* row, BSTR* aliasName, BSTR* modelName, VARIANT* clsid, VARIANT* extClsid,
                       VARIANT* extProps, BSTR* subtypeField, LONG* datasetId) const;
};

class FeatureClassesTableCache final : public ComObjectOn<SystemTableRowArray, IFeatureClassesTableCache> {
 public:
  FeatureClassesTableCache();
  // EnumByNetwork: the rows whose GeomNetworkID is VT_I4 `networkId`. FindByClassID: S_FALSE with
  // nothing written for a class not cached; FeatureType, GeometryType ReadInteger; ShapeField
  // ReadTextOrNull; GeomNetworkID, GraphID ReadIdOrNone.
  HRESULT EnumByNetwork(LONG networkId, IEnumSystemTableRow** rows) override;
  HRESULT FindByClassID(LONG classId, LONG* featureType, LONG* geometryType, BSTR* shapeField, LONG* geomNetworkId,
                        LONG* graphId) override;

 protected:
  HRESULT OnRowsLoaded() override;
};

class FieldInfoTableCache final : public ComObjectOn<SystemTableRowArray, IFieldInfoTableCache> {
 public:
  FieldInfoTableCache();
  // The rows whose ClassID is VT_I4 `classId`.
  HRESULT EnumByClass(LONG classId, IEnumSystemTableRow** rows) override;
};

class RelClassesTableCache final : public QualifiedNameCache<IRelClassesTableCache> {
 public:
  RelClassesTableCache();
  // EnumByClass: a record per name-hash entry whose OriginClassID or DestClassID (ReadInteger) is
  // `classId`, in the walk's order; E_POINTER; *references null first. FindByName as kind 0's; IDs,
  // Cardinality, Notification ReadInteger; the labels ReadTextOrNull; IsComposite, IsAttributed
  // ReadFlagNonZero; the four key columns ReadTextIfText; DatasetID ReadIdOrNone.
  HRESULT EnumByClass(LONG classId, IEnumRelClassReference** references) override;
  HRESULT FindByName(BSTR name, LONG* id, LONG* originClassId, LONG* destClassId, BSTR* forwardLabel,
                     BSTR* backwardLabel, LONG* cardinality, LONG* notification, VARIANT_BOOL* isComposite,
                     VARIANT_BOOL* isAttributed, BSTR* originPrimaryKey, BSTR* destPrimaryKey, BSTR* originForeignKey,
                     BSTR* destForeignKey, LONG* datasetId) override;
};

class ValidRulesTableCache final : public ComObjectOn<SystemTableRowArray, IValidRulesTableCache> {
 public:
  ValidRulesTableCache();
  // The rows whose ClassID is VT_I4 `classId`.
  HRESULT EnumByClass(LONG classId, IEnumSystemTableRow** rows) override;
};

class RelRulesTableCache final : public ComObjectOn<SystemTableRowArray, IRelRulesTableCache> {
 public:
  RelRulesTableCache();
  // S_FALSE with nothing written for a rule not cached; every value ReadInteger.
  HRESULT FindByRuleID(LONG ruleId, LONG* originSubtype, LONG* originMinCard, LONG* originMaxCard, LONG* destSubtype,
                       LONG* destMinCard, LONG* destMaxCard) override;

 protected:
  HRESULT OnRowsLoaded() override;
};

class TopologiesTableCache final : public QualifiedNameCache<ITopologiesTableCache> {
 public:
  TopologiesTableCache();
  // EnumByDataset: the rows whose DatasetID is VT_I4 `datasetId`. FindByID: DatasetID -1 and the
  // area null first (where wanted); S_FALSE when the ID hash has no row; the name through
  // GetNameByID (null when it has none). FindByName: ID and DatasetID -1, the area null first;
  // ResolveStoredName's S_FALSE or failure answered as it is. DatasetID ReadIdOrNone; the trusted
  // area is what the dictionary's ReadTopologyProperties reads from the Properties blob: the polygon
  // of its "Trusted area", null when there is none or the blob's settings cannot be read.
  HRESULT EnumByDataset(LONG datasetId, IEnumSystemTableRow** rows) override;
  HRESULT FindByID(LONG id, BSTR* name, LONG* datasetId, IPolygonShape** trustedArea) override;
  HRESULT FindByName(BSTR name, LONG* id, LONG* datasetId, IPolygonShape** trustedArea) override;

 protected:
  HRESULT OnRowsLoaded() override;

 private:
  void ReadTopologyValues(IRowValues* row, LONG* datasetId, IPolygonShape** trustedArea) const;
};

class TopoClassesTableCache final : public ComObjectOn<SystemTableRowArray, ITopoClassesTableCache> {
 public:
  TopoClassesTableCache();
  // EnumByTopology: the rows whose TopologyID is VT_I4 `topologyId`. FindByClassID: S_FALSE with
  // nothing written for a class not cached; TopologyID, XYRank, ZRank ReadInteger, Weight ReadDouble.
  HRESULT EnumByTopology(LONG topologyId, IEnumSystemTableRow** rows) override;
  HRESULT FindByClassID(LONG classId, LONG* topologyId, double* weight, LONG* xyRank, LONG* zRank) override;

 protected:
  HRESULT OnRowsLoaded() override;
};

class TopoRulesTableCache final : public ComObjectOn<SystemTableRowArray, ITopoRulesTableCache> {
 public:
  TopoRulesTableCache();
  // S_FALSE with nothing written for a rule not cached; the flags ReadFlagOne, Name and RuleGUID
  // ReadTextOrNull, the rest ReadInteger.
  HRESULT FindByRuleID(LONG ruleId, LONG* topologyRuleType, LONG* originClassId, LONG* originSubtype,
                       VARIANT_BOOL* allOriginSubtypes, LONG* destClassId, LONG* destSubtype,
                       VARIANT_BOOL* allDestSubtypes, BSTR* name, BSTR* ruleGuid) override;

 protected:
  HRESULT OnRowsLoaded() override;
};
