// GeometricNetworkErrorDetector: the object, its error table (held, created, read back), the
// selections of the features in error and the element lists handed to the logical network.
//
// GeometricNetworkErrorDetector examines the whole network in side x side tiles (side =
// floor(sqrt(elements / 5000 + 1)), elements the logical network's junction and edge counts), or a
// caller's extent (side scaled by its area against the feature dataset's, truncated, at least 1, at
// most 46,340), or a caller's IObjectSet of selections. Each tile fills the feature dataset's
// spatial caches (ISpatialCacheFill, src/datasets) before the member classes are searched; the
// caches are emptied again when the detection ends. A feature meeting several tiles is recorded,
// written and listed once per tile. An empty dataset extent has no tile (S_FALSE). The error table
// ("ErrorID", "ClassID", "ObjectID", "ErrorType") is made through
// IWorkspaceTableAccess::CreateTable after the provider's NameValidationHelper accepts the name
// (kDatasetNameInvalid otherwise); rows go through a buffered insert cursor that is flushed, its
// failure answered. Selections are Selections in the class's workspace (IDs, empty at first), one
// per class, found again by table name. SubmitFeatureElements answers the first failure of a
// look-up or of SetElementList. Checks: an edge whose two ends are both 0 is not a loop (A) but an
// open end (F); an edge at a junction counts as undescribed (E) when its owner look-up fails or
// names class 0, which is how the logical network answers an element without owner; H counts a
// collection of more than one geometry and a line or polygon of more than one part.
// tests/network/network_error_detector_test.cpp; tests/network/extent_clusterer_test.cpp for the
// clusterer.
#include "network/geometric_network_error_detector.h"

#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "interfaces/datasets.h"
#include "interfaces/fields.h"
#include "interfaces/idsets.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/workspace.h"
#include "logicalnet/logical_network.h"
#include "network/network_feature_helpers.h"
#include "ole/variant.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/string.h"
#include "wendle/variant.h"

namespace network_error_detector {

// The error table's fields: the row ID, then three integers.
struct ErrorField {
  const char16_t* name;
  LONG type;
};
constexpr ErrorField kErrorFields[] = {
    {u"ErrorID", kFieldTypeOID}, {u"ClassID", kFieldTypeInteger}, {u"ObjectID", kFieldTypeInteger}, {u"ErrorType", kFieldTypeInteger}};

// A new field, not nullable, required and editable (an object-ID field stays not editable).
HRESULT NewErrorField(const ErrorField& spec, InterfacePtr<IFieldDefinitionEdit>* field) {
  HRESULT hr = field->CreateInstance(CLSID_Field, nullptr, CLSCTX_INPROC_SERVER);
  IFieldDefinitionEdit* made = field->Get();
  if (SUCCEEDED(hr)) hr = made->SetName(BString(spec.name));
  if (SUCCEEDED(hr)) hr = made->SetType(spec.type);
  if (SUCCEEDED(hr)) hr = made->SetIsNullable(VARIANT_FALSE);
  if (SUCCEEDED(hr)) hr = made->SetIsRequired(VARIANT_TRUE);
  if (SUCCEEDED(hr)) hr = made->SetIsEditable(VARIANT_TRUE);
  return hr;
}

HRESULT NewErrorFields(InterfacePtr<IFieldList>* fields) {
  InterfacePtr<IFieldListEdit> edit;
  HRESULT hr = edit.CreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER);
  for (const ErrorField& spec : kErrorFields) {
    InterfacePtr<IFieldDefinitionEdit> field;
    if (SUCCEEDED(hr)) hr = NewErrorField(spec, &field);
    if (SUCCEEDED(hr)) hr = edit->AddField(InterfacePtr<IFieldDefinition>::ConstructQuery(field).Get());
  }
  if (SUCCEEDED(hr)) hr = fields->QueryFrom(edit);
  return hr;
}

