// Loading an object class's definition from the dictionary: its GDB_ObjectClasses,
// GDB_FeatureClasses and GDB_FieldInfo rows (from the workspace's row caches, else through the
// provider's query definitions), its relationship classes, its class extension and the behaviour
// flags the write road consults; and the class's list of relationship classes by role.
#include <array>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "classes/field_default_record.h"
#include "classes/object_class_base.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "datasets/filtered_dataset_enumerator.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/field_info_records.h"
#include "dictionary/per_class_records.h"
#include "interfaces/class_extensions.h"
#include "interfaces/domains.h"
#include "ole/bstr.h"
#include "ole/categories.h"
#include "ole/guid.h"
#include "wendle/bstring.h"
#include "wendle/persistence.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace {

// The kinds of the workspace's row caches read here.
constexpr LONG kObjectClassesCache = 1;
constexpr LONG kFeatureClassesCache = 2;
constexpr LONG kFieldInfoCache = 3;
// ICatInformation::IsClassOfCategories' "no condition on required categories".
constexpr ULONG kAnyRequired = ULONG(-1);
// The only class a class extension's stored properties may hold.
constexpr std::array kExtensionPropertyClasses{CLSID_PropertySet};

// The eight columns of a GDB_ObjectClasses row, in ApplyObjectClassRow's order.
constexpr std::array<BSTR, 8> kObjectClassColumns{
    GDB_ObjectClasses::ID,       GDB_ObjectClasses::AliasName, GDB_ObjectClasses::ModelName,
    GDB_ObjectClasses::CLSID,    GDB_ObjectClasses::EXTCLSID,  GDB_ObjectClasses::EXTPROPS,
    GDB_ObjectClasses::SubtypeField, GDB_ObjectClasses::DatasetID};

// The nine columns of a GDB_FieldInfo row LoadFieldInfo reads, and their positions in FieldInfoRow.
constexpr std::array<BSTR, 9> kFieldInfoColumns{
    GDB_FieldInfo::FieldName,          GDB_FieldInfo::AliasName,          GDB_FieldInfo::ModelName,
    GDB_FieldInfo::DefaultDomainName,  GDB_FieldInfo::DefaultValueString, GDB_FieldInfo::DefaultValueNumber,
    GDB_FieldInfo::IsRequired,         GDB_FieldInfo::IsSubtypeFixed,     GDB_FieldInfo::IsEditable};
enum FieldInfoColumn { kFieldName, kAliasName, kModelName, kDomainName, kValueString, kValueNumber, kIsRequired,
                       kIsSubtypeFixed, kIsEditable };
using FieldInfoRow = std::array<Variant, kFieldInfoColumns.size()>;

// A stored text, or empty when the value holds none.
String TextValue(const VARIANT& value) {
  return value.vt == VT_BSTR && value.bstrVal ? String(value.bstrVal) : String();
}

// The class ID whose braced text `stored` holds into *classId: false when it holds none.
bool ParseClassId(const VARIANT& stored, CLSID* classId) noexcept {
  return stored.vt == VT_BSTR && SUCCEEDED(CLSIDFromString(stored.bstrVal, classId));
}

// A text handed out by a row cache as a stored value: VT_BSTR, or VT_NULL for none (the BSTR is
// taken over).
Variant CachedText(BSTR text) noexcept {
  Variant value;
  if (text) {
    value.vt = VT_BSTR;
    value.bstrVal = text;
  } else {
    value.vt = VT_NULL;
  }
  return value;
}

