/*
 * Finds, checks, deletes and rewrites the stored rows of attribute domains, and lists the tables
 * of the classes that use one. Lookups by name follow one path: open a system table or a join,
 * qualify its columns, filter with NameEquals, evaluate, then take the first row or walk the
 * cursor. Deletion runs the checks, fetches type and ID while the GDB_Domains row still exists,
 * and then removes that row and the kind's row. Alteration compares the altered object with the
 * stored record, replaces the kind's records in a transaction, and copies the result into the
 * domain store's own object. S_FALSE is a success code here, so tests with FAILED and tests
 * against S_OK differ on purpose.
 */
#include "dictionary/domain_usage.h"

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/interface_ptr.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_constants.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/dictionary_transaction.h"
#include "dictionary/domain_records.h"
#include "interfaces/properties.h"
#include "interfaces/rows.h"
#include "schema/sql_text.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/stored_number.h"
#include "workspace/system_table_schema.h"

namespace {

// Hands back a code that callers return directly, so a refusal is reported and answered in one
// statement. Failures of plain reads are mostly returned without it.
HRESULT ReportDomainError(HRESULT code) { return ReportError(code, &IID_IDomainErrorSource, nullptr); }

// "column = 'name'" with `name` as an SQL text literal, and `trailing` after it.
String NameEquals(const String& column, BSTR name, const char16_t* trailing = u"") {
  // The name enters the clause through SqlTextLiteral and not as raw text; a new caller should
  // pass the bare name without quotes. With the name Soil and a trailing blank, the clause ends in
  // = 'Soil' and one space.
  String clause;
  clause.Format(u"%s = %s%s", column, SqlTextLiteral(TextOf(name).View()), trailing);
  return clause;
}

// The workspace's domain store's domain named `name` into *domain: S_OK; S_FALSE (null) when it has
// none; E_NOINTERFACE without a store; FindDomain's failure.
HRESULT FindStoredDomain(IWorkspace* workspace, BSTR name, IAttributeDomain** domain) {
  auto store = InterfacePtr<IWorkspaceDomainStore>::ConstructQuery(workspace);
  // A missing store is a failure, while a missing domain is a success with a null pointer. Callers
  // therefore test both the code and the pointer.
  if (!store) return E_NOINTERFACE;
  return store->FindDomain(name, domain);
}

// Whether `cursor` has a first row: S_OK yes, S_FALSE no, the next-row call's failure.
HRESULT HasFirstRow(IRowCursor* cursor) {
  InterfacePtr<IStoredRow> row;
  const HRESULT hr = cursor->NextRow(row.Reset());
  // Folds each success code other than S_OK into S_FALSE, so callers have three cases to handle: a
  // row, no row, or a failure.
  return FAILED(hr) ? hr : hr == S_OK ? S_OK : S_FALSE;
}

// Whether some row of `systemTable` names the domain in `column`: S_OK yes, S_FALSE no; the
// failure of making, setting or evaluating the query, or of the next-row call.
HRESULT DomainNamedIn(IWorkspace* workspace, BSTR systemTable, BSTR column, BSTR name) {
  SystemTableQuery query;
  HRESULT hr = query.Open(workspace, systemTable);
  if (FAILED(hr)) return hr;
  InterfacePtr<IQueryDefinition> definition;
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(hr = query.NewQuery(TextOf(column), NameEquals(TextOf(column), name), definition.Reset())) ||
      FAILED(hr = definition->Evaluate(cursor.Reset())))
    return hr;
  // One matching row settles the question, so the cursor is not read any further.
  return HasFirstRow(cursor.Get());
}

