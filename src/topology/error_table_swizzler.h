// ErrorTableSwizzler: rewrites the source IDs that a copied row of a topology error table carries
// (its origin and destination class IDs, rule ID and origin and destination object IDs) into the
// target's, through the ID maps a copying tool supplies. The tool creates it by class ID
// (CLSID_ErrorTableSwizzler), sets a transfer context or a class-ID and a rule-ID map, adds one
// object-ID map per target class, hands it to the row copier (which binds it to the target error
// table) and the copier calls SwizzleRow on each row before it inserts it. It holds one reference
// to the context and to every map until it goes, and caches the class IDs the context translated.
// One thread at a time; not copyable.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "com/string_hash.h"
#include "interfaces/topology.h"
#include "wendle/data_transfer.h"
#include "wendle/transfer_context.h"

class ErrorTableSwizzler final : public ComObject<ITableSwizzler, IErrorTableSwizzlerSetup> {
 public:
  explicit ErrorTableSwizzler(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // IErrorTableSwizzlerSetup.
  // SetTransferContext: holds the object's ITransferContext (none when the object is null or lacks
  // it) in place of the one before, drops the rule-ID map and, with a context, takes the context's
  // rule-ID map (none when it hands out none). S_OK.
  // SetClassIdMap, SetRuleIdMap: hold `map` (may be null) in place of the one before. S_OK.
  // AddObjectIdMap: holds `map` as the object-ID map of target class `targetClassId`, in place of
  // one held for it; S_OK; S_FALSE (nothing held) for a null map; E_OUTOFMEMORY.
  HRESULT SetTransferContext(IUnknown* context) override;
  HRESULT SetClassIdMap(IIdMap* map) override;
  HRESULT SetRuleIdMap(IIdMap* map) override;
  HRESULT AddObjectIdMap(LONG targetClassId, IIdMap* map) override;

  // ITableSwizzler.
  // BindTable: the positions of "OriginClassID", "DestClassID", "TopoRuleID", "OriginID" and
  // "DestID" in `table`'s field list (-1 for a column it lacks). S_OK; E_POINTER for a null table;
  // the failure of the field list or of the first look-up.
  // SwizzleRow: rewrites the row in place (through its ITopologyRowWriter when it answers it):
  //  - with a context, a non-zero origin class ID and a non-NULL, non-zero destination class ID
  //    become the context's target IDs (cached by source ID); E_FAIL when the context has no
  //    target for one;
  //  - without one, the origin class ID (0 included) and a non-NULL, non-zero destination class ID
  //    go through the class-ID map; E_FAIL for an ID it does not map (or without a map);
  //  - the rule ID becomes the rule-ID map's target when the map knows it, else stays;
  //  - with object-ID maps, the origin and destination object IDs become the targets of the maps of
  //    the new origin and destination class IDs when those maps know them, else stay; a NULL
  //    destination class looks up no map. Without object-ID maps the object IDs are not read.
  // S_OK; E_POINTER for a null row; the failure of a read, a conversion, a write or the context.
  // The row may be partly rewritten on failure; it is not stored.
  HRESULT BindTable(IRowTable* table) override;
  HRESULT SwizzleRow(IRowValues* row) override;

 private:
  ~ErrorTableSwizzler() override = default;

  // How SwizzleRow writes a value: through the row's writer when it has one.
  struct RowAccess;
  HRESULT SwizzleClassIds(RowAccess& row, const VARIANT& origin, const VARIANT& destination);
  HRESULT SwizzleObjectIds(RowAccess& row);
  // The target of the source class ID through the context (cached), or through the class-ID map.
  HRESULT TranslateThroughContext(LONG sourceId, LONG* targetId);
  HRESULT TranslateThroughMap(LONG sourceId, LONG* targetId);

  LONG originClassIndex_ = -1;
  LONG destinationClassIndex_ = -1;
  LONG ruleIndex_ = -1;
  LONG originOidIndex_ = -1;
  LONG destinationOidIndex_ = -1;
  IntHash<LONG> classIdCache_{17};
  InterfacePtr<ITransferContext> transferContext_;
  InterfacePtr<IIdMap> classIdMap_;
  InterfacePtr<IIdMap> ruleIdMap_;
  IntHash<InterfacePtr<IIdMap>> objectIdMaps_{17};
};
