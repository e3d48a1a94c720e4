// The fields of an object class added and dropped: the stored table's column and catalog row and
// the class's dictionary records (GDB_FieldInfo, GDB_DefaultValues, the field's validation rules)
// changed in one transaction, then the class's own copy of its fields brought in step (field list,
// cached field indexes, field information, caches) and the change told to its schema sinks.
#include "com/error_codes.h"
#include "com/out_of_memory_guard.h"
#include "interfaces/events.h"
#include "dictionary/default_values.h"
#include "dictionary/field_info_records.h"
#include "common/report_failure.h"
#include "common/stored_object_class.h"
#include "ole/hand_out.h"
#include "wendle/bstring.h"

HRESULT StoredObjectClass::AddField(IFieldDefinition* field) {
  if (!field) return E_POINTER;
  BeforeSchemaChange();
  return GuardOutOfMemory(IID_IRowTable, [&]() -> HRESULT {
    HRESULT hr = PrepareFieldChange();
    if (FAILED(hr)) return hr;
    hr = ChangeStoredFields([&](IWorkspace* workspace) -> HRESULT {
      // The stored table first: it refuses what no table can take before the dictionary is touched.
      HRESULT step = Storage()->AddField(field);
      // A plain field needs no GDB_FieldInfo row; a table the dictionary does not record keeps none.
      if (SUCCEEDED(step) && objectClassId != -1 &&
          FAILED(step = WriteFieldInfoRecord(workspace, this, objectClassId, nullptr, field, true)))
        return ReportFailure(step, IID_IRowTable, u"the field's information cannot be recorded");
      return step;
    });
    if (FAILED(hr)) return hr;
    const StoredField& added = StoredDefinition().fields.back();
    return AdoptStoredFields(BString(added.name.c_str()), true);
  });
}

HRESULT StoredObjectClass::DeleteField(IFieldDefinition* field) {
  if (!field) return E_POINTER;
  BeforeSchemaChange();
  return GuardOutOfMemory(IID_IRowTable, [&]() -> HRESULT {
    BString asked;
    LONG position = -1;
    HRESULT hr = field->Name(&asked);
    if (FAILED(hr)) return ReportFailure(hr, IID_IRowTable, u"the field has no name");
    if (FAILED(hr = FindField(asked, &position))) return hr;
    if (position < 0) return ReportFailure(kFieldNotFound, IID_IRowTable, WideTextOf(asked));
    InterfacePtr<IFieldDefinition> own;  // the class's field of that name
    BString name;
    if (FAILED(hr = fields->FieldAt(position, own.Reset())) || FAILED(hr = own->Name(&name))) return hr;
    if (FAILED(hr = RefuseUndeletableField(position, own.Get())) || FAILED(hr = PrepareFieldChange())) return hr;
    bool rulesDeleted = false;
    hr = ChangeStoredFields([&](IWorkspace* workspace) -> HRESULT {
      if (objectClassId != -1) {
        // The rules go while the class still has the field (the validator looks it up).
        rulesDeleted = true;
        HRESULT step = DeleteFieldRules(name);
        VARIANT_BOOL recorded = VARIANT_FALSE;
        Variant domain, defaultValue;
        if (SUCCEEDED(step))
          step = ReadFieldInfoRecord(workspace, objectClassId, name, &recorded, &domain, &defaultValue);
        if (SUCCEEDED(step) && recorded) step = DeleteFieldInfoRecord(workspace, this, objectClassId, own.Get());
        if (SUCCEEDED(step)) step = DeleteFieldDefaultValueRecords(workspace, objectClassId, name);
        if (FAILED(step))
          return ReportFailure(step, IID_IRowTable, u"the field's dictionary records cannot be deleted");
      }
      return Storage()->DeleteField(own.Get());
    });
    // Rules the validator dropped from memory are read again from the restored records.
    if (FAILED(hr) && rulesDeleted) validator.Release();
    if (FAILED(hr)) return hr;
    return AdoptStoredFields(name, false);
  });
}

HRESULT StoredObjectClass::PrepareFieldChange() {
  if (cachedMode)
    return ReportFailure(kNotAllowedWhileEditing, IID_IRowTable, u"the class's fields change outside edit sessions");
  // Rows the write cache holds back carry the fields they were made with: they are written first.
  return writeCacheOn ? FlushWriteCache() : S_OK;
}

HRESULT StoredObjectClass::RefuseUndeletableField(LONG position, IFieldDefinition* field) {
  BString name;
  VARIANT_BOOL required = VARIANT_FALSE, subtype = VARIANT_FALSE, weighted = VARIANT_FALSE;
  HRESULT hr = field->Name(&name);
  if (SUCCEEDED(hr)) hr = field->IsRequired(&required);
  if (FAILED(hr)) return hr;
  const std::u16string text = WideTextOf(name);
  if (position == oidFieldIndex)
    return ReportFailure(kRequiredFieldNotDeletable, IID_IRowTable, text + u" (the object-ID field)");
  if (position == shapeFieldIndex)
    return ReportFailure(kRequiredFieldNotDeletable, IID_IRowTable, text + u" (the shape field)");
  if (required) return ReportFailure(kRequiredFieldNotDeletable, IID_IRowTable, text);
  if (FAILED(hr = IsSubtypeField(field, &subtype)) || FAILED(hr = IsWeightedField(field, &weighted))) return hr;
  if (subtype) return ReportFailure(kSubtypeFieldNotDeletable, IID_IRowTable, text);
  if (weighted) return ReportFailure(kWeightFieldNotDeletable, IID_IRowTable, text);
  return S_OK;
}

HRESULT StoredObjectClass::AdoptStoredFields(BSTR fieldName, bool added) {
  fields = StoredDefinition().fieldList;
  HRESULT hr = RefreshFieldIndexes();
  FindAreaAndLengthFields();
  // The field information is merged anew into the fields, the new one included.
  FreeFieldInfoRecords();
  FreeDefaultValueList();
  if (SUCCEEDED(hr) && objectClassId != -1) hr = LoadFieldInfo();
  // Rows cached so far carry the former fields.
  if (const HRESULT reset = ResetClassCaches(); SUCCEEDED(hr)) hr = reset;
  FireToSinks<IClassSchemaEvents>(SinkFailures::kIgnored, [&](IClassSchemaEvents* sink) {
    return added ? sink->OnFieldAdded(fieldName) : sink->OnFieldDeleted(fieldName);
  });
  return FAILED(hr) ? ReportFailure(hr, IID_IRowTable, u"the class cannot read its changed fields again") : S_OK;
}