// The values of `row` at positions[i] into values[i]: S_OK or the first failure.
template <size_t N>
HRESULT ReadRow(IRowValues* row, const LONG* positions, std::array<Variant, N>* values) noexcept {
  for (size_t i = 0; i < N; ++i) {
    (*values)[i].Clear();
    const HRESULT hr = row->GetValue(positions[i], &(*values)[i]);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Gives `query` the qualified table of `names`, `subFields` and `where`: S_OK or the first failure.
HRESULT PrepareQuery(IQueryDefinition* query, const QualifiedStatementNames& names, const String& subFields,
                     const String& where) {
  HRESULT hr = query->SetTables(BString(names.Table()));
  if (SUCCEEDED(hr)) hr = query->SetSubFields(BString(subFields));
  if (SUCCEEDED(hr)) hr = query->SetWhereClause(BString(where));
  return hr;
}

// The where clause "column = id" over the qualified column of `names`. Throws std::bad_alloc.
String ClassIdClause(const QualifiedStatementNames& names, BSTR column, LONG id) {
  String where;
  where.Format(u"%s = %d", names.Column(column), id);
  return where;
}

// The rows of the class's GDB_FieldInfo: a row cache's enumerator or a query's cursor, read alike.
class FieldInfoRows {
 public:
  explicit FieldInfoRows(InterfacePtr<IEnumSystemTableRow> cached) : cached_(std::move(cached)) {}
  explicit FieldInfoRows(InterfacePtr<IRowCursor> cursor) : cursor_(std::move(cursor)) {}

  // The positions of the nine columns: S_OK; kFieldNotFound for a missing one.
  HRESULT FindColumns() noexcept {
    if (cursor_) return ::FindColumns(cursor_.Get(), kFieldInfoColumns, positions_);
    for (size_t i = 0; i < kFieldInfoColumns.size(); ++i) {
      positions_[i] = -1;
      const HRESULT hr = cached_->FindField(kFieldInfoColumns[i], &positions_[i]);
      if (FAILED(hr)) return hr;
      if (positions_[i] < 0) return kFieldNotFound;
    }
    return S_OK;
  }
  // The next row's values: S_OK; S_FALSE at the end; the failure of the step or of a read.
  HRESULT Next(FieldInfoRow* values) noexcept {
    InterfacePtr<IRowValues> row;
    HRESULT hr;
    if (cursor_) {
      InterfacePtr<IStoredRow> stored;
      hr = cursor_->NextRow(stored.Reset());
      row.Assign(stored.Get());
    } else {
      hr = cached_->Next(row.Reset());
    }
    if (hr != S_OK) return FAILED(hr) ? hr : S_FALSE;
    return ReadRow(row.Get(), positions_, values);
  }

 private:
  InterfacePtr<IEnumSystemTableRow> cached_;
  InterfacePtr<IRowCursor> cursor_;
  LONG positions_[kFieldInfoColumns.size()] = {};
};

// The column part of a field's own name as `rules` split it: S_OK or the failure of reading or
// splitting the name.
HRESULT ColumnPartOf(ISqlNameRules* rules, IFieldDefinition* field, BString& column) {
  BString fieldName, database, owner, table;
  HRESULT hr = field->Name(&fieldName);
  if (SUCCEEDED(hr)) hr = rules->SplitColumnName(fieldName, &database, &owner, &table, &column);
  return hr;
}

// Sets one of the three flags of a field from a stored integer (non-zero TRUE); a value that is no
// VT_I4 is passed over. The setter's answer, S_OK when passed over.
template <class Setter>
HRESULT ApplyStoredFlag(const VARIANT& value, Setter set) {
  if (value.vt != VT_I4) return S_OK;
  return set(value.lVal != 0 ? VARIANT_TRUE : VARIANT_FALSE);
}

// The property set a class extension's stored properties hold, loaded from the blob `stored` (read
// from its start: a cached value is one stream object for every reader), creating no class but the
// library's property set: S_OK with the set (null for a NULL value or a null object); E_FAIL when
// the value is no stream; the failure of loading it.
HRESULT LoadExtensionProperties(const VARIANT& stored, InterfacePtr<IPropertyCollection>* properties) {
  properties->Release();
  if (stored.vt == VT_NULL || stored.vt == VT_EMPTY) return S_OK;
  IUnknown* object = stored.vt == VT_UNKNOWN || stored.vt == VT_DISPATCH ? stored.punkVal : nullptr;
  auto stream = InterfacePtr<IStream>::ConstructQuery(object);
  if (!stream) return E_FAIL;
  HRESULT hr = stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
  InterfacePtr<IUnknown> loaded;
  if (SUCCEEDED(hr))
    hr = LoadObject(reinterpret_cast<void**>(loaded.Reset()), IID_IUnknown, stream.Get(), nullptr,
                    kExtensionPropertyClasses);
  if (FAILED(hr)) return hr;
  properties->QueryFrom(loaded.Get());
  return S_OK;
}

// The GDB_FieldInfo rows of class `classId` of `objectClass`: the workspace's row cache when it is
// loaded, else a query through the class's query definitions. S_OK; E_FAIL for a source that
// hands out nothing; E_NOINTERFACE; the failure of the cache or of making or evaluating the query.
HRESULT OpenFieldInfoRows(ObjectClassBase& objectClass, IWorkspace* workspace, LONG classId,
                          std::optional<FieldInfoRows>* rows) {
  if (auto cache = SystemTableCacheOf<IFieldInfoTableCache>(workspace, kFieldInfoCache)) {
    InterfacePtr<IEnumSystemTableRow> cached;
    const HRESULT hr = cache->EnumByClass(classId, cached.Reset());
    if (FAILED(hr)) return hr;
    if (!cached) return E_FAIL;
    rows->emplace(std::move(cached));
    return S_OK;
  }
  InterfacePtr<IQueryDefinition> query;
  HRESULT hr = objectClass.CreateQueryDefinition(query.Reset());
  if (FAILED(hr)) return hr;
  QualifiedStatementNames names;
  if (FAILED(hr = names.Open(workspace, GDB_FieldInfo::kTable)) ||
      FAILED(hr = PrepareQuery(query.Get(), names, String(u"*"),
                               ClassIdClause(names, GDB_FieldInfo::ClassID, classId))))
    return hr;
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(hr = objectClass.EvaluateQueryDefinition(query.Get(), VARIANT_TRUE, cursor.Reset()))) return hr;
  if (!cursor) return E_FAIL;
  rows->emplace(std::move(cursor));
  return S_OK;
}

// The record of a field's default domain and value, made when first needed.
FieldDefaultRecord& RecordOf(std::unique_ptr<FieldDefaultRecord>* record) {
  if (!*record) *record = std::make_unique<FieldDefaultRecord>();
  return **record;
}

// Whether `field` already holds a default that the stored DefaultValueNumber `stored` (VT_R8)
// describes: a whole number, single or date the row keeps only as a double. The field keeps that
// default, which its table's catalog gave it in the type it was given.
bool HoldsNumberDefault(IFieldDefinition* field, const VARIANT& stored) {
  Variant current, text, number;
  return field->DefaultValue(&current) == S_OK && SUCCEEDED(SplitDefaultValue(current, VARIANT_TRUE, &text, &number)) &&
         number.vt == VT_R8 && number.dblVal == stored.dblVal;
}

// One GDB_FieldInfo row merged into `field`, in this order: alias and model name; the field's type;
// default domain (from the workspace's domain store) and default value (a number the field already
// holds in another type stays as it is: HoldsNumberDefault), kept in a FieldDefaultRecord
// handed to `keep` when the row gives either; the three flags (an object-ID field stays not
// editable). S_OK; the first failure of the domain store, of `keep` or of the field. Throws
// std::bad_alloc.
template <class Keep>
HRESULT MergeFieldInfoRow(IWorkspace* workspace, IFieldDefinition* field, FieldInfoRow& values, Keep keep) {
  auto edit = InterfacePtr<IFieldDefinitionEdit>::ConstructQuery(field);
  auto modelName = InterfacePtr<IModelName>::ConstructQuery(field);
  auto setup = InterfacePtr<IFieldSetup>::ConstructQuery(field);
  if (!edit || !modelName || !setup) return E_NOINTERFACE;
  HRESULT hr = S_OK;
  if (values[kAliasName].vt == VT_BSTR && FAILED(hr = edit->SetAliasName(values[kAliasName].bstrVal))) return hr;
  if (values[kModelName].vt == VT_BSTR && FAILED(hr = modelName->SetModelName(values[kModelName].bstrVal))) return hr;
  LONG type = -1;
  if (FAILED(hr = field->Type(&type))) return hr;

  std::unique_ptr<FieldDefaultRecord> record;
  if (values[kDomainName].vt == VT_BSTR && SysStringLen(values[kDomainName].bstrVal) != 0) {
    auto store = InterfacePtr<IWorkspaceDomainStore>::ConstructQuery(workspace);
    if (!store) return E_NOINTERFACE;
    InterfacePtr<IAttributeDomain> domain;
    if (FAILED(hr = store->FindDomain(values[kDomainName].bstrVal, domain.Reset())) ||
        FAILED(hr = edit->SetDomain(domain.Get())))
      return hr;
    RecordOf(&record).domainName = TextValue(values[kDomainName]);
  }
  const bool isText = type == kFieldTypeString;
  const Variant& value = values[isText ? kValueString : kValueNumber];
  if (value.vt == (isText ? VT_BSTR : VT_R8)) {
    if ((isText || !HoldsNumberDefault(field, value)) && FAILED(hr = edit->SetDefaultValue(value))) return hr;
    FieldDefaultRecord& made = RecordOf(&record);
    made.hasDefault = true;
    made.isNumeric = !isText;
    if (isText) made.defaultText = TextValue(value);
    else made.defaultNumber = value.dblVal;
  }
  if (record) {
    record->fieldName = TextValue(values[kFieldName]);
    if (FAILED(hr = keep(std::move(record)))) return hr;
  }

  // A geometry field is always subtype fixed and refuses to be cleared: the 0 a field-information
  // row of a required shape field carries is not applied to it.
  const bool fixedFlagApplies = type != kFieldTypeGeometry;
  if (FAILED(hr = ApplyStoredFlag(values[kIsRequired], [&](VARIANT_BOOL on) { return edit->SetIsRequired(on); })) ||
      (fixedFlagApplies && FAILED(hr = ApplyStoredFlag(values[kIsSubtypeFixed], [&](VARIANT_BOOL on) {
         return edit->SetIsSubtypeFixed(on);
       }))) ||
      FAILED(hr = ApplyStoredFlag(values[kIsEditable], [&](VARIANT_BOOL on) { return setup->ForceEditable(on); })))
    return hr;
  if (values[kIsEditable].vt == VT_I4 && type == kFieldTypeOID) return setup->ForceEditable(VARIANT_FALSE);
  return S_OK;
}

// With a subtype field, the class's default subtype code becomes that field's default value: S_OK
// (also without a subtype field, and when no default subtype code was ever stored: the class opens,
// its subtype field keeping its own default, and DefaultSubtypeCode reports the missing code when
// asked); the failure of reading the code or the field, or of the setter.
HRESULT ApplyDefaultSubtypeCode(ObjectClassBase& objectClass, IFieldList* fields) {
  LONG index = -1;
  if (objectClass.SubtypeFieldIndex(&index) != S_OK) return S_OK;
  BString fieldName;
  Variant stored;
  HRESULT hr = objectClass.SubtypeFieldName(&fieldName);
  if (SUCCEEDED(hr)) hr = objectClass.DefaultValue(-1, fieldName, &stored);
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE) return S_OK;
  LONG code = 0;
  if (FAILED(hr = objectClass.DefaultSubtypeCode(&code))) return hr;
  InterfacePtr<IFieldDefinition> field;
  if (FAILED(hr = fields->FieldAt(index, field.Reset()))) return hr;
  auto edit = InterfacePtr<IFieldDefinitionEdit>::ConstructQuery(field.Get());
  return edit ? edit->SetDefaultValue(Variant(int32_t(code))) : E_NOINTERFACE;
}

