/*
 * Translates the ID columns of one copied error row at a time, in place. The setup calls supply
 * the context and the maps, BindTable supplies the column positions, and SwizzleRow needs both, so
 * they come before the first row. SwizzleRow rewrites the class IDs first, then the rule ID, then
 * the object IDs; the object-ID maps are keyed by target class, so that last step depends on the
 * first. Class and rule IDs are converted from the values read at the start, while the object step
 * reads the row again.
 */
#include "topology/error_table_swizzler.h"

#include "com/class_ids.h"
#include "com/out_of_memory_guard.h"
#include "interfaces/fields.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/topology_features.h"
#include "ole/bstr.h"
#include "wendle/variant.h"

namespace error_table_swizzler_detail {
namespace {

// The dataset type of the classes the context maps: feature classes.
constexpr LONG kObjectClassType = 5;

// `value` as a 32-bit integer (the platform's conversion rules: empty is 0, NULL fails).
HRESULT ToLong(const VARIANT& value, LONG* result) {
  Variant converted;
  const HRESULT hr = VariantChangeType(&converted, &value, 0, VT_I4);
  if (SUCCEEDED(hr)) *result = converted.lVal;
  return hr;
}

}  // namespace
}  // namespace error_table_swizzler_detail

using namespace error_table_swizzler_detail;

// The row SwizzleRow rewrites: reads through IRowValues, writes through the topology row writer when
// the row answers it (the error features refuse the ordinary writes), else through PutValue.
struct ErrorTableSwizzler::RowAccess {
  // Borrowed for one SwizzleRow call, whose caller keeps the row alive; only the writer holds a
  // counted reference.
  IRowValues* row;
  InterfacePtr<ITopologyRowWriter> writer;

  HRESULT Read(LONG position, VARIANT* value) const { return row->GetValue(position, value); }
  HRESULT Write(LONG position, LONG id) const {
    Variant value(id);
    return writer ? writer->PutValue(position, value) : row->PutValue(position, value);
  }
};

// IErrorTableSwizzlerSetup

HRESULT ErrorTableSwizzler::SetTransferContext(IUnknown* context) {
  // Replaces the rule-ID map too, so a map given to SetRuleIdMap earlier is lost, while one given
  // afterwards takes the place of the context's.
  transferContext_ = InterfacePtr<ITransferContext>::ConstructQuery(context);
  ruleIdMap_ = nullptr;
  if (transferContext_) transferContext_->RuleIdMap(ruleIdMap_.Reset());
  return S_OK;
}

HRESULT ErrorTableSwizzler::SetClassIdMap(IIdMap* map) {
  classIdMap_ = InterfacePtr<IIdMap>(map);
  return S_OK;
}

HRESULT ErrorTableSwizzler::SetRuleIdMap(IIdMap* map) {
  ruleIdMap_ = InterfacePtr<IIdMap>(map);
  return S_OK;
}

HRESULT ErrorTableSwizzler::AddObjectIdMap(LONG targetClassId, IIdMap* map) {
  if (!map) return S_FALSE;
  return GuardOutOfMemory(IID_IErrorTableSwizzlerSetup, [&] {
    objectIdMaps_.Set(targetClassId, InterfacePtr<IIdMap>(map));
    return S_OK;
  });
}

// ITableSwizzler

HRESULT ErrorTableSwizzler::BindTable(IRowTable* table) {
  if (!table) return E_POINTER;
  InterfacePtr<IFieldList> fields;
  HRESULT hr = table->Fields(fields.Reset());
  if (FAILED(hr)) return hr;
  if (!fields) return E_FAIL;
  if (FAILED(hr = fields->FindField(BString(u"OriginClassID"), &originClassIndex_))) return hr;
  fields->FindField(BString(u"DestClassID"), &destinationClassIndex_);
  fields->FindField(BString(u"TopoRuleID"), &ruleIndex_);
  fields->FindField(BString(u"OriginID"), &originOidIndex_);
  fields->FindField(BString(u"DestID"), &destinationOidIndex_);
  return S_OK;
}

HRESULT ErrorTableSwizzler::SwizzleRow(IRowValues* values) {
  if (!values) return E_POINTER;
  return GuardOutOfMemory(IID_ITableSwizzler, [&] {
    Variant origin, destination, rule;
    HRESULT hr;
    // These reads come before the first write, so a failure among them leaves the row as it was.
    if (FAILED(hr = values->GetValue(originClassIndex_, &origin)) ||
        FAILED(hr = values->GetValue(destinationClassIndex_, &destination)) ||
        FAILED(hr = values->GetValue(ruleIndex_, &rule)))
      return hr;
    RowAccess row{values, InterfacePtr<ITopologyRowWriter>::ConstructQuery(values)};
    if (FAILED(hr = SwizzleClassIds(row, origin, destination))) return hr;
    // A rule the map does not know is no error: with a map of 3 to 12, rule 3 is written as 12 and
    // rule 4 stays 4. Without a map the value is not even converted, so a NULL rule fails only
    // when a map is held.
    if (ruleIdMap_) {
      LONG source = 0, target = 0;
      if (FAILED(hr = ToLong(rule, &source))) return hr;
      if (ruleIdMap_->Map(source, &target) == S_OK && FAILED(hr = row.Write(ruleIndex_, target))) return hr;
    }
    return objectIdMaps_.Count() == 0 ? S_OK : SwizzleObjectIds(row);
  });
}

