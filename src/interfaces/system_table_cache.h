// The row caches of a workspace's system tables (ten kinds, handed out by ISystemTableAccess in
// system_table_access.h): ISystemTableCache, answered by every cache, with the enumerators and the
// relationship-class records they hand out, and the ten caches' own interfaces. A cache holds the
// values of its table's rows as one search read them (read-only rows) and answers its look-ups
// without SQL; the workspace's own row cache classes implement them (src/workspace). Every out-parameter of
// a look-up may be null (not wanted; that column is then not read). Texts handed out are new BSTRs
// the caller frees. One thread. Declarations only.
#pragma once

#include "ole/unknown.h"
#include "ole/variant.h"

struct IRowValues;     // interfaces/rows.h
struct IPolygonShape;  // geometry/parts.h

// The cached rows of one kind's table, as a snapshot enumerator.
KES_INTERFACE(IEnumSystemTableRow, "f41bf0d5-4307-4cc7-89f4-33e05f8447e3");
struct IEnumSystemTableRow : IUnknown {
  // The position of column `name` in the enumerated rows (the table's field list; -1 when absent).
  virtual HRESULT FindField(BSTR name, LONG* position) = 0;
  // S_OK with the next row and a new reference; S_FALSE at the end, *row left as it was; E_POINTER.
  virtual HRESULT Next(IRowValues** row) = 0;
  virtual HRESULT Reset() = 0;
};

// One relationship class of a cache: its stored qualified name and its two class IDs. S_OK;
// E_POINTER for a null out-pointer.
KES_INTERFACE(IRelClassReference, "1bf5b5af-5fe7-4988-b74e-733ae3b831f3");
struct IRelClassReference : IUnknown {
  virtual HRESULT GetName(BSTR* name) = 0;
  virtual HRESULT GetOriginClassID(LONG* id) = 0;
  virtual HRESULT GetDestClassID(LONG* id) = 0;
};

// A snapshot of relationship-class records. Next: *reference null first; S_OK with a new
// reference, S_FALSE at the end; E_POINTER.
KES_INTERFACE(IEnumRelClassReference, "626ae174-787f-434c-902c-34f9a20a647b");
struct IEnumRelClassReference : IUnknown {
  virtual HRESULT Next(IRelClassReference** reference) = 0;
  virtual HRESULT Reset() = 0;
};

// What every cache answers.
KES_INTERFACE(ISystemTableCache, "516ea056-e102-4512-86a8-1b2bdf19cb35");
struct ISystemTableCache : IUnknown {
  // Reads the whole table again and rebuilds every hash: the reload's answer.
  virtual HRESULT Refresh() = 0;
  // An enumerator over every cached row, in cursor order. S_OK; E_POINTER; the field list's failure.
  virtual HRESULT EnumRows(IEnumSystemTableRow** rows) = 0;
};

// Kind 0, GDB_FeatureDataset. ResolveStoredName: the stored qualified name of `name` (ignoring
// case), S_OK, S_FALSE when unknown, E_FAIL before a load. GetNameByID: the same by ID. FindByName,
// FindByID: E_FAIL when unknown.
KES_INTERFACE(IFeatureDatasetTableCache, "0715d5f5-642b-4362-88d4-efea6cf7a859");
struct IFeatureDatasetTableCache : IUnknown {
  virtual HRESULT ResolveStoredName(BSTR name, BSTR* stored) = 0;
  virtual HRESULT GetNameByID(LONG id, BSTR* name) = 0;
  virtual HRESULT FindByName(BSTR name, LONG* id, LONG* srid) = 0;
  virtual HRESULT FindByID(LONG id, BSTR* name, LONG* srid) = 0;
};

// Kind 1, GDB_ObjectClasses. The look-ups by name and ID as kind 0's; EnumByDataset: the rows whose
// DatasetID is `datasetId` (never those of a NULL DatasetID).
KES_INTERFACE(IObjectClassesTableCache, "289dc8f3-a9d1-42ab-9b48-17e40959d0ae");
struct IObjectClassesTableCache : IUnknown {
  virtual HRESULT ResolveStoredName(BSTR name, BSTR* stored) = 0;
  virtual HRESULT GetNameByID(LONG id, BSTR* name) = 0;
  virtual HRESULT EnumByDataset(LONG datasetId, IEnumSystemTableRow** rows) = 0;
  virtual HRESULT FindByName(BSTR name, LONG* id, BSTR* aliasName, BSTR* modelName, VARIANT* clsid, VARIANT* extClsid,
                             VARIANT* extProps, BSTR* subtypeField, LONG* datasetId) = 0;
  virtual HRESULT FindByID(LONG id, BSTR* name, BSTR* aliasName, BSTR* modelName, VARIANT* clsid, VARIANT* extClsid,
                           VARIANT* extProps, BSTR* subtypeField, LONG* datasetId) = 0;
};

