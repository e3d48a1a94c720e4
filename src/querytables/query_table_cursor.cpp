/*
 * Rewrites a caller's filter for the source table, reads the source cursor and hands out its rows
 * as bound row objects. Create and Count prepare the filter before they touch the source, while
 * Wrap takes a cursor that is already open. Preparing fills filter_ and, for a where clause on the
 * object-ID field, evaluator_ with its field positions; NextRow then skips the rows that Accepts
 * refuses. Preparation therefore has to come before the first NextRow.
 */
#include "querytables/query_table_cursor.h"

#include "interfaces/fields.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "querytables/query_table.h"
#include "querytables/query_table_row.h"
#include "wendle/bstring.h"
#include "wendle/delimited_list.h"
#include "wendle/duplicable.h"
#include "wendle/hand_out.h"
#include "wendle/string_array.h"

namespace {

// The identifier delimiters of `workspace`'s dialect (special characters 3 and 4), as the two
// readings need them: for names, S_FALSE gives none and another failure a double quote before
// (and none after); for the where text only S_OK answers count.
struct Delimiters {
  String nameBefore, nameAfter, textBefore, textAfter;
  bool textUsable = false;
};

Delimiters DelimitersOf(IWorkspace* workspace) {
  Delimiters delimiters;
  auto rules = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace);
  if (!rules) {
    delimiters.nameBefore = delimiters.nameAfter = String(u"\"");
    return delimiters;
  }
  BString before, after;
  const HRESULT beforeAnswer = rules->SpecialCharacter(3, &before);
  const HRESULT afterAnswer = rules->SpecialCharacter(4, &after);
  delimiters.nameBefore = beforeAnswer == S_OK ? TextOf(before) : beforeAnswer == S_FALSE ? String() : String(u"\"");
  delimiters.nameAfter = afterAnswer == S_OK ? TextOf(after) : String();
  if (beforeAnswer == S_OK && afterAnswer == S_OK) {
    delimiters.textBefore = TextOf(before);
    delimiters.textAfter = TextOf(after);
    delimiters.textUsable = !delimiters.textBefore.IsEmpty() && !delimiters.textAfter.IsEmpty();
  }
  return delimiters;
}

// `name` without the delimiters around it.
String UndelimitedName(const String& name, const Delimiters& delimiters) {
  const LONG length = name.Length();
  // Only the first character of each delimiter is compared. With double quotes around it, OID has
  // length 5 and Mid(1, 3) gives the bare name; a lone quote is too short and comes back
  // unchanged.
  if (length >= 2 && !delimiters.nameBefore.IsEmpty() && !delimiters.nameAfter.IsEmpty() &&
      name.GetAt(0) == delimiters.nameBefore.GetAt(0) && name.GetAt(length - 1) == delimiters.nameAfter.GetAt(0))
    return name.Mid(1, length - 2);
  return name;
}

// `where` with each delimited form of `names` outside text literals replaced by the bare name.
String UndelimitedWhere(String where, const StringArray& names, const Delimiters& delimiters) {
  if (!delimiters.textUsable) return where;
  for (const String& name : names) {
    const String delimited = delimiters.textBefore + name + delimiters.textAfter;
    for (LONG at = where.FindNoCase(delimited.View()); at >= 0; at = where.FindNoCase(delimited.View(), at + 1)) {
      LONG apostrophes = 0;
      // An odd number of apostrophes before the match means an open literal. In A = 'x "N"' AND
      // "N" = 1 the first "N" follows one apostrophe and stays, the second follows two and loses
      // its quotes. A doubled apostrophe inside a literal adds two and keeps the parity.
      for (LONG i = 0; i < at; ++i) apostrophes += where.GetAt(i) == u'\'';
      if (apostrophes % 2) continue;  // inside a text literal
      where = where.Left(at) + name + where.Mid(at + delimited.Length());
    }
  }
  return where;
}

}  // namespace

// Defined here because the header only forward-declares QueryTableRow, which cachedRow_ must
// release.
QueryTableCursor::~QueryTableCursor() = default;

QueryTableCursor* QueryTableCursor::New(QueryTable* table, VARIANT_BOOL recycling) {
  QueryTableCursor* made = NewComObject<QueryTableCursor>(nullptr);
  if (!made) return nullptr;
  made->tableReference_.Assign(static_cast<IRowTable*>(table));
  made->table_ = table;
  // Only VARIANT_TRUE itself (-1) turns recycling on; a caller passing 1 gets a new row object for
  // each row.
  made->recycling_ = recycling == VARIANT_TRUE;
  return made;
}