// The behaviour flags a class extension asks for (IClassBehaviourFlagsEx, else IClassBehaviourFlags):
// a flag answered FALSE sets *customBehaviour or *needsEditSession; an extension answering neither,
// or failing to answer, sets nothing.
void ApplyExtensionBehaviour(IUnknown* component, bool* customBehaviour, bool* needsEditSession) noexcept {
  VARIANT_BOOL flag = VARIANT_TRUE;
  if (auto flags = InterfacePtr<IClassBehaviourFlagsEx>::ConstructQuery(component)) {
    if (SUCCEEDED(flags->HasNoCustomBehaviour(&flag)) && flag == VARIANT_FALSE) *customBehaviour = true;
    flag = VARIANT_TRUE;
    if (SUCCEEDED(flags->CanWriteOutsideEditSession(&flag)) && flag == VARIANT_FALSE) *needsEditSession = true;
  } else if (auto plain = InterfacePtr<IClassBehaviourFlags>::ConstructQuery(component)) {
    if (SUCCEEDED(plain->HasNoCustomBehaviour(&flag)) && flag == VARIANT_FALSE) *customBehaviour = true;
  }
}

}  // namespace

// The GDB_ObjectClasses row.

HRESULT ObjectClassBase::LoadObjectClassDefinition() noexcept {
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IWorkspace> workspace;
    HRESULT hr = Workspace(workspace.Reset());
    if (FAILED(hr)) return hr;
    std::array<Variant, kObjectClassColumns.size()> values;
    if (auto cache = SystemTableCacheOf<IObjectClassesTableCache>(workspace.Get(), kObjectClassesCache)) {
      LONG id = -1, datasetId = -1;
      BSTR alias = nullptr, model = nullptr, subtypeField = nullptr;
      hr = cache->FindByName(BString(name), &id, &alias, &model, &values[3], &values[4], &values[5], &subtypeField,
                             &datasetId);
      values[1] = CachedText(alias);
      values[2] = CachedText(model);
      values[6] = CachedText(subtypeField);
      if (FAILED(hr)) return S_FALSE;
      values[0] = Variant(int32_t(id));
      values[7] = Variant(int32_t(datasetId));
    } else {
      InterfacePtr<IQueryDefinition> query;
      if (FAILED(hr = CreateQueryDefinition(query.Reset()))) return hr;
      QualifiedStatementNames names;
      QualifiedNameParts parts;
      if (FAILED(hr = names.Open(workspace.Get(), GDB_ObjectClasses::kTable)) ||
          FAILED(hr = names.SplitForLookup(BString(name), &parts)))
        return hr;
      const String database = names.Column(GDB_ObjectClasses::DatabaseName);
      const String owner = names.Column(GDB_ObjectClasses::Owner);
      const String table = names.Column(GDB_ObjectClasses::Name);
      const String where = CompleteNameClause(parts, {database, owner, table}, NameMatch::kExact, String());
      if (FAILED(hr = PrepareQuery(query.Get(), names, String(u"*"), where))) return hr;
      InterfacePtr<IRowCursor> cursor;
      if (FAILED(EvaluateQueryDefinition(query.Get(), VARIANT_FALSE, cursor.Reset())) || !cursor) {
        SetErrorInfo(0, nullptr);  // the provider's failure is answered as a missing table, unreported
        return kTableNotFound;
      }
      LONG positions[kObjectClassColumns.size()];
      if (FAILED(hr = FindColumns(cursor.Get(), kObjectClassColumns, positions))) return hr;
      InterfacePtr<IStoredRow> row;
      if ((hr = cursor->NextRow(row.Reset())) != S_OK) return FAILED(hr) ? hr : S_FALSE;
      if (FAILED(hr = ReadRow(row.Get(), positions, &values))) return hr;
    }
    hr = ApplyObjectClassRow(values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7]);
    if (FAILED(hr)) {
      definitionLoadFailed = true;
      return hr;
    }
    return LoadRelationshipClasses();
  });
}