// S_OK when the provider's name validation of `workspace` accepts `name` as a table name;
// kDatasetNameInvalid (reported) when it refuses it; the helper's failure.
HRESULT CheckTableName(IWorkspace* workspace, BSTR name) {
  InterfacePtr<INameValidation> validation;
  HRESULT hr = validation.CreateInstance(CLSID_NameValidationHelper, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = validation->SetWorkspace(workspace);
  BString corrected;
  VARIANT_BOOL invalid = VARIANT_TRUE;
  if (SUCCEEDED(hr)) hr = validation->ValidateTableName(name, &corrected, &invalid);
  if (FAILED(hr)) return hr;
  return invalid ? ReportError(kDatasetNameInvalid, &IID_INetworkErrorDetection, nullptr) : S_OK;
}

// The name of the dataset `object` answers as IDataset.
HRESULT DatasetName(IUnknown* object, BSTR* name) {
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(object);
  return dataset ? dataset->Name(name) : E_NOINTERFACE;
}

// The workspace of `featureClass`'s feature dataset.
HRESULT ClassDatasetWorkspace(IGeometryClass* featureClass, InterfacePtr<IWorkspace>* workspace) {
  InterfacePtr<IUnknown> owner;
  HRESULT hr = featureClass->FeatureDataset(owner.Reset());
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(owner);
  if (SUCCEEDED(hr) && !dataset) hr = E_NOINTERFACE;
  return SUCCEEDED(hr) ? dataset->Workspace(workspace->Reset()) : hr;
}

// The first member of `set` (walked from its start) selecting a table named `name`, ignoring case.
InterfacePtr<IObjectIdSelection> FindSelectionOf(IObjectSet* set, const String& name) {
  set->Reset();
  InterfacePtr<IUnknown> member;
  while (set->Next(member.Reset()) == S_OK && member) {
    auto selection = InterfacePtr<IObjectIdSelection>::ConstructQuery(member);
    InterfacePtr<IRowTable> table;
    BString tableName;
    if (selection && SUCCEEDED(selection->Table(table.Reset())) && table &&
        SUCCEEDED(DatasetName(table.Get(), &tableName)) && name.CompareNoCase(TextOf(tableName).View()) == 0)
      return selection;
  }
  return {};
}

// The 32-bit integer value at `position` of `row`, converted when stored otherwise.
HRESULT IntegerValue(IRowValues* row, LONG position, LONG* value) {
  Variant stored, converted;
  HRESULT hr = row->GetValue(position, &stored);
  if (SUCCEEDED(hr)) hr = VariantChangeType(&converted, &stored, 0, VT_I4);
  if (SUCCEEDED(hr)) *value = converted.lVal;
  return hr;
}

HRESULT FieldPosition(IRowTable* table, const char16_t* name, LONG* position) {
  const HRESULT hr = table->FindField(BString(name), position);
  return FAILED(hr) ? hr : *position < 0 ? kFieldNotFound : S_OK;
}

// Hands `set` out as IObjectSet when `out` is given.
HRESULT HandOutSet(IObjectSet* set, IUnknown** out) {
  if (!out) return S_OK;
  set->Reset();
  set->AddRef();
  *out = set;
  return S_OK;
}

// The EIDs a submission gathers, by element type, and whether any feature gave that type.
struct SubmittedElements {
  std::vector<LONG> eids[2];
  bool given[2] = {false, false};
};

// Appends the EIDs of `type` of feature `objectId` of class `classId`. Throws std::bad_alloc.
HRESULT CollectFeatureEids(ILogicalNetwork* logical, LONG classId, LONG objectId, LONG type,
                           SubmittedElements& into) {
  InterfacePtr<IEnumNetworkEID> list;
  std::vector<LONG> eids;
  HRESULT hr = logical->FeatureElements(classId, objectId, type, list.Reset());
  if (SUCCEEDED(hr)) hr = network_feature_helpers::ReadEids(list.Get(), &eids);
  if (FAILED(hr)) return hr;
  into.given[type - 1] = true;
  into.eids[type - 1].insert(into.eids[type - 1].end(), eids.begin(), eids.end());
  return S_OK;
}

// Gathers the elements of every member of the selection `member`, by its class's feature type.
HRESULT CollectSelection(ILogicalNetwork* logical, IUnknown* member, SubmittedElements& into) {
  auto selection = InterfacePtr<IObjectIdSelection>::ConstructQuery(member);
  if (!selection) return E_NOINTERFACE;
  InterfacePtr<IRowTable> table;
  InterfacePtr<IObjectIdEnumerator> ids;
  HRESULT hr = selection->Table(table.Reset());
  auto featureClass = InterfacePtr<IGeometryClass>::ConstructQuery(table);
  if (SUCCEEDED(hr) && !featureClass) hr = E_NOINTERFACE;
  LONG classId = 0, featureType = 0, objectId = 0;
  if (SUCCEEDED(hr)) hr = featureClass->ObjectClassID(&classId);
  if (SUCCEEDED(hr)) hr = featureClass->FeatureType(&featureType);
  if (SUCCEEDED(hr)) hr = selection->IdEnumerator(ids.Reset());
  if (SUCCEEDED(hr)) hr = ids->Reset();
  while (SUCCEEDED(hr) && (hr = ids->Next(&objectId)) == S_OK) {
    if (featureType == 7 || featureType == 9) hr = CollectFeatureEids(logical, classId, objectId, 1, into);
    if (SUCCEEDED(hr) && featureType >= 8 && featureType <= 10)
      hr = CollectFeatureEids(logical, classId, objectId, 2, into);
  }
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace network_error_detector

namespace ned = network_error_detector;

ComObjectBase* CreateGeometricNetworkErrorDetector(IUnknown* outer) {
  return NewComObject<GeometricNetworkErrorDetector>(outer);
}

GeometricNetworkErrorDetector::GeometricNetworkErrorDetector(IUnknown* outer) noexcept : ComObjectOn(outer) {}

GeometricNetworkErrorDetector::~GeometricNetworkErrorDetector() = default;

HRESULT GeometricNetworkErrorDetector::SetNetwork(IGeometricNetworkAccess* bound) {
  network = bound;
  auto container = InterfacePtr<IClassContainer>::ConstructQuery(bound);
  classContainer = container.Get();  // the network holds it: no count kept
  return S_OK;
}

HRESULT GeometricNetworkErrorDetector::ErrorTable(IRowTable** table) {
  if (!table) return E_POINTER;
  *table = nullptr;
  if (errorTable) errorTable->QueryInterface(IID_IRowTable, reinterpret_cast<void**>(table));
  return S_OK;
}

HRESULT GeometricNetworkErrorDetector::SetErrorTable(IUnknown* table) {
  errorTable.Assign(table);
  return S_OK;
}

HRESULT GeometricNetworkErrorDetector::NetworkLogical(InterfacePtr<ILogicalNetwork>* logical) {
  if (!network) return E_UNEXPECTED;
  InterfacePtr<IUnknown> held;
  HRESULT hr = network->GetLogicalNetwork(held.Reset());
  if (SUCCEEDED(hr)) hr = logical->QueryFrom(held);
  return hr;
}

HRESULT GeometricNetworkErrorDetector::CreateErrorTable(BSTR name, IRowTable** table) {
  if (!table) return E_POINTER;
  *table = nullptr;
  if (!network) return E_UNEXPECTED;
  return GuardOutOfMemory(IID_INetworkErrorDetection, [&] {
    InterfacePtr<IFeatureDataset> dataset;
    InterfacePtr<IWorkspace> workspace;
    HRESULT hr = network->GetOwnerFeatureDataset(dataset.Reset());
    if (SUCCEEDED(hr) && !dataset) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = dataset->Workspace(workspace.Reset());
    auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
    if (SUCCEEDED(hr) && !access) hr = E_NOINTERFACE;
    if (SUCCEEDED(hr)) hr = ned::CheckTableName(workspace.Get(), name);
    InterfacePtr<IFieldList> fields;
    if (SUCCEEDED(hr)) hr = ned::NewErrorFields(&fields);
    if (SUCCEEDED(hr)) hr = access->CreateTable(name, fields.Get(), nullptr, nullptr, nullptr, table);
    return hr;
  });
}

HRESULT GeometricNetworkErrorDetector::ReadErrors(IUnknown** featureSets) {
  if (!featureSets) return E_POINTER;
  *featureSets = nullptr;
  if (!errorTable) return ReportError(kNoNetworkErrorTable, &IID_INetworkErrorDetection, nullptr);
  return GuardOutOfMemory(IID_INetworkErrorDetection, [&] {
    auto table = InterfacePtr<IRowTable>::ConstructQuery(errorTable);
    if (!table) return E_NOINTERFACE;
    InterfacePtr<IRowCursor> rows;
    InterfacePtr<IObjectSet> set;
    LONG classField = -1, objectField = -1, typeField = -1;
    HRESULT hr = table->Search(nullptr, VARIANT_TRUE, rows.Reset());
    if (SUCCEEDED(hr)) hr = ned::FieldPosition(table.Get(), u"ClassID", &classField);
    if (SUCCEEDED(hr)) hr = ned::FieldPosition(table.Get(), u"ObjectID", &objectField);
    if (SUCCEEDED(hr)) hr = ned::FieldPosition(table.Get(), u"ErrorType", &typeField);
    if (SUCCEEDED(hr)) hr = set.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER);
    InterfacePtr<IStoredRow> row;
    while (SUCCEEDED(hr) && (hr = rows->NextRow(row.Reset())) == S_OK && row) {
      LONG classId = 0, objectId = 0;
      InterfacePtr<IObjectIdSelection> selection;
      hr = ned::IntegerValue(row.Get(), classField, &classId);
      if (SUCCEEDED(hr)) hr = ClassSelection(set.Get(), classId, &selection);
      if (SUCCEEDED(hr)) hr = ned::IntegerValue(row.Get(), objectField, &objectId);
      if (SUCCEEDED(hr)) hr = selection->Add(objectId);
    }
    if (FAILED(hr)) return hr;
    return ned::HandOutSet(set.Get(), featureSets);
  });
}

HRESULT GeometricNetworkErrorDetector::SubmitFeatureElements(IUnknown* featureSets) {
  if (!featureSets) return E_POINTER;
  return GuardOutOfMemory(IID_INetworkErrorDetection, [&] {
    InterfacePtr<ILogicalNetwork> logical;
    HRESULT hr = NetworkLogical(&logical);
    auto sets = InterfacePtr<IObjectSet>::ConstructQuery(featureSets);
    if (SUCCEEDED(hr) && !sets) hr = E_NOINTERFACE;
    if (SUCCEEDED(hr)) hr = sets->Reset();
    InterfacePtr<IUnknown> member;
    ned::SubmittedElements submitted;
    while (SUCCEEDED(hr) && (hr = sets->Next(member.Reset())) == S_OK && member)
      hr = ned::CollectSelection(logical.Get(), member.Get(), submitted);
    // One list per type holds every feature's elements; a type no feature gave keeps its list.
    for (LONG type : {1L, 2L}) {
      const std::vector<LONG>& eids = submitted.eids[type - 1];
      if (SUCCEEDED(hr) && submitted.given[type - 1])
        hr = logical->SetElementList(type, LONG(eids.size()), eids.data());
    }
    return FAILED(hr) ? hr : S_OK;
  });
}

HRESULT GeometricNetworkErrorDetector::ClassSelection(IObjectSet* set, LONG classId,
                                                      InterfacePtr<IObjectIdSelection>* selection) {
  if (!classContainer) return E_UNEXPECTED;
  InterfacePtr<IGeometryClass> featureClass;
  BString className;
  HRESULT hr = classContainer->ClassByID(classId, featureClass.Reset());
  if (SUCCEEDED(hr)) hr = ned::DatasetName(featureClass.Get(), &className);
  if (FAILED(hr)) return hr;
  *selection = ned::FindSelectionOf(set, TextOf(className));
  if (*selection) return S_OK;
  InterfacePtr<IWorkspace> workspace;
  InterfacePtr<ISelectionSetControl> setup;
  hr = ned::ClassDatasetWorkspace(featureClass.Get(), &workspace);
  if (SUCCEEDED(hr)) hr = setup.CreateInstance(CLSID_Selection, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) {
    auto table = InterfacePtr<IRowTable>::ConstructQuery(featureClass);
    hr = setup->InitFromFilter(table.Get(), nullptr, kSelectionTypeIds, kSelectionOptionEmpty, workspace.Get());
  }
  if (SUCCEEDED(hr)) hr = selection->QueryFrom(setup);
  if (SUCCEEDED(hr)) hr = set->Add(selection->Get());
  return hr;
}

HRESULT GeometricNetworkErrorDetector::BuildErrorSelections(IUnknown** errorSets) {
  InterfacePtr<IObjectSet> set;
  HRESULT hr = set.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER);
  for (int32_t i = 0; SUCCEEDED(hr) && i < errorRecords.count; ++i) {
    InterfacePtr<IObjectIdSelection> selection;
    hr = ClassSelection(set.Get(), errorRecords[i].classId, &selection);
    if (SUCCEEDED(hr)) hr = selection->Add(errorRecords[i].objectId);
  }
  return FAILED(hr) ? hr : ned::HandOutSet(set.Get(), errorSets);
}

