/*
 * Composes the SQL conditions that limit a query to the object IDs of a selection, and adds them
 * to a filter. A caller first takes a private copy of its filter with CopyQueryFilter, then builds
 * a clause from an ID list or a sub-query, and joins it on with AppendWhereClause. The copy comes
 * first because AppendWhereClause changes the filter it is given.
 */
#include "schema/id_set_where_clause.h"

#include <new>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "wendle/hand_out.h"
#include "schema/sql_text.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"

namespace {

// `table`'s object-ID field name, trimmed and delimited (a join's is qualified by its table); an
// unreadable name is empty.
String ObjectIdField(IRowTable* table, const SqlNameQuoter& quoter) {
  BString name;
  // A failed read is not reported; the name just stays empty. Blanks are trimmed before quoting,
  // since inside the delimiters they would become part of the name.
  if (table) table->OIDFieldName(&name);
  String field = TextOf(name);
  field.TrimLeft();
  field.TrimRight();
  return quoter.ColumnName(field);
}

// `dataset`'s name as the provider gives it; empty when it cannot be read.
String DatasetName(IDataset* dataset) {
  BString name;
  if (dataset) dataset->Name(&name);
  return TextOf(name);
}

// Runs a composing body, turning exhausted memory into E_OUTOFMEMORY.
template <class Body>
HRESULT Compose(Body&& body) noexcept {
  // Only bad_alloc is caught; another exception would meet noexcept and end the program.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace

HRESULT CopyQueryFilter(IUnknown* source, IRowFilter** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  InterfacePtr<IUnknown> made;
  if (source) {
    InterfacePtr<IDuplicable> duplicable;
    if (FAILED(duplicable.QueryFrom(source)) || FAILED(duplicable->Duplicate(made.Reset())) || !made) return E_FAIL;
  } else {
    const HRESULT hr = made.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_SERVER_CONTEXTS);
    if (FAILED(hr)) return hr;
  }
  InterfacePtr<IRowFilter> filter;
  if (FAILED(filter.QueryFrom(made))) return E_FAIL;
  *copy = filter.Detach();
  return S_OK;
}

HRESULT BuildIdSubqueryClause(IRowTable* table, IDataset* idTable, const String& idColumn,
                              const String& keyColumn, LONG keyValue, VARIANT_BOOL negate, String* clause) {
  if (!clause) return E_POINTER;
  return Compose([&] {
    const SqlNameQuoter quoter = SqlNameQuoter::ForDataset(table);
    String text = ObjectIdField(table, quoter);
    if (negate) text += u" NOT ";
    String subquery;
    subquery.Format(u" IN ( SELECT %s FROM %s WHERE %s = %d ) ", quoter.Identifier(idColumn.View()),
                    quoter.TableName(DatasetName(idTable)), quoter.Identifier(keyColumn.View()), keyValue);
    text += subquery;
    *clause = std::move(text);
    return S_OK;
  });
}

HRESULT BuildIdListClause(IRowTable* table, LONG count, const LONG* ids, VARIANT_BOOL negate, String* clause) {
  // A null ids is accepted with a count of 0, which gives a list with nothing in it;
  // StoredSelectionCursor stops at an empty batch before coming here.
  if (!clause || (count > 0 && !ids)) return E_POINTER;
  return Compose([&] {
    const SqlNameQuoter quoter = SqlNameQuoter::ForDataset(table);
    String text = ObjectIdField(table, quoter);
    text += negate ? u" NOT IN ( " : u" IN ( ";
    // IDs 3 and 8 give the field name followed by IN ( 3, 8 ), in the order passed.
    text += SqlIdList({ids, size_t(count)}, u" ");
    text += u" ) ";
    *clause = std::move(text);
    return S_OK;
  });
}

HRESULT AppendWhereClause(IRowFilter* filter, const String& clause) {
  if (!filter) return E_POINTER;
  return Compose([&] {
    BString old;
    HRESULT hr = filter->WhereClause(&old);
    if (FAILED(hr)) return hr;
    String combined = clause;
    if (old.Length() > 0) {
      // The old clause in parentheses, so that an OR in it cannot escape the restriction.
      combined = u"( " + TextOf(old) + u" )";
      combined += u" AND ";
      // AND binds tighter than OR, so both sides get parentheses: A = 1 OR B = 2 joined with ID IN
      // ( 5 ) becomes ( A = 1 OR B = 2 ) AND ( ID IN ( 5 ) ).
      combined += u" ( " + clause + u" )";
    }
    return filter->SetWhereClause(BString(combined));
  });
}