// The 32-bit integer in the column `column` of the GDB_Domains row named `name` (FindDomainIDByName
// and FindDomainTypeByName).
HRESULT FindDomainValueByName(IWorkspace* workspace, BSTR name, BSTR column, LONG* value) {
  if (!value) return E_POINTER;
  HRESULT hr = AskSkipsLookups(workspace);
  // Also returns on S_FALSE, when lookups are skipped; *value then stays as the caller set it.
  if (hr != S_OK) return hr;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    HRESULT hr = query.Open(workspace, GDB_Domains::kTable);
    if (FAILED(hr)) return hr;
    // The same qualified text is selected and later searched for in the cursor, so the two must
    // not drift apart.
    const String qualified = query.Column(column);
    InterfacePtr<IQueryDefinition> definition;
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(hr = query.NewQuery(qualified, NameEquals(query.Column(GDB_Domains::DomainName), name, u" "),
                                   definition.Reset())))
      return hr;
    // An unevaluated query counts as not found here, whereas ReadDomainRecord answers E_FAIL for
    // the same event.
    if (FAILED(definition->Evaluate(cursor.Reset()))) return NotFoundForUnevaluatedQuery();
    LONG position = -1;
    if (FAILED(hr = FindColumn(cursor.Get(), qualified, &position))) return hr;
    InterfacePtr<IStoredRow> row;
    Variant read;
    // Any answer but S_OK, including the S_FALSE of an empty cursor, ends as E_FAIL. The
    // short-circuit keeps GetValue from being called on a row that was not delivered.
    if (cursor->NextRow(row.Reset()) != S_OK || FAILED(row->GetValue(position, &read))) return E_FAIL;
    *value = StoredInteger(read);
    return S_OK;
  });
}

// The domain type of `domain` as the kind table holding its row, with its DomainID column; false for
// a type other than 1 to 3.
bool KindTableOf(LONG domainType, BSTR* table, BSTR* domainIdColumn) {
  // Each kind has its own table with its own DomainID column, so both outputs are set together:
  // type 2 gives GDB_CodedDomains and that table's DomainID. For another type neither output is
  // written. The numbers must stay in step with ReplaceKindRecords.
  switch (domainType) {
    case 1: *table = GDB_RangeDomains::kTable, *domainIdColumn = GDB_RangeDomains::DomainID; return true;
    case 2: *table = GDB_CodedDomains::kTable, *domainIdColumn = GDB_CodedDomains::DomainID; return true;
    case 3: *table = GDB_StringDomains::kTable, *domainIdColumn = GDB_StringDomains::DomainID; return true;
    default: return false;
  }
}

// The stored record and the cached object of the altered domain pass the checks of an alteration:
// S_OK, or the refusal (reported) or failure.
HRESULT CheckAlteration(IWorkspace* workspace, IAttributeDomain* domain, BSTR name, LONG* domainId, LONG* domainType) {
  // The policies are not compared; they are read because ReadDomainRecord refuses null
  // out-pointers.
  LONG storedType = 0, storedFieldType = 0, merge = 0, split = 0;
  BString storedOwner;
  // Whatever made the read fail, not just a missing row, is answered as kDomainNotFound.
  if (FAILED(ReadDomainRecord(workspace, name, domainId, &storedOwner, &storedType, &storedFieldType, &merge, &split)))
    return ReportDomainError(kDomainNotFound);
  InterfacePtr<IAttributeDomain> cached;
  // Only the presence of the store's object matters at this point. It is released on return, and
  // AlterDomainRecords looks it up again once the rows are written.
  HRESULT hr = FindStoredDomain(workspace, name, cached.Reset());
  if (FAILED(hr)) return hr;
  if (!cached) return ReportDomainError(kDomainNotFound);
  BString owner;
  if (FAILED(hr = domain->Owner(&owner))) return hr;
  // Comes before the ownership check, which looks at the object's owner: once both owners agree,
  // that check speaks for the stored record too.
  if (CompareNoCase(TextOf(owner).View(), TextOf(storedOwner).View()) != 0)
    return ReportDomainError(kDomainOwnerMismatch);
  VARIANT_BOOL owned = VARIANT_FALSE;
  if (FAILED(hr = IsDomainOwner(workspace, domain, &owned))) return hr;
  if (owned != VARIANT_TRUE) return ReportDomainError(kNotOwner);
  LONG fieldType = -1;
  if (FAILED(hr = domain->FieldType(&fieldType))) return hr;
  if (fieldType != storedFieldType) return ReportDomainError(kDomainFieldTypeMismatch);
  // Goes to the caller's variable because it later selects which kind's records are replaced. The
  // comparison with the stored type ensures that these are the records the domain really has; an
  // alteration cannot turn a range domain into a coded one.
  if (FAILED(hr = domain->DomainType(domainType))) return hr;
  if (*domainType != storedType) return ReportDomainError(kDomainTypeMismatch);
  return S_OK;
}