HRESULT GeometricNetworkErrorDetector::WriteErrorRows() {
  if (!errorTable) return S_OK;
  auto table = InterfacePtr<IRowTable>::ConstructQuery(errorTable);
  if (!table) return E_NOINTERFACE;
  InterfacePtr<IRowCursor> inserts;
  InterfacePtr<IRowValues> buffer;
  HRESULT hr = table->Insert(VARIANT_TRUE, inserts.Reset());
  if (SUCCEEDED(hr)) hr = table->CreateRowBuffer(buffer.Reset());
  LONG classField = -1, objectField = -1, typeField = -1;
  if (SUCCEEDED(hr)) hr = ned::FieldPosition(table.Get(), u"CLASSID", &classField);
  if (SUCCEEDED(hr)) hr = ned::FieldPosition(table.Get(), u"OBJECTID", &objectField);
  if (SUCCEEDED(hr)) hr = ned::FieldPosition(table.Get(), u"ERRORTYPE", &typeField);
  for (int32_t i = 0; SUCCEEDED(hr) && i < errorRecords.count; ++i) {
    const NetworkErrorRecord& record = errorRecords[i];
    Variant newId;
    hr = buffer->PutValue(classField, Variant(record.classId));
    if (SUCCEEDED(hr)) hr = buffer->PutValue(objectField, Variant(record.objectId));
    if (SUCCEEDED(hr)) hr = buffer->PutValue(typeField, Variant(record.errorType));
    if (SUCCEEDED(hr)) hr = inserts->InsertRow(buffer.Get(), &newId);
  }
  // A buffered cursor holds rows back: they reach the table only when flushed.
  if (SUCCEEDED(hr)) hr = inserts->Flush();
  return hr;
}