HRESULT ObjectClassBase::ApplyObjectClassRow(const VARIANT& id, const VARIANT& alias, const VARIANT& model,
                                             const VARIANT& clsid, const VARIANT& extClsid, const VARIANT& extProps,
                                             const VARIANT& subtypeField, const VARIANT&) noexcept {
  return AnswerOutOfMemory([&]() -> HRESULT {
    objectClassId = StoredIdOrNone(id);
    aliasName = TextValue(alias);
    modelName = TextValue(model);
    CLSID parsed{};
    if (!ParseClassId(clsid, &parsed)) return E_FAIL;
    instanceClsid = parsed;
    if (extClsid.vt == VT_NULL || extClsid.vt == VT_EMPTY) parsed = CLSID_Object;
    else if (!ParseClassId(extClsid, &parsed)) return E_FAIL;
    extensionClsid = parsed;
    HRESULT hr = LoadExtensionProperties(extProps, &extensionProperties);
    if (FAILED(hr)) return ReportError(kExtensionPropertiesNotLoaded, &IID_IObjectClassSchema, BString(name));
    if (subtypeField.vt != VT_BSTR) {
      subtypeFieldName = String();
      subtypeFieldIndex = -1;
      return S_OK;
    }
    subtypeFieldName = String(subtypeField.bstrVal);
    LONG index = -1;
    if (FAILED(hr = FindField(subtypeField.bstrVal, &index))) return hr;
    subtypeFieldIndex = index;
    return index == -1 ? kFieldNotFound : S_OK;
  });
}