// The kind's records of the altered domain replaced, by its domain type.
HRESULT ReplaceKindRecords(IWorkspace* workspace, IAttributeDomain* domain, LONG domainType, LONG domainId) {
  switch (domainType) {
    case 1: return ReplaceRangeDomainRecords(workspace, domain, domainId);
    case 2: return ReplaceCodedDomainRecords(workspace, domain, domainId);
    case 3: return ReplaceStringDomainRecords();
    // Not reported here, since AlterDomainRecords reports any failure of this call after aborting
    // its transaction.
    default: return kDomainTypeUnknown;
  }
}

// The target's codes replaced by the source's.
HRESULT CopyCodes(ICodedValueSet* source, ICodedValueSet* target) {
  // Source and target must be different objects: the target is emptied before the source is read,
  // so a shared object would lose its codes. CopyDomainProperties rules this out by its identity
  // test.
  LONG count = 0;
  HRESULT hr = target->CodeCount(&count);
  if (FAILED(hr)) return hr;
  // Runs from the last index down because a deletion shifts the codes behind it. With three codes
  // the indexes 2, 1, 0 all stay valid; counting upwards, deleting index 0 would move the old code
  // 1 to index 0, where it would be missed.
  for (LONG i = count - 1; i >= 0; --i) {
    Variant value;
    if (FAILED(hr = target->CodeValue(i, &value)) || FAILED(hr = target->DeleteCode(value))) return hr;
  }
  // Reuses count, which from here on is the number of codes in the source.
  if (FAILED(hr = source->CodeCount(&count))) return hr;
  for (LONG i = 0; i < count; ++i) {
    Variant value;
    BString name;
    if (FAILED(hr = source->CodeValue(i, &value)) || FAILED(hr = source->CodeName(i, &name)) ||
        FAILED(hr = target->AddCode(value, name)))
      return hr;
  }
  return S_OK;
}

// The common properties copied.
HRESULT CopyCommonProperties(IAttributeDomain* source, IAttributeDomain* target) {
  BString description;
  LONG merge = 0, split = 0;
  HRESULT hr;
  // Each value is read right before it is set, and the chain stops at the first failure.
  // Properties set up to then keep their new values.
  if (FAILED(hr = source->Description(&description)) || FAILED(hr = target->SetDescription(description)) ||
      FAILED(hr = source->MergePolicy(&merge)) || FAILED(hr = target->SetMergePolicy(merge)) ||
      FAILED(hr = source->SplitPolicy(&split)) || FAILED(hr = target->SetSplitPolicy(split)))
    return hr;
  return S_OK;
}

// Opens the table of each row's `nameColumn` (the bare stored Name, as OpenTable takes it) and adds
// it to `set`. S_OK; kFieldNotFound; the failure of a read, OpenTable or Add.
HRESULT AddTablesNamedIn(IWorkspace* workspace, IRowCursor* cursor, const String& nameColumn, IObjectSet* set) {
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  if (!access) return E_NOINTERFACE;
  LONG position = -1;
  HRESULT hr = FindColumn(cursor, nameColumn, &position);
  if (FAILED(hr)) return hr;
  InterfacePtr<IStoredRow> row;
  // S_FALSE at the end of the rows and a failure both leave the loop, and hr tells them apart
  // afterwards.
  while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
    Variant value;
    String name;
    InterfacePtr<IRowTable> table;
    // The steps depend on one another from left to right: value, text, opened table, set. The
    // temporary BString lives until the whole condition is evaluated, so it outlasts the OpenTable
    // call.
    if (FAILED(hr = row->GetValue(position, &value)) || FAILED(hr = StoredValueAsText(value, &name)) ||
        FAILED(hr = access->OpenTable(BString(name), table.Reset())) || FAILED(hr = set->Add(table.Get())))
      return hr;
  }
  // Turns the S_FALSE that ended the loop into S_OK, so a cursor without rows is a success that
  // adds nothing.
  return FAILED(hr) ? hr : S_OK;
}

// The cursor of a query joining `first` and `second` with `subFields` and `where` (which `compose`
// gives from the opened join). The failure of opening, making or evaluating.
template <class Compose>
HRESULT EvaluateJoin(IWorkspace* workspace, BSTR first, BSTR second, Compose compose, IRowCursor** cursor) {
  SystemTableJoin join;
  // Must precede compose, which asks the join for its qualified column names.
  HRESULT hr = join.Open(workspace, first, second);
  if (FAILED(hr)) return hr;
  String subFields, where;
  // Besides filling both texts, compose may store a qualified column name in the caller's
  // variable; both callers do so to find that column in the cursor later.
  compose(join, &subFields, &where);
  InterfacePtr<IQueryDefinition> definition;
  if (FAILED(hr = join.NewQuery(subFields, where, definition.Reset()))) return hr;
  return definition->Evaluate(cursor);
}

}  // namespace