// Kind 2, GDB_FeatureClasses. FindByClassID: S_FALSE (nothing written) for a class not cached.
KES_INTERFACE(IFeatureClassesTableCache, "9bc80610-d516-4e10-94b6-7f0ee031a4a9");
struct IFeatureClassesTableCache : IUnknown {
  virtual HRESULT EnumByNetwork(LONG networkId, IEnumSystemTableRow** rows) = 0;
  virtual HRESULT FindByClassID(LONG classId, LONG* featureType, LONG* geometryType, BSTR* shapeField,
                                LONG* geomNetworkId, LONG* graphId) = 0;
};

// Kind 3, GDB_FieldInfo.
KES_INTERFACE(IFieldInfoTableCache, "e72196e1-4bd5-45b1-932e-b81ca91e2b08");
struct IFieldInfoTableCache : IUnknown {
  virtual HRESULT EnumByClass(LONG classId, IEnumSystemTableRow** rows) = 0;
};

// Kind 4, GDB_RelClasses. EnumByClass: one record per relationship class whose origin or
// destination is `classId`. FindByName: E_FAIL when unknown.
KES_INTERFACE(IRelClassesTableCache, "2de19403-adb4-4414-bb87-1472b63ea25f");
struct IRelClassesTableCache : IUnknown {
  virtual HRESULT ResolveStoredName(BSTR name, BSTR* stored) = 0;
  virtual HRESULT GetNameByID(LONG id, BSTR* name) = 0;
  virtual HRESULT EnumByClass(LONG classId, IEnumRelClassReference** references) = 0;
  virtual HRESULT FindByName(BSTR name, LONG* id, LONG* originClassId, LONG* destClassId, BSTR* forwardLabel,
                             BSTR* backwardLabel, LONG* cardinality, LONG* notification, VARIANT_BOOL* isComposite,
                             VARIANT_BOOL* isAttributed, BSTR* originPrimaryKey, BSTR* destPrimaryKey,
                             BSTR* originForeignKey, BSTR* destForeignKey, LONG* datasetId) = 0;
};

// Kind 5, GDB_ValidRules.
KES_INTERFACE(IValidRulesTableCache, "ad4ac037-b0a3-49b3-9334-1d882d32ec0f");
struct IValidRulesTableCache : IUnknown {
  virtual HRESULT EnumByClass(LONG classId, IEnumSystemTableRow** rows) = 0;
};

// Kind 6, GDB_RelRules. FindByRuleID: S_FALSE (nothing written) for a rule not cached.
KES_INTERFACE(IRelRulesTableCache, "f0473edf-f498-4d65-9a36-cdbb7ab6650a");
struct IRelRulesTableCache : IUnknown {
  virtual HRESULT FindByRuleID(LONG ruleId, LONG* originSubtype, LONG* originMinCard, LONG* originMaxCard,
                               LONG* destSubtype, LONG* destMinCard, LONG* destMaxCard) = 0;
};

// Kind 7, GDB_Topologies. FindByID and FindByName: S_FALSE when unknown; the trusted area is the
// polygon of the row's stored properties (null when none).
KES_INTERFACE(ITopologiesTableCache, "4b3a3d42-c0cf-49bc-9400-67009e4ad89e");
struct ITopologiesTableCache : IUnknown {
  virtual HRESULT ResolveStoredName(BSTR name, BSTR* stored) = 0;
  virtual HRESULT GetNameByID(LONG id, BSTR* name) = 0;
  virtual HRESULT EnumByDataset(LONG datasetId, IEnumSystemTableRow** rows) = 0;
  virtual HRESULT FindByID(LONG id, BSTR* name, LONG* datasetId, IPolygonShape** trustedArea) = 0;
  virtual HRESULT FindByName(BSTR name, LONG* id, LONG* datasetId, IPolygonShape** trustedArea) = 0;
};

// Kind 8, GDB_TopoClasses. FindByClassID: S_FALSE (nothing written) for a class not cached.
KES_INTERFACE(ITopoClassesTableCache, "f43f9083-b2f8-41a3-8426-9ec58389d174");
struct ITopoClassesTableCache : IUnknown {
  virtual HRESULT EnumByTopology(LONG topologyId, IEnumSystemTableRow** rows) = 0;
  virtual HRESULT FindByClassID(LONG classId, LONG* topologyId, double* weight, LONG* xyRank, LONG* zRank) = 0;
};

// Kind 9, GDB_TopoRules. FindByRuleID: S_FALSE (nothing written) for a rule not cached.
KES_INTERFACE(ITopoRulesTableCache, "91286e3e-329c-4bee-9889-0c0d5a80fc57");
struct ITopoRulesTableCache : IUnknown {
  virtual HRESULT FindByRuleID(LONG ruleId, LONG* topologyRuleType, LONG* originClassId, LONG* originSubtype,
                               VARIANT_BOOL* allOriginSubtypes, LONG* destClassId, LONG* destSubtype,
                               VARIANT_BOOL* allDestSubtypes, BSTR* name, BSTR* ruleGuid) = 0;
};