// The GDB_FeatureClasses row.

HRESULT ObjectClassBase::LoadFeatureClassDefinition() noexcept {
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IWorkspace> workspace;
    HRESULT hr = Workspace(workspace.Reset());
    if (FAILED(hr)) return hr;
    if (auto cache = SystemTableCacheOf<IFeatureClassesTableCache>(workspace.Get(), kFeatureClassesCache)) {
      cache->FindByClassID(objectClassId, &featureType, nullptr, nullptr, &geomNetworkId, &graphId);
      return S_OK;
    }
    InterfacePtr<IQueryDefinition> query;
    if (FAILED(CreateQueryDefinition(query.Reset()))) return E_FAIL;
    QualifiedStatementNames names;
    if (FAILED(hr = names.Open(workspace.Get(), GDB_FeatureClasses::kTable))) return hr;
    const String columns[] = {
        names.Column(GDB_FeatureClasses::ObjectClassID), names.Column(GDB_FeatureClasses::FeatureType),
        names.Column(GDB_FeatureClasses::GeometryType),  names.Column(GDB_FeatureClasses::ShapeField),
        names.Column(GDB_FeatureClasses::GeomNetworkID), names.Column(GDB_FeatureClasses::GraphID)};
    String subFields;
    subFields.Format(u"%s, %s, %s, %s, %s, %s", columns[0], columns[1], columns[2], columns[3], columns[4], columns[5]);
    const String where = ClassIdClause(names, GDB_FeatureClasses::ObjectClassID, objectClassId);
    if (FAILED(hr = PrepareQuery(query.Get(), names, subFields, where))) return hr;
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(hr = EvaluateQueryDefinition(query.Get(), VARIANT_TRUE, cursor.Reset()))) return hr;
    if (!cursor) return E_FAIL;
    LONG positions[std::size(columns)];
    if (FAILED(hr = FindColumns(cursor.Get(), columns, positions))) return hr;
    InterfacePtr<IStoredRow> row;
    if ((hr = cursor->NextRow(row.Reset())) != S_OK) return FAILED(hr) ? hr : S_FALSE;
    const LONG wanted[] = {positions[1], positions[4], positions[5]};
    std::array<Variant, 3> values;
    if (FAILED(hr = ReadRow(row.Get(), wanted, &values))) return hr;
    featureType = StoredIdOrNone(values[0]);
    if (values[1].vt != VT_NULL) geomNetworkId = StoredIdOrNone(values[1]);
    // Read again after a rollback, a NULL clears an ID the topology set in memory on its own tables,
    // as a fresh open finds them before the topology marks them.
    graphId = values[2].vt == VT_NULL ? -1 : StoredIdOrNone(values[2]);
    return S_OK;
  });
}

