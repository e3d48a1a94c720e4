/*
 * Turns key values of rows into text for SQL clauses and map lookups, and runs the searches built
 * on that text. Key values are converted by ValueKeyText, so a value gives the same characters
 * wherever it is read, apart from the doubling of apostrophes that a caller asks for.
 * ObjectIdsForKeys and KeyObjectIdMap go back from key texts to objects; they expect finished SQL
 * literals, as KeyValueText makes them with `quote` set. Both skip the search when the key field
 * is the object-ID field. The functions share no state, and those that build strings mostly run
 * inside GuardedAccess.
 */
#include "relationships/key_clauses.h"

#include <algorithm>
#include <charconv>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "interfaces/relationships.h"
#include "interfaces/selections.h"
#include "relationships/relationship_guards.h"
#include "schema/sql_text.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"

namespace {

// The name of `table`'s object-ID field. S_OK; E_FAIL when it cannot be read.
HRESULT OidFieldName(IRowTable* table, String* name) {
  BString text;
  if (FAILED(table->OIDFieldName(&text))) return E_FAIL;
  *name = TextOf(text);
  return S_OK;
}

// Field names are compared without regard to case. An empty object-ID name matches nothing, not
// even an empty key field.
bool IsOidField(const String& oidField, const String& keyField) {
  return !oidField.IsEmpty() && oidField.CompareNoCase(keyField.View()) == 0;
}

// "<key field> IN ( k1, k2 )" over keys[first, end), the field delimited by `quotedKeyField`.
String KeyBatchClause(const String& quotedKeyField, const StringArray& keys, LONG first, LONG end) {
  // The keys go in as they are, so they must already be literals: 'A1' and 'B2' give CODE IN (
  // 'A1', 'B2' ) for a field CODE. The range must not be empty, which the loop in SearchKeyBatches
  // ensures.
  String clause = quotedKeyField + u" IN ( ";
  for (LONG i = first; i < end; ++i) {
    if (i > first) clause += u", ";
    clause += keys[i];
  }
  clause += u" )";
  return clause;
}

// Searches `table` for the rows whose `keyField` value is one of `keys`, kKeysPerStatement keys per
// search, reading the object-ID and key fields with recycling, and hands each row to `onRow`
// (answering an HRESULT). S_OK; E_FAIL when the filter cannot be made or a search or a step fails;
// the first failure of `onRow`.
template <class OnRow>
HRESULT SearchKeyBatches(IRowTable* table, const String& oidField, const String& keyField, const StringArray& keys,
                         OnRow&& onRow) {
  // One filter serves all batches; only its where clause changes between them.
  InterfacePtr<IRowFilter> filter;
  if (FAILED(filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER))) return E_FAIL;
  String subFields;
  subFields.Format(u"%s , %s", oidField, keyField);
  if (FAILED(filter->SetSubFields(BString(subFields)))) return E_FAIL;
  const String quotedKeyField = SqlNameQuoter::ForDataset(table).Identifier(keyField.View());
  for (LONG first = 0; first < keys.Count(); first += kKeysPerStatement) {
    // The last batch may be shorter: 250 keys at a limit of 100 would run as 0 to 99, 100 to 199
    // and 200 to 249. Without keys there is no search and the result is S_OK.
    const LONG end = std::min(keys.Count(), first + kKeysPerStatement);
    if (FAILED(filter->SetWhereClause(BString(KeyBatchClause(quotedKeyField, keys, first, end))))) return E_FAIL;
    InterfacePtr<IRowCursor> cursor;
    if (FAILED(table->Search(filter.Get(), VARIANT_TRUE, cursor.Reset()))) return E_FAIL;
    InterfacePtr<IStoredRow> row;
    HRESULT hr;
    // The cursor recycles its row, so `onRow` must take what it needs and not keep the row. A step
    // that is neither S_OK nor a failure is the normal end.
    while ((hr = cursor->NextRow(row.Reset())) == S_OK)
      if (HRESULT rowHr = onRow(row.Get()); FAILED(rowHr)) return rowHr;
    if (FAILED(hr)) return E_FAIL;
  }
  return S_OK;
}

// What a key value is: NULL, EMPTY, a text, or another value whose text is its conversion.
enum class KeyKind { kNull, kEmpty, kText, kOther };

