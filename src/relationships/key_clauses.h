// Key clauses: how the relationship classes find related objects by key. The key value of an
// object becomes SQL literal text; literals become "= value" and "IN ( ... )" where clauses over
// the other class's key field; lists of key literals become object IDs (30 keys per statement).
// The keyed and attributed relationship classes and the related-objects cursor call them; they use
// nothing of a relationship class and keep no state. Every text value is written as a string
// literal by SqlTextLiteral (schema/sql_text.h), its apostrophes doubled; other values are
// converted to text by VariantChangeType, which writes numbers with "." in every locale (dates as
// YYYY-MM-DD), and stand bare. Field names in where clauses are delimited by the class's dialect
// (a key name is one identifier). Error information is recorded only for E_OUTOFMEMORY. The thread
// that owns the objects passed.
#pragma once

#include <span>
#include <string>

#include "com/string_hash.h"
#include "interfaces/filters.h"
#include "interfaces/idsets.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "wendle/object_set.h"
#include "wendle/string.h"
#include "wendle/string_array.h"

// Keys go to the database at most this many per statement (ObjectIdsForKeys, KeyObjectIdMap).
inline constexpr LONG kKeysPerStatement = 30;

// The value at `index` of `row` as key text: a text value as a string literal when `quote` (between
// apostrophes, its own apostrophes doubled), else as it is; any other value converted to text and
// never quoted. S_OK; S_FALSE with an empty text for a NULL value; E_FAIL with an empty text when
// the value cannot be read, is VT_EMPTY or cannot be converted; E_POINTER; E_OUTOFMEMORY.
HRESULT KeyValueText(IStoredRow* row, LONG index, bool quote, String* text);
// KeyValueText without quoting: the text a key holds, for comparing and storing, never for SQL.
HRESULT KeyValueTextUnquoted(IStoredRow* row, LONG index, String* text);

// The key text under which the related-objects cursor files and looks up objects: a text value with
// its apostrophes doubled (SqlQuotesDoubled) but not quoted, any other value converted as
// KeyValueText converts it; texts compare exactly. *literal (may be null) receives the value as
// KeyValueText with quoting writes it into SQL. S_OK; S_FALSE with empty texts for a NULL or EMPTY
// value; E_FAIL when the value cannot be read or converted; E_POINTER; E_OUTOFMEMORY.
HRESULT KeyMapText(IStoredRow* row, LONG index, String* text, String* literal = nullptr);
// KeyMapText into a text the caller reuses (no allocation once it is large enough): *text becomes the
// key text (empty for S_FALSE and failures), *quoted (may be null) whether the value is a text, whose
// SQL literal is then the key text between apostrophes (else the key text itself). KeyMapText's
// answers.
HRESULT KeyMapTextInto(IStoredRow* row, LONG index, std::u16string* text, bool* quoted = nullptr);
// KeyMapTextInto of a value read already. KeyMapText's answers but for reading.
HRESULT KeyMapTextOf(const VARIANT& value, std::u16string* text, bool* quoted = nullptr);

// *clause = " = " and the quoted key text of `row` at `index`. S_OK; any other answer of
// KeyValueText (S_FALSE for a NULL key) with an empty clause.
HRESULT KeyEqualsClause(IStoredRow* row, LONG index, String* clause);

// *clause = "IN ( " + the quoted key texts at `index` of the objects of `objects`, in set order,
// joined by ", " + " )". The set is walked from its start (Reset); objects that are no stored rows,
// NULL keys and keys that cannot be read are left out. However many objects: callers batch. S_OK
// when a key was listed; S_FALSE with "IN (  )" when none was; E_POINTER; E_OUTOFMEMORY.
HRESULT KeyInListClause(IObjectSet* objects, LONG index, String* clause);

// A cursor over the rows of `table` whose object IDs are `ids`, through an empty ID selection of the
// table that receives every ID in one call, searched with `filter` (null: every field) without
// recycling. S_OK; the first failure of the selection, the adding or the search; E_POINTER.
HRESULT SearchByObjectIds(IRowTable* table, std::span<const LONG> ids, IRowFilter* filter, IRowCursor** cursor);
// A search of `table` for the rows meeting `where`, reading `subFields` (empty: every field) and
// recycling rows when asked. S_OK; E_FAIL (*rows null) for a null table, the filter or the search.
HRESULT SearchWhere(IRowTable* table, const String& where, const String& subFields, VARIANT_BOOL recycling,
                    IRowCursor** rows);

// A new FIDSet of the object IDs of the rows of `table` whose `keyField` value is one of `keys`.
// REQUIRES: each key is an SQL literal as KeyValueText with quoting makes it; the texts are used
// unchanged. When `keyField` is the object-ID field (ignoring case) the keys are the IDs (read as
// integers) and nothing is searched; otherwise the table is searched kKeysPerStatement keys at a time
// with the sub-fields object ID and key field. S_OK; E_FAIL when a search or a step fails (*ids
// null); E_POINTER; E_OUTOFMEMORY.
HRESULT ObjectIdsForKeys(IRowTable* table, const String& keyField, const StringArray& keys, IObjectIdSet** ids);

// Fills `map` from key text to object ID: every row of `table` whose `keyField` value is one of
// `keys` (REQUIRES as ObjectIdsForKeys) is entered under its quoted key text; a text met again takes
// the later row's ID. When `keyField` is the object-ID field (ignoring case) each key is entered
// under itself with its integer value and nothing is searched. S_OK; E_FAIL when a search, a step or
// a row's key text fails (the entries made stay); E_POINTER; E_OUTOFMEMORY.
HRESULT KeyObjectIdMap(IRowTable* table, const String& keyField, const StringArray& keys, StringHash<LONG>& map);