HRESULT QueryTableCursor::Create(QueryTable* table, IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  QueryTableCursor* made = New(table, recycling);
  if (!made) return E_OUTOFMEMORY;
  const ObjectRef guard(made);
  try {
    if (table->SourceTable() && made->PrepareFilter(filter))
      table->SourceTable()->Search(made->filter_.Get(), recycling, made->source_.Reset());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (char*) {  // a container template ran out of storage
    return E_OUTOFMEMORY;
  }
  return made->QueryInterface(IID_IRowCursor, reinterpret_cast<void**>(cursor));
}

HRESULT QueryTableCursor::Count(QueryTable* table, IRowFilter* filter, LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  QueryTableCursor* made = New(table, VARIANT_TRUE);
  if (!made) return E_OUTOFMEMORY;
  const ObjectRef guard(made);
  try {
    if (!table->SourceTable() || !made->PrepareFilter(filter)) return E_FAIL;
    // Without an evaluator the source can count by itself. With one, its count would miss the
    // where clause, so the rows are read through NextRow instead.
    if (!made->evaluator_) return table->SourceTable()->RowCount(made->filter_.Get(), count);
    HRESULT hr = table->SourceTable()->Search(made->filter_.Get(), VARIANT_TRUE, made->source_.Reset());
    InterfacePtr<IStoredRow> row;
    while (SUCCEEDED(hr) && (hr = made->NextRow(row.Reset())) == S_OK) ++*count;
    // The source's normal end, S_FALSE, becomes S_OK; after a failure the count holds the rows
    // read so far.
    return FAILED(hr) ? hr : S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (char*) {  // a container template ran out of storage
    return E_OUTOFMEMORY;
  }
}

HRESULT QueryTableCursor::Wrap(QueryTable* table, IRowCursor* source, VARIANT_BOOL recycling, IRowCursor** cursor) {
  if (!cursor) return E_POINTER;
  *cursor = nullptr;
  QueryTableCursor* made = New(table, recycling);
  if (!made) return E_OUTOFMEMORY;
  const ObjectRef guard(made);
  made->source_.Assign(source);
  return made->QueryInterface(IID_IRowCursor, reinterpret_cast<void**>(cursor));
}

bool QueryTableCursor::InterfaceGateOpen(int gate) const noexcept { return gate != 1 || table_->HasShape(); }

bool QueryTableCursor::PrepareFilter(IRowFilter* filter) {
  if (!filter) return true;
  // Outside key mode the source searches with the caller's own filter object. In key mode the
  // changes go to a duplicate, so that the caller's filter keeps its texts.
  if (table_->Mode() != QueryOidMode::OidFromKeys) {
    filter_.Assign(filter);
    return true;
  }
  auto duplicable = InterfacePtr<IDuplicable>::ConstructQuery(filter);
  InterfacePtr<IUnknown> copy;
  if (!duplicable || FAILED(duplicable->Duplicate(copy.Reset())) || FAILED(filter_.QueryFrom(copy))) return false;
  BString where;
  if (FAILED(filter->WhereClause(&where))) return false;
  if (SysStringLen(where) && !PrepareWhereClause(TextOf(where))) return false;
  PrepareSubFields(filter);
  return true;
}

bool QueryTableCursor::PrepareWhereClause(const String& where) {
  evaluator_ = std::make_unique<WhereClauseEvaluator>(where);
  // A clause that merely lacks field types counts as readable here, since the types are bound at
  // the end of this method.
  if (!evaluator_->IsValid() && evaluator_->GetErrorCode() != kWhereNeedsFieldTypes) {
    evaluator_.reset();
    return false;
  }
  StringArray names;
  evaluator_->GetFieldNames(names);
  const Delimiters delimiters = DelimitersOf(table_->WorkspaceObject());
  StringArray bare;
  bool namesObjectId = false;
  for (const String& name : names) {
    bare.Add(UndelimitedName(name, delimiters));
    namesObjectId = namesObjectId || bare[bare.Count() - 1].CompareNoCase(table_->OidFieldName().View()) == 0;
  }
  const String undelimited = UndelimitedWhere(where, bare, delimiters);
  // The evaluator served only to list the field names; dropping it leaves the filtering to the
  // source and makes Accepts pass every row.
  if (!namesObjectId) {
    evaluator_.reset();
    return SUCCEEDED(filter_->SetWhereClause(BString(undelimited)));
  }
  // Types, positions and values all follow the order of GetFieldNames, which ties each value to
  // its name in the clause. A name that the table does not have keeps position -1 and type -1.
  BaseArray<int32_t> types(16);
  for (const String& name : bare) {
    LONG position = -1, type = -1;
    table_->FieldList()->FindField(BString(name), &position);
    InterfacePtr<IFieldDefinition> field;
    if (position >= 0 && SUCCEEDED(table_->FieldList()->FieldAt(position, field.Reset()))) field->Type(&type);
    evaluatorFields_.push_back(position);
    types.Add(type);
  }
  evaluatorValues_.resize(evaluatorFields_.size());
  evaluator_->BindFieldTypes(types);
  return SUCCEEDED(filter_->SetWhereClause(BString(u"")));
}

// Drops the object-ID field and adds the key fields, because VirtualOid works out a row's number
// from their values. With the object-ID field OID and the key ID, the list "OID,NAME" becomes NAME
// and ID, and "OID" alone becomes just ID.
void QueryTableCursor::PrepareSubFields(IRowFilter* filter) {
  BString subFields;
  filter->SubFields(&subFields);
  const DelimitedList items(TextOf(subFields), u',', TRUE);
  std::vector<String> kept;
  for (LONG i = 0; i < items.Count(); ++i)
    if (items.Item(i).CompareNoCase(table_->OidFieldName().View()) != 0) kept.push_back(items.Item(i));
  // An empty list, or one with only "*" left (as from "OID,*"), takes the query's own sub-fields
  // below.
  if (items.Count() > 0 && !(kept.size() == 1 && kept.front() == String(u"*"))) {
    for (const String& key : table_->KeyFieldNames()) {
      bool held = false;
      for (const String& item : kept) held = held || item.CompareNoCase(key.View()) == 0;
      if (!held) kept.push_back(key);
    }
    filter_->SetSubFields(BString(u""));
    for (const String& item : kept) filter_->AddSubField(BString(item));
    return;
  }
  BString querySubFields;
  if (SUCCEEDED(table_->QuerySubFields(&querySubFields))) filter_->SetSubFields(querySubFields);
}

// IRowCursor

HRESULT QueryTableCursor::FindField(BSTR name, LONG* position) {
  if (!position) return E_POINTER;
  return table_->FieldList()->FindField(name, position);
}

HRESULT QueryTableCursor::Fields(IFieldList** fields) { return table_->Fields(fields); }

HRESULT QueryTableCursor::RowObject(InterfacePtr<QueryTableRow>& row) {
  // A recycling cursor hands out one object throughout, so a row the caller still holds shows the
  // new source row after the next read.
  if (recycling_ && cachedRow_) {
    row = cachedRow_;
    return S_OK;
  }
  row.Attach(NewComObject<QueryTableRow>(nullptr));
  if (!row) return E_OUTOFMEMORY;
  const HRESULT hr = row->Bind(table_->FieldList(), tableReference_.Get(),
                               table_->Mode() == QueryOidMode::OidFromKeys ? VARIANT_TRUE : VARIANT_FALSE);
  if (SUCCEEDED(hr) && recycling_) cachedRow_ = row;
  return hr;
}

bool QueryTableCursor::Accepts(QueryTableRow* row) {
  if (!evaluator_) return true;
  BaseArray<Variant*> values(16);
  for (size_t i = 0; i < evaluatorFields_.size(); ++i) {
    // Cleared first, as the result of GetValue is not checked and the previous row's value could
    // otherwise be matched again.
    evaluatorValues_[i].Clear();
    row->GetValue(evaluatorFields_[i], &evaluatorValues_[i]);
    values.Add(&evaluatorValues_[i]);
  }
  return evaluator_->Matches(values);
}

HRESULT QueryTableCursor::NextRow(IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  if (!source_) return E_FAIL;
  InterfacePtr<QueryTableRow> made;
  InterfacePtr<IStoredRow> sourceRow;
  for (;;) {
    HRESULT hr = source_->NextRow(sourceRow.Reset());
    if (hr != S_OK) return hr;
    // Made at most once per call and only after a source row has arrived: an empty result makes
    // none, and refused rows reuse the same object.
    if (!made && FAILED(hr = RowObject(made))) return hr;
    made->SetSourceRow(sourceRow.Get());
    // The number must be set before Accepts, which reads the object-ID field through this row. For
    // OID = 3, source rows numbered 1 and 2 are refused and the loop reads on.
    if (table_->Mode() == QueryOidMode::OidFromKeys) made->SetVirtualOid(table_->VirtualOid(sourceRow.Get()));
    if (Accepts(made.Get())) break;
  }
  *row = static_cast<IFeatureRow*>(made.Get());
  (*row)->AddRef();
  return S_OK;
}

HRESULT QueryTableCursor::UpdateRow(IStoredRow*) { return E_FAIL; }
HRESULT QueryTableCursor::DeleteRow() { return E_FAIL; }
HRESULT QueryTableCursor::InsertRow(IRowValues*, VARIANT*) { return E_FAIL; }
HRESULT QueryTableCursor::Flush() { return E_FAIL; }

HRESULT QueryTableCursor::NextFeature(IFeatureRow** feature) {
  if (!feature) return E_POINTER;
  *feature = nullptr;
  InterfacePtr<IStoredRow> row;
  const HRESULT hr = NextRow(row.Reset());
  if (hr != S_OK || !row) return hr;
  return row->QueryInterface(IID_IFeatureRow, reinterpret_cast<void**>(feature));
}

HRESULT QueryTableCursor::UpdateFeature(IFeatureRow*) { return E_FAIL; }
HRESULT QueryTableCursor::DeleteFeature() { return E_FAIL; }
HRESULT QueryTableCursor::InsertFeature(IFeatureRow*, VARIANT*) { return E_FAIL; }