// `value` as text appended to *text (nothing for NULL and EMPTY): a text as stored, its apostrophes
// doubled when `doubled`; an integer in decimal, as VariantChangeType writes it but without its
// detour through a BSTR (keys are read for every source and related object); any other value
// converted by VariantChangeType. S_OK with *kind; E_FAIL when it cannot be converted. Throws
// std::bad_alloc.
HRESULT ValueKeyText(const VARIANT& value, bool doubled, std::u16string* text, KeyKind* kind) {
  switch (value.vt) {
    case VT_EMPTY: *kind = KeyKind::kEmpty; return S_OK;
    case VT_NULL: *kind = KeyKind::kNull; return S_OK;
    case VT_BSTR: {
      *kind = KeyKind::kText;
      // The length comes from SysStringLen, which is 0 for a null BSTR, so such a value counts as
      // an empty text.
      const std::u16string_view stored(value.bstrVal, SysStringLen(value.bstrVal));
      if (doubled)
        AppendQuotesDoubled(stored, text);
      else
        text->append(stored);
      return S_OK;
    }
    case VT_I4:
    case VT_I2: {
      *kind = KeyKind::kOther;
      // Sixteen characters are enough, as the longest value, -2147483648, takes eleven.
      char digits[16];
      const char* end = std::to_chars(digits, digits + sizeof digits, value.vt == VT_I4 ? value.lVal : value.iVal).ptr;
      char16_t units[16];
      const auto count = size_t(std::copy(static_cast<const char*>(digits), end, units) - units);
      text->append(units, count);
      return S_OK;
    }
    default: {
      Variant converted;
      if (FAILED(VariantChangeType(&converted, &value, 0, VT_BSTR))) return E_FAIL;
      *kind = KeyKind::kOther;
      text->append(converted.bstrVal, SysStringLen(converted.bstrVal));
      return S_OK;
    }
  }
}

// ValueKeyText of the value at `index` of `row`; E_FAIL when it cannot be read either.
HRESULT ReadKeyText(IStoredRow* row, LONG index, bool doubled, std::u16string* text, KeyKind* kind) {
  Variant value;
  if (FAILED(row->GetValue(index, &value))) return E_FAIL;
  return ValueKeyText(value, doubled, text, kind);
}

}  // namespace

// With `quote`, the text O'Hara gives 'O''Hara'; without it, O'Hara. The integer 42 gives 42 both
// ways. NULL answers S_FALSE and EMPTY answers E_FAIL, both with an empty text.
HRESULT KeyValueText(IStoredRow* row, LONG index, bool quote, String* text) {
  if (!row || !text) return E_POINTER;
  return GuardedAccess([&]() -> HRESULT {
    text->Empty();
    std::u16string key;
    KeyKind kind = KeyKind::kNull;
    const HRESULT hr = ReadKeyText(row, index, quote, &key, &kind);
    if (hr != S_OK) return hr;
    if (kind == KeyKind::kEmpty) return E_FAIL;
    if (kind == KeyKind::kNull) return S_FALSE;
    *text = String(key.data(), LONG(key.size()));
    if (quote && kind == KeyKind::kText) *text = String(u"'") + *text + u"'";
    return S_OK;
  });
}

HRESULT KeyMapTextInto(IStoredRow* row, LONG index, std::u16string* text, bool* quoted) {
  if (!row || !text) return E_POINTER;
  Variant value;
  if (SUCCEEDED(row->GetValue(index, &value))) return KeyMapTextOf(value, text, quoted);
  // The outputs are cleared here too, so a caller using one string for many rows does not see the
  // previous key after a failed read.
  text->clear();
  if (quoted) *quoted = false;
  return E_FAIL;
}

// Gives the text with apostrophes doubled but without the enclosing ones; `quoted` tells whether a
// literal needs them. NULL and EMPTY both answer S_FALSE here, whereas KeyValueText fails on
// EMPTY.
HRESULT KeyMapTextOf(const VARIANT& value, std::u16string* text, bool* quoted) {
  if (!text) return E_POINTER;
  return GuardedAccess([&]() -> HRESULT {
    text->clear();
    if (quoted) *quoted = false;
    KeyKind kind = KeyKind::kNull;
    const HRESULT hr = ValueKeyText(value, true, text, &kind);
    if (hr != S_OK || kind == KeyKind::kEmpty || kind == KeyKind::kNull) {
      text->clear();
      return hr == S_OK ? S_FALSE : hr;
    }
    if (quoted) *quoted = kind == KeyKind::kText;
    return S_OK;
  });
}

HRESULT KeyMapText(IStoredRow* row, LONG index, String* text, String* literal) {
  if (!row || !text) return E_POINTER;
  std::u16string key;
  bool quoted = false;
  const HRESULT hr = KeyMapTextInto(row, index, &key, &quoted);
  return GuardedAccess([&]() -> HRESULT {
    *text = String(key.data(), LONG(key.size()));
    // Both outputs come from one read: O'Hara gives O''Hara as text and 'O''Hara' as literal.
    // Where no key was read, both are empty and `hr` tells why.
    if (literal) *literal = quoted ? String(u"'") + *text + u"'" : *text;
    return hr;
  });
}

HRESULT KeyValueTextUnquoted(IStoredRow* row, LONG index, String* text) {
  return KeyValueText(row, index, false, text);
}

// Makes the part after the field name, such as " = 42" or " = 'A1'". Unless the key was read with
// S_OK, the clause is empty and the result is passed on.
HRESULT KeyEqualsClause(IStoredRow* row, LONG index, String* clause) {
  if (!clause) return E_POINTER;
  String literal;
  const HRESULT hr = KeyValueText(row, index, true, &literal);
  return GuardedAccess([&]() -> HRESULT {
    *clause = hr == S_OK ? String(u" = ") + literal : String();
    return hr;
  });
}