HRESULT ReadDomainRecord(IWorkspace* workspace, BSTR name, LONG* id, BSTR* owner, LONG* domainType, LONG* fieldType,
                         LONG* mergePolicy, LONG* splitPolicy) {
  if (!id || !owner || !domainType || !fieldType || !mergePolicy || !splitPolicy) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    HRESULT hr = query.Open(workspace, GDB_Domains::kTable);
    if (FAILED(hr)) return hr;
    // This order fixes the indexes used below: 0 is the ID, 1 the name used in the filter, 2 the
    // owner, 3 the domain type, 4 the field type, 5 the merge and 6 the split policy. Adding or
    // moving a column means changing the array sizes, the format text and these indexes together.
    const BSTR columns[] = {GDB_Domains::ID,        GDB_Domains::DomainName,  GDB_Domains::Owner,
                            GDB_Domains::DomainType, GDB_Domains::FieldType, GDB_Domains::MergePolicy,
                            GDB_Domains::SplitPolicy};
    String qualified[7], subFields;
    for (size_t i = 0; i < 7; ++i) qualified[i] = query.Column(columns[i]);
    subFields.Format(u"%s, %s, %s, %s, %s, %s, %s", qualified[0], qualified[1], qualified[2], qualified[3],
                     qualified[4], qualified[5], qualified[6]);
    InterfacePtr<IQueryDefinition> definition;
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(hr = query.NewQuery(subFields, NameEquals(qualified[1], name), definition.Reset()))) return hr;
    if (FAILED(definition->Evaluate(cursor.Reset()))) return E_FAIL;
    InterfacePtr<IStoredRow> row;
    if (FAILED(hr = cursor->NextRow(row.Reset()))) return hr;
    // Failures have already returned, so what remains is a cursor without a row.
    if (hr != S_OK) return ReportDomainError(kDomainRecordNotFound);
    LONG positions[7];
    if (FAILED(hr = FindColumns(cursor.Get(), qualified, positions))) return hr;
    Variant values[7];
    if (FAILED(hr = ReadColumnValues(row.Get(), positions, 7, values))) return hr;
    BString ownerText;
    // The copy is made before any output is written, so a failed allocation cannot leave the
    // outputs half filled. An owner that is not text leaves ownerText empty, and Detach passes
    // ownership of the string to the caller.
    if (values[2].vt == VT_BSTR) ownerText = BString(TextOf(values[2].bstrVal));
    *id = StoredInteger(values[0]);
    *domainType = StoredInteger(values[3]);
    *fieldType = StoredInteger(values[4]);
    *mergePolicy = StoredInteger(values[5]);
    *splitPolicy = StoredInteger(values[6]);
    *owner = ownerText.Detach();
    return S_OK;
  });
}

HRESULT FindDomainIDByName(IWorkspace* workspace, BSTR name, LONG* id) {
  return FindDomainValueByName(workspace, name, GDB_Domains::ID, id);
}

HRESULT FindDomainTypeByName(IWorkspace* workspace, BSTR name, LONG* domainType) {
  return FindDomainValueByName(workspace, name, GDB_Domains::DomainType, domainType);
}

HRESULT DeleteDomainRecord(IWorkspace* workspace, BSTR name, LONG* id) {
  if (!id) return E_POINTER;
  if (FAILED(FindDomainIDByName(workspace, name, id))) return E_FAIL;
  // The row is deleted by the ID just found, not by name. For ID 12 the condition reads as the
  // qualified ID column = 12.
  return ExecuteOnSystemTable(workspace, GDB_Domains::kTable, [&](const QualifiedStatementNames& names) {
    String statement;
    statement.Format(u"DELETE FROM %s WHERE %s = %d", names.Table(), names.Column(GDB_Domains::ID), *id);
    return statement;
  });
}