void GeometricNetworkErrorDetector::RecordNetworkError(LONG objectId, LONG classId, LONG errorType) {
  errorRecords.Add(NetworkErrorRecord{objectId, classId, errorType});
}

bool GeometricNetworkErrorDetector::IsErrorTypeSupported(LONG errorCode, LONG featureType) {
  switch (errorCode) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 9: case 10:
      return true;
    case 11:
      return featureType != 7 && featureType != 8 && featureType != 9;
    case 12: case 13: case 14:
      return featureType != 7 && featureType != 9;
    default:
      return false;
  }
}

HRESULT GeometricNetworkErrorDetector::DetectErrors(LONG errorCode, IImportedShape* extent, IUnknown* featureSets,
                                                    IUnknown** errorSets) {
  if (errorSets) *errorSets = nullptr;
  if (extent && featureSets) return E_INVALIDARG;
  if (!IsErrorTypeSupported(errorCode, 0)) return E_NOTIMPL;
  if (!network) return E_UNEXPECTED;
  const HRESULT hr = GuardOutOfMemory(IID_INetworkErrorDetection, [&] {
    errorRecords.Reset();
    return featureSets ? DetectInFeatureSets(errorCode, featureSets, errorSets)
                       : DetectInTiles(errorCode, extent, errorSets);
  });
  errorRecords.Reset();
  if (FAILED(hr) && errorSets && *errorSets) {
    (*errorSets)->Release();  // a failed detection hands nothing out
    *errorSets = nullptr;
  }
  return hr;
}