// Lists the literals of all objects that have a usable key; the keys 4, NULL and 9 give IN ( 4, 9
// ). Only running out of memory ends the walk early. On S_FALSE the list has no entries and must
// not go into a statement.
HRESULT KeyInListClause(IObjectSet* objects, LONG index, String* clause) {
  if (!objects || !clause) return E_POINTER;
  return GuardedAccess([&]() -> HRESULT {
    String list(u"IN ( ");
    bool listed = false;
    objects->Reset();
    InterfacePtr<IUnknown> object;
    while (objects->Next(object.Reset()) == S_OK) {
      auto row = InterfacePtr<IStoredRow>::ConstructQuery(object);
      String literal;
      if (!row) continue;
      const HRESULT hr = KeyValueText(row.Get(), index, true, &literal);
      if (hr == E_OUTOFMEMORY) return hr;
      if (hr != S_OK) continue;
      if (listed) list += u", ";
      list += literal;
      listed = true;
    }
    list += u" )";
    *clause = list;
    return listed ? S_OK : S_FALSE;
  });
}

// Starts from an empty selection and adds the IDs to it. The cursor does not recycle, so callers
// may keep the rows, as LoadRelationshipRowsAndKeys does.
HRESULT SearchByObjectIds(IRowTable* table, std::span<const LONG> ids, IRowFilter* filter, IRowCursor** cursor) {
  if (!table || !cursor) return E_POINTER;
  *cursor = nullptr;
  InterfacePtr<IObjectIdSelection> selection;
  HRESULT hr = table->Select(nullptr, kSelectionTypeIds, kSelectionOptionEmpty, nullptr, selection.Reset());
  if (SUCCEEDED(hr) && !ids.empty()) hr = selection->AddList(LONG(ids.size()), ids.data());
  if (SUCCEEDED(hr)) hr = selection->Search(filter, VARIANT_FALSE, cursor);
  return hr;
}

HRESULT ObjectIdsForKeys(IRowTable* table, const String& keyField, const StringArray& keys, IObjectIdSet** ids) {
  if (!table || !ids) return E_POINTER;
  *ids = nullptr;
  return GuardedAccess([&]() -> HRESULT {
    InterfacePtr<IObjectIdSet> set;
    String oidField;
    if (FAILED(set.CreateInstance(CLSID_FIDSet, nullptr, CLSCTX_INPROC_SERVER))) return E_FAIL;
    if (FAILED(OidFieldName(table, &oidField))) return E_FAIL;
    // The key texts are the object IDs themselves, "17" giving 17, so no search is made and no ID
    // is checked for existence.
    if (IsOidField(oidField, keyField)) {
      for (const String& key : keys)
        if (FAILED(set->Add(key.ToLong()))) return E_FAIL;
    } else {
      const HRESULT hr = SearchKeyBatches(table, oidField, keyField, keys, [&](IStoredRow* row) -> HRESULT {
        LONG oid = -1;
        return FAILED(row->OID(&oid)) || FAILED(set->Add(oid)) ? E_FAIL : S_OK;
      });
      if (FAILED(hr)) return hr;
    }
    *ids = set.Detach();
    return S_OK;
  });
}

HRESULT KeyObjectIdMap(IRowTable* table, const String& keyField, const StringArray& keys, StringHash<LONG>& map) {
  if (!table) return E_POINTER;
  return GuardedAccess([&]() -> HRESULT {
    String oidField;
    if (FAILED(OidFieldName(table, &oidField))) return E_FAIL;
    if (IsOidField(oidField, keyField)) {
      // The key text is stored in the same form as it came in, so callers find it with the text
      // they passed.
      for (const String& key : keys) map.Set(key.c_str(), key.ToLong());
      return S_OK;
    }
    LONG keyIndex = -1;
    if (FAILED(table->FindField(BString(keyField), &keyIndex))) return E_FAIL;
    return SearchKeyBatches(table, oidField, keyField, keys, [&](IStoredRow* row) -> HRESULT {
      LONG oid = -1;
      String text;
      // Read with quoting on, so that the map's texts match the literals in `keys`.
      const HRESULT hr = KeyValueText(row, keyIndex, true, &text);
      if (hr == E_OUTOFMEMORY) return hr;
      // The rows were found by their key, so one without a readable key is a failure and not a row
      // to skip.
      if (hr != S_OK || FAILED(row->OID(&oid))) return E_FAIL;
      map.Set(text.c_str(), oid);
      return S_OK;
    });
  });
}

HRESULT SearchWhere(IRowTable* table, const String& where, const String& subFields, VARIANT_BOOL recycling,
                    IRowCursor** rows) {
  *rows = nullptr;
  InterfacePtr<IRowFilter> filter;
  // Empty `subFields` leave the filter's own field choice in place. Every failure becomes E_FAIL,
  // with `*rows` set to null at the start; `rows` itself must not be null.
  if (!table || FAILED(filter.CreateInstance(CLSID_QueryFilter, nullptr, CLSCTX_INPROC_SERVER)) ||
      FAILED(filter->SetWhereClause(BString(where))) ||
      (!subFields.IsEmpty() && FAILED(filter->SetSubFields(BString(subFields)))))
    return E_FAIL;
  return FAILED(table->Search(filter.Get(), recycling, rows)) ? E_FAIL : S_OK;
}