HRESULT IsDomainOwner(IWorkspace* workspace, IAttributeDomain* domain, VARIANT_BOOL* owner) {
  if (!workspace || !domain || !owner) return E_POINTER;
  *owner = VARIANT_FALSE;
  return AnswerOutOfMemory([&]() -> HRESULT {
    BString domainOwner;
    HRESULT hr = domain->Owner(&domainOwner);
    if (FAILED(hr)) return hr;
    // A domain kept without owner is the dictionary owner's (a file's dictionary names none).
    QualifiedStatementNames names;
    // A failure to open the names is tolerated: the owner then stays empty and the tests below
    // decide with that.
    if (domainOwner.Length() == 0 && SUCCEEDED(names.Open(workspace, GDB_Domains::kTable)))
      domainOwner = names.DictionaryOwner();
    // Captures domainOwner by reference, so it asks about the dictionary owner when that was put
    // in place of an empty one.
    const auto isConnectedUser = [&]() -> HRESULT {
      auto naming = InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace);
      return naming ? naming->IsConnectedUser(domainOwner, owner) : E_NOINTERFACE;
    };
    // The marker's presence alone matters; nothing is called on it.
    if (auto marker = InterfacePtr<IConnectedDatabaseMarker>::ConstructQuery(workspace)) return isConnectedUser();
    InterfacePtr<IPropertyCollection> properties;
    if (FAILED(workspace->ConnectionProperties(properties.Reset())) || !properties) return kPropertyNotFound;
    Variant user;
    // The user's value is not compared here. That it is text shows there is a user to ask about,
    // and IsConnectedUser decides. Without one, a domain counts as owned when its owner is still
    // empty after the replacement above.
    if (SUCCEEDED(properties->GetProperty(kUserProperty, &user)) && user.vt == VT_BSTR) return isConnectedUser();
    *owner = domainOwner.Length() == 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CheckDomainDeletable(IWorkspace* workspace, BSTR, BSTR name, VARIANT_BOOL* deletable) {
  if (!deletable) return E_POINTER;
  *deletable = VARIANT_FALSE;
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IAttributeDomain> domain;
    HRESULT hr = FindStoredDomain(workspace, name, domain.Reset());
    if (FAILED(hr)) return hr;
    // This and the refusals below are returned unreported, which leaves reporting to the caller,
    // as PurgeDomain does.
    if (!domain) return kDomainNotFound;
    VARIANT_BOOL owned = VARIANT_FALSE;
    if (FAILED(hr = IsDomainOwner(workspace, domain.Get(), &owned))) return hr;
    if (owned != VARIANT_TRUE) return kNotOwner;
    // A next-row call that fails leaves the question open: the domain may be in use.
    hr = DomainNamedIn(workspace, GDB_AttrRules::kTable, GDB_AttrRules::DomainName, name);
    // Tested before S_OK so that a failure is not taken for "no rule"; S_FALSE goes on to the next
    // check.
    if (FAILED(hr)) return hr;
    if (hr == S_OK) return kDomainUsedByAttributeRule;
    hr = DomainNamedIn(workspace, GDB_FieldInfo::kTable, GDB_FieldInfo::DefaultDomainName, name);
    if (hr == E_NOINTERFACE) return hr;
    // Apart from E_NOINTERFACE, failures of this lookup are merged into E_FAIL, while those of the
    // rule lookup above keep their own code.
    if (FAILED(hr)) return E_FAIL;
    if (hr == S_OK) return kDomainUsedAsDefault;
    *deletable = VARIANT_TRUE;
    return S_OK;
  });
}

HRESULT PurgeDomain(IWorkspace* workspace, BSTR ownerText, BSTR name) {
  VARIANT_BOOL deletable = VARIANT_FALSE;
  HRESULT hr = CheckDomainDeletable(workspace, ownerText, name, &deletable);
  // Relies on each refusal of the check being a failure code; a refusal with a success code would
  // let the deletion go on.
  if (FAILED(hr)) return ReportError(hr, &IID_IWorkspaceDomainStore, nullptr);
  // A lookup that answers S_FALSE leaves its -1 in place, and the test for values below 1 then
  // ends the call before a kind table is touched.
  LONG domainType = -1, id = -1;
  // Has to run before the record is deleted, since the type is stored in that very row and selects
  // the kind table.
  if (FAILED(FindDomainTypeByName(workspace, name, &domainType))) return E_FAIL;
  if (FAILED(hr = DeleteDomainRecord(workspace, name, &id))) return hr;
  if (id < 1 || domainType < 1) return E_UNEXPECTED;
  BSTR kindTable = nullptr, domainIdColumn = nullptr;
  if (!KindTableOf(domainType, &kindTable, &domainIdColumn)) return kDomainTypeUnknown;
  return ExecuteOnSystemTable(workspace, kindTable, [&](const QualifiedStatementNames& names) {
    String statement;
    statement.Format(u"DELETE FROM %s WHERE %s = %d", names.Table(), names.Column(domainIdColumn), id);
    return statement;
  });
}