// The GDB_FieldInfo rows.

HRESULT ObjectClassBase::LoadFieldInfo() noexcept {
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IWorkspace> workspace;
    HRESULT hr = Workspace(workspace.Reset());
    if (FAILED(hr)) return hr;
    auto rules = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace.Get());
    if (!rules) return E_NOINTERFACE;
    std::optional<FieldInfoRows> rows;
    if (FAILED(hr = OpenFieldInfoRows(*this, workspace.Get(), objectClassId, &rows))) return hr;
    if (FAILED(hr = rows->FindColumns())) return hr;

    InterfacePtr<IFieldList> list;
    LONG count = 0;
    if (FAILED(hr = Fields(list.Reset())) || FAILED(hr = list->FieldCount(&count))) return hr;
    std::vector<bool> merged(size_t(count > 0 ? count : 0));
    FieldInfoRow values;
    while ((hr = rows->Next(&values)) == S_OK) {
      if (values[kFieldName].vt != VT_BSTR &&
          FAILED(hr = VariantChangeType(&values[kFieldName], &values[kFieldName], 0, VT_BSTR)))
        return hr;
      LONG index = -1;
      if (FAILED(hr = FindFieldQualified(values[kFieldName].bstrVal, &index))) return hr;
      if (index < 0 || index >= count) continue;
      InterfacePtr<IFieldDefinition> field;
      if (FAILED(hr = list->FieldAt(index, field.Reset()))) return hr;
      if (merged[size_t(index)]) {
        // A second row for a field it found by a looser match: only the field's own name counts now.
        BString column;
        if (FAILED(hr = ColumnPartOf(rules.Get(), field.Get(), column))) return hr;
        if (TextValue(values[kFieldName]) != String(column ? static_cast<BSTR>(column) : u"")) continue;
      }
      merged[size_t(index)] = true;
      hr = MergeFieldInfoRow(workspace.Get(), field.Get(), values, [this](std::unique_ptr<FieldDefaultRecord> record) {
        try {
          fieldDefaultRecords.Add(record.get());
        } catch (char*) {  // the record array found the heap exhausted
          return E_OUTOFMEMORY;
        }
        record.release();  // the list owns it
        return S_OK;
      });
      if (FAILED(hr)) return hr;
    }
    if (FAILED(hr)) return hr;
    return ApplyDefaultSubtypeCode(*this, list.Get());
  });
}


void ObjectClassBase::FreeFieldInfoRecords() noexcept {
  for (FieldDefaultRecord* record : fieldDefaultRecords) delete record;
  fieldDefaultRecords.Reset();
}