HRESULT ErrorTableSwizzler::SwizzleClassIds(RowAccess& row, const VARIANT& origin, const VARIANT& destination) {
  const bool withContext = static_cast<bool>(transferContext_);
  LONG source = 0, target = 0;
  // With a context that turns 7 into 21, origin 7 and destination 0 become 21 and 0. Without a
  // context an origin of 0 is looked up in the class-ID map like any other ID.
  HRESULT hr = ToLong(origin, &source);
  if (FAILED(hr)) return hr;
  if (source != 0 || !withContext) {
    hr = withContext ? TranslateThroughContext(source, &target) : TranslateThroughMap(source, &target);
    if (FAILED(hr) || FAILED(hr = row.Write(originClassIndex_, target))) return hr;
  }
  // Tested before the conversion, which fails on NULL; the column stays NULL.
  if (destination.vt == VT_NULL) return S_OK;
  if (FAILED(hr = ToLong(destination, &source))) return hr;
  if (source == 0) return S_OK;
  hr = withContext ? TranslateThroughContext(source, &target) : TranslateThroughMap(source, &target);
  if (FAILED(hr)) return hr;
  return row.Write(destinationClassIndex_, target);
}

// Relies on SwizzleClassIds having run: the class columns read here already hold target IDs. If
// origin class 7 became 21 and the map held for 21 turns 100 into 345, OriginID 100 becomes 345.
HRESULT ErrorTableSwizzler::SwizzleObjectIds(RowAccess& row) {
  Variant originOid, destinationOid, origin, destination;
  HRESULT hr;
  if (FAILED(hr = row.Read(originOidIndex_, &originOid)) || FAILED(hr = row.Read(destinationOidIndex_, &destinationOid)) ||
      FAILED(hr = row.Read(originClassIndex_, &origin)) || FAILED(hr = row.Read(destinationClassIndex_, &destination)))
    return hr;
  // Each side: the map of its (new) class, then its object ID when that map knows it.
  const struct Side {
    const Variant& classId;
    const Variant& oid;
    LONG oidIndex;
  } sides[] = {{origin, originOid, originOidIndex_}, {destination, destinationOid, destinationOidIndex_}};
  for (const Side& side : sides) {
    if (side.classId.vt == VT_NULL) continue;  // a one-class rule's error: no destination class
    LONG classId = 0, source = 0, target = 0;
    if (FAILED(hr = ToLong(side.classId, &classId))) return hr;
    InterfacePtr<IIdMap>* map = objectIdMaps_.Find(classId);
    if (!map) continue;
    // Converted only once a map is found, so an object ID that is NULL does no harm when its class
    // has none.
    if (FAILED(hr = ToLong(side.oid, &source))) return hr;
    if ((*map)->Map(source, &target) == S_OK && FAILED(hr = row.Write(side.oidIndex, target))) return hr;
  }
  return S_OK;
}

HRESULT ErrorTableSwizzler::TranslateThroughContext(LONG sourceId, LONG* targetId) {
  if (const LONG* cached = classIdCache_.Find(sourceId)) {
    *targetId = *cached;
    return S_OK;
  }
  InterfacePtr<IUnknown> entry;
  HRESULT hr = transferContext_->FindByID(sourceId, kObjectClassType, entry.Reset());
  if (FAILED(hr)) return hr;
  auto transferred = InterfacePtr<ITransferredDataset>::ConstructQuery(entry);
  if (!transferred) return E_FAIL;
  if (FAILED(hr = transferred->TargetID(targetId))) return hr;
  // Stored only after the context has answered, so a source ID that failed is asked for again on
  // the next row.
  classIdCache_.Set(sourceId, *targetId);
  return S_OK;
}

HRESULT ErrorTableSwizzler::TranslateThroughMap(LONG sourceId, LONG* targetId) {
  // Unlike a rule or object ID, a class ID may not stay untranslated: any answer but S_OK, S_FALSE
  // included, becomes E_FAIL.
  if (!classIdMap_ || classIdMap_->Map(sourceId, targetId) != S_OK) return E_FAIL;
  return S_OK;
}

ComObjectBase* CreateErrorTableSwizzler(IUnknown* outer) { return CreateComObject<ErrorTableSwizzler>(outer); }