HRESULT AlterDomainRecords(IWorkspace* workspace, IAttributeDomain* domain) {
  if (!workspace || !domain) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    BString name;
    HRESULT hr = domain->Name(&name);
    if (FAILED(hr)) return hr;
    LONG domainId = -1, domainType = 0;
    // All refusals that need no writing come before the transaction begins, so they leave nothing
    // to undo.
    if (FAILED(hr = CheckAlteration(workspace, domain, name, &domainId, &domainType))) return hr;
    DictionaryTransaction transaction;
    if (FAILED(hr = transaction.Begin(workspace))) return hr;
    if (FAILED(hr = ReplaceKindRecords(workspace, domain, domainType, domainId))) {
      // The abort comes first, then the report of the failure that caused it; hr still holds that
      // failure, as the abort's own result is not taken.
      transaction.Abort();
      return ReportDomainError(hr);
    }
    if (FAILED(hr = transaction.Commit())) {
      transaction.Abort();
      return ReportDomainError(hr);
    }
    InterfacePtr<IAttributeDomain> cached;
    // The rows are written by now, so a failure from here on is answered without undoing them.
    if (FAILED(hr = FindStoredDomain(workspace, name, cached.Reset()))) return hr;
    if (!cached) return ReportDomainError(kDomainNotFound);
    auto alteredLink = InterfacePtr<IDomainInternal>::ConstructQuery(domain);
    auto cachedLink = InterfacePtr<IDomainInternal>::ConstructQuery(cached);
    // Both links are optional: an object without IDomainInternal is left unbound and still takes
    // part in the copy.
    if (alteredLink) alteredLink->BindWorkspace(workspace);
    if (cachedLink) cachedLink->BindWorkspace(workspace);
    return CopyDomainProperties(domain, cached.Get());
  });
}

HRESULT CopyDomainProperties(IAttributeDomain* source, IAttributeDomain* target) {
  if (!source || !target) return E_POINTER;
  // COM guarantees a stable pointer per object just for IUnknown, so identity is compared on that
  // interface; two IAttributeDomain pointers could differ for one object. If either query fails,
  // the objects are treated as different.
  InterfacePtr<IUnknown> sourceIdentity, targetIdentity;
  if (SUCCEEDED(source->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(sourceIdentity.Reset()))) &&
      SUCCEEDED(target->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(targetIdentity.Reset()))) &&
      sourceIdentity.Get() == targetIdentity.Get())
    return S_OK;
  return AnswerOutOfMemory([&]() -> HRESULT {
    HRESULT hr = CopyCommonProperties(source, target);
    if (FAILED(hr)) return hr;
    // The kind is recognised by the interface the source answers, not by its DomainType number.
    if (auto sourceRange = InterfacePtr<IRangeDomain>::ConstructQuery(source)) {
      auto targetRange = InterfacePtr<IRangeDomain>::ConstructQuery(target);
      // The description and policies are already copied at this point and stay in the target
      // despite the refusal.
      if (!targetRange) return ReportDomainError(kDomainTypeMismatch);
      Variant minValue, maxValue;
      if (FAILED(hr = sourceRange->MinValue(&minValue)) || FAILED(hr = targetRange->SetMinValue(minValue)) ||
          FAILED(hr = sourceRange->MaxValue(&maxValue)) || FAILED(hr = targetRange->SetMaxValue(maxValue)))
        return hr;
      return S_OK;
    }
    auto targetCodes = InterfacePtr<ICodedValueSet>::ConstructQuery(target);
    auto sourceCodes = InterfacePtr<ICodedValueSet>::ConstructQuery(source);
    // A source that is neither a range nor a coded domain is refused here too.
    if (!targetCodes || !sourceCodes) return ReportDomainError(kDomainTypeMismatch);
    return CopyCodes(sourceCodes.Get(), targetCodes.Get());
  });
}