HRESULT ObjectClassBase::FindSubtypeFieldIndex() noexcept {
  if (subtypeFieldName.Length() == 0) return S_OK;
  return AnswerOutOfMemory([&]() -> HRESULT {
    LONG index = -1;
    const HRESULT hr = FindField(BString(subtypeFieldName), &index);
    subtypeFieldIndex = index;
    return FAILED(hr) || index == -1 ? E_FAIL : S_OK;
  });
}

// Relationship classes.

HRESULT ObjectClassBase::LoadRelationshipClasses() noexcept {
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IWorkspace> workspace;
    if (FAILED(Workspace(workspace.Reset())) || !workspace) return E_FAIL;
    auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace.Get());
    if (!access) return E_NOINTERFACE;
    StringArray names;
    BaseArray<RelationshipClassEnds> ends;
    HRESULT hr;
    try {
      hr = ListRelationshipClassesOfClass(workspace.Get(), objectClassId, &names, &ends);
    } catch (char*) {  // the ends array found the heap exhausted
      return E_OUTOFMEMORY;
    }
    if (FAILED(hr)) return hr;
    for (LONG i = 0; i < names.Count() && i < ends.count; ++i) {
      hr = AddRelationshipClass(access.Get(), BString(names[i]), ends[i].originClassId, ends[i].destinationClassId);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  });
}

HRESULT ObjectClassBase::AddRelationshipClass(IWorkspaceTableAccess* tableAccess, BSTR relationshipClassName,
                                              LONG originClassId, LONG destinationClassId) noexcept {
  InterfacePtr<IUnknown> opened;
  HRESULT hr = tableAccess->OpenRelationshipClass(relationshipClassName, opened.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IRelationshipClassAccess> relationshipClass;
  if (FAILED(hr = relationshipClass.QueryFrom(opened.Get()))) return hr;
  const bool origin = objectClassId == originClassId;
  const bool destination = objectClassId == destinationClassId;
  try {
    if (origin) originRelationshipClasses.Add(relationshipClass.Get());
  } catch (char*) {  // the list found the heap exhausted: nothing appended
    return E_OUTOFMEMORY;
  }
  if (origin) relationshipClass.AddRef();
  try {
    if (destination) destinationRelationshipClasses.Add(relationshipClass.Get());
  } catch (char*) {  // take the origin entry out again
    if (origin) {
      originRelationshipClasses.RemoveAt(1, originRelationshipClasses.count - 1);
      relationshipClass->Release();
    }
    return E_OUTOFMEMORY;
  }
  if (destination) relationshipClass.AddRef();
  return S_OK;
}

// The class extension.

HRESULT ObjectClassBase::CreateClassExtension(IExtensionComponent** created) noexcept {
  if (!created) return E_POINTER;
  *created = nullptr;
  if (extensionClsid == CLSID_Object) return S_FALSE;
  InterfacePtr<ICatInformation> categories;
  HRESULT hr = categories.CreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr))
    hr = categories->IsClassOfCategories(extensionClsid, 1, &CATID_GeoObjectClassExtensions, kAnyRequired, nullptr);
  if (hr != S_OK)
    return ReportError(FAILED(hr) ? hr : kObjectClassExtensionNotCreated, &IID_IObjectClassSchema, nullptr);
  InterfacePtr<IExtensionComponent> component;
  if (FAILED(component.CreateInstance(extensionClsid, nullptr, CLSCTX_INPROC_SERVER)))
    return ReportError(kObjectClassExtensionNotCreated, &IID_IObjectClassSchema, nullptr);
  if (!component) return E_FAIL;
  *created = component.Detach();
  return S_OK;
}

HRESULT ObjectClassBase::StartClassExtension() noexcept {
  extensionHelper.Release();
  if (extensionClsid == CLSID_Object) return S_FALSE;
  extension.Release();
  InterfacePtr<IExtensionComponent> component;
  HRESULT hr = CreateClassExtension(component.Reset());
  if (FAILED(hr)) return hr;
  extension.QueryFrom(component.Get());
  extensionHelper.Release();
  InterfacePtr<IHelperClassSetup> helper;
  if (FAILED(hr = helper.CreateInstance(CLSID_ClassHelper, nullptr, CLSCTX_ALL))) {
    extension.Release();
    return hr;
  }
  extensionHelper.QueryFrom(helper.Get());
  if (FAILED(helper->Initialize(static_cast<IRowTable*>(this), component.Get(), extensionProperties.Get()))) {
    extensionHelper.Release();
    extension.Release();
    return ReportError(kObjectClassExtensionNotInitialized, &IID_IObjectClassSchema, nullptr);
  }
  return S_OK;
}