HRESULT ListClassesUsingDomain(IWorkspace* workspace, BSTR name, IObjectSet** set) {
  if (!set) return E_POINTER;
  *set = nullptr;
  // Held locally until both steps succeed. On a failure the partly filled set is released and the
  // caller keeps the null pointer.
  InterfacePtr<IObjectSet> made;
  HRESULT hr = made.CreateInstance(CLSID_ObjectSet, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  // FAILED lets S_FALSE pass, so a domain without rules still gets its field defaults searched.
  if (FAILED(hr = AddClassesUsingDomainInRules(workspace, name, made.Get()))) return hr;
  if (FAILED(hr = AddClassesUsingDomainAsDefault(workspace, name, made.Get()))) return hr;
  *set = made.Detach();
  return S_OK;
}

HRESULT AddClassesUsingDomainInRules(IWorkspace* workspace, BSTR name, IObjectSet* set) {
  if (!set) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    // Works in two queries: the join of rules and valid rules yields class IDs, and a second query
    // turns these into class names. The first cursor is read completely into the ID list before
    // the second query is made.
    InterfacePtr<IRowCursor> rules;
    String classIdColumn;
    HRESULT hr = EvaluateJoin(
        workspace, GDB_AttrRules::kTable, GDB_ValidRules::kTable,
        [&](const SystemTableJoin& join, String* subFields, String* where) {
          // Kept outside the callback because AppendIdsOfCursor needs the same qualified name to
          // find the column.
          classIdColumn = join.Second().Column(GDB_ValidRules::ClassID);
          *subFields = classIdColumn;
          where->Format(u"%s = %s AND %s", join.Second().Column(GDB_ValidRules::ID),
                        join.First().Column(GDB_AttrRules::RuleID),
                        NameEquals(join.First().Column(GDB_AttrRules::DomainName), name, u" "));
        },
        rules.Reset());
    if (FAILED(hr)) return hr;
    String ids;
    if (FAILED(hr = AppendIdsOfCursor(rules.Get(), classIdColumn, &ids))) return hr;
    // Without this return the condition would end in IN (), which standard SQL does not accept.
    if (ids.IsEmpty()) return S_FALSE;
    SystemTableQuery classes;
    if (FAILED(hr = classes.Open(workspace, GDB_ObjectClasses::kTable))) return hr;
    const String nameColumn = classes.Column(GDB_ObjectClasses::Name);
    // Selects the classes whose ID is in the list. If the rules yield class 4 twice and class 9
    // once, IN tests membership, so the row of class 4 is still selected once.
    String where;
    where.Format(u"%s IN (%s) ", classes.Column(GDB_ObjectClasses::ID), ids);
    InterfacePtr<IQueryDefinition> definition;
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(hr = classes.NewQuery(nameColumn, where, definition.Reset())) ||
        FAILED(hr = definition->Evaluate(cursor.Reset())))
      return hr;
    return AddTablesNamedIn(workspace, cursor.Get(), nameColumn, set);
  });
}

HRESULT AddClassesUsingDomainAsDefault(IWorkspace* workspace, BSTR name, IObjectSet* set) {
  if (!set) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    // One join is enough here, because GDB_FieldInfo holds the class ID itself and
    // GDB_ObjectClasses supplies the name. Each matching field gives a row of its own.
    InterfacePtr<IRowCursor> cursor;
    String nameColumn;
    const HRESULT hr = EvaluateJoin(
        workspace, GDB_FieldInfo::kTable, GDB_ObjectClasses::kTable,
        [&](const SystemTableJoin& join, String* subFields, String* where) {
          nameColumn = join.Second().Column(GDB_ObjectClasses::Name);
          *subFields = nameColumn;
          where->Format(u"%s = %s AND %s", join.First().Column(GDB_FieldInfo::ClassID),
                        join.Second().Column(GDB_ObjectClasses::ID),
                        NameEquals(join.First().Column(GDB_FieldInfo::DefaultDomainName), name, u" "));
        },
        cursor.Reset());
    // The callback has set nameColumn by the time EvaluateJoin succeeds; after an earlier failure
    // it may still be empty, so it is used on success alone.
    return FAILED(hr) ? hr : AddTablesNamedIn(workspace, cursor.Get(), nameColumn, set);
  });
}