HRESULT ObjectClassBase::ShutdownClassExtension() noexcept {
  if (auto helper = InterfacePtr<IHelperClassSetup>::ConstructQuery(extensionHelper.Get())) helper->Shutdown();
  extension.Release();
  extensionProperties.Release();
  extensionHelper.Release();
  extensionClsid = CLSID_Object;
  return S_OK;
}

HRESULT ObjectClassBase::Extension(IUnknown** out) {
  if (!out) return E_POINTER;
  *out = extension.Get();
  if (*out) (*out)->AddRef();
  return S_OK;
}

HRESULT ObjectClassBase::ExtensionProperties(IPropertyCollection** out) {
  if (!out) return E_POINTER;
  *out = extensionProperties.Get();
  if (*out) (*out)->AddRef();
  return S_OK;
}

// Behaviour flags.

HRESULT ObjectClassBase::ComputeBehaviourFlags() noexcept {
  hasCustomBehaviour = false;
  editsNeedEditSession = false;
  const bool networkClass = isFeatureClass && featureType >= 7 && featureType <= 10;
  if (isFeatureClass) {
    if (featureType != 1 || instanceClsid != CLSID_Feature) hasCustomBehaviour = true;
    if ((featureType == 1 && graphId > 0) || networkClass) editsNeedEditSession = true;
  } else if (instanceClsid != CLSID_Row && instanceClsid != CLSID_Object) {
    hasCustomBehaviour = true;
  }
  const bool hasExtension = extensionClsid != CLSID_Object;
  if (hasExtension) ApplyExtensionBehaviour(extension.Get(), &hasCustomBehaviour, &editsNeedEditSession);
  for (const LONG role : {kRelationshipRoleOrigin, kRelationshipRoleDestination}) {
    InterfacePtr<IRelationshipClassEnumerator> relationshipClasses;
    if (FAILED(FilteredDatasetEnumerator::Create(static_cast<IDataset*>(this), role, relationshipClasses.Reset())))
      continue;
    InterfacePtr<IRelationshipClassAccess> relationshipClass;
    while (relationshipClasses->Next(relationshipClass.Reset()) == S_OK)
      ApplyRelationshipBehaviour(role, relationshipClass.Detach());
  }
  if (hasExtension) {
    auto projection = InterfacePtr<IExtensionShapeProjection>::ConstructQuery(extension.Get());
    VARIANT_BOOL projects = VARIANT_FALSE;
    if (!projection || FAILED(projection->ProjectsForeignShapes(&projects)) || projects == VARIANT_FALSE)
      projectForeignShapes = false;
  }
  if (networkClass) projectForeignShapes = false;
  return S_OK;
}

HRESULT ObjectClassBase::ApplyRelationshipBehaviour(LONG role, IRelationshipClassAccess* relationshipClass) noexcept {
  InterfacePtr<IRelationshipClassAccess> held;
  held.Attach(relationshipClass);  // the caller's reference, released on return
  if (!held) return S_OK;
  LONG notification = 0;
  held->Notification(&notification);
  bool affects = false;
  if (role == kRelationshipRoleOrigin) {
    VARIANT_BOOL composite = VARIANT_FALSE;
    held->IsComposite(&composite);
    affects = composite != VARIANT_FALSE || notification == kNotificationForward || notification == kNotificationBoth;
  } else if (role == kRelationshipRoleDestination) {
    affects = notification == kNotificationBackward || notification == kNotificationBoth;
  }
  if (affects) hasCustomBehaviour = editsNeedEditSession = true;
  return S_OK;
}

bool ObjectClassBase::BindSpatialCache() noexcept {
  if (isFeatureClass) {
    spatialCache.Release();
    spatialCacheHoldings = nullptr;
    InterfacePtr<ISpatialCache> cache;
    if (SUCCEEDED(cache.CreateInstance(CLSID_SpatialCache, nullptr, CLSCTX_ALL))) {
      spatialCache = cache;
      spatialCache->SetFeatureClass(static_cast<INetworkFeatureClass*>(this));
      // Kept without a reference: the cache is spatialCache, which the class holds.
      if (auto holdings = InterfacePtr<ISpatialCacheHoldings>::ConstructQuery(cache)) spatialCacheHoldings = holdings.Get();
    }
  }
  return FAILED(ComputeBehaviourFlags());
}
