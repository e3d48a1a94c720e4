/*
 * Joins two system tables in one query to find the domain names, then walks the cursor and merges
 * each name into the caller's list. The query builder needs a SystemTableQuery that is already
 * open. Duplicates are found by a linear search of the list itself.
 */
#include "dictionary/attribute_rules.h"

#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "interfaces/rows.h"
#include "interfaces/rules.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace {

// The query of the class's rule domains: GDB_AttrRules (T1) joined to its GDB_ValidRules rows (T2)
// of the attribute-rule type and the class. E_FAIL when the definition cannot be made.
HRESULT NewRuleDomainsQuery(const SystemTableQuery& attrRules, LONG classId, IQueryDefinition** query) {
  BString validRules;
  HRESULT hr = attrRules.Naming()->QualifySystemTableName(GDB_ValidRules::kTable, &validRules);
  if (FAILED(hr)) return hr;
  // For class 7 the condition reads T2.RuleType = 1 AND T2.ClassID = 7 AND T2.ID = T1.RuleID.
  String tables, where;
  tables.Format(u"%s T1,%s T2", attrRules.Table(), TextOf(validRules));
  where.Format(u"T2.%s = %d AND T2.%s = %d AND T2.%s = T1.%s", GDB_ValidRules::RuleType, kRuleTypeAttribute,
               GDB_ValidRules::ClassID, classId, GDB_ValidRules::ID, GDB_AttrRules::RuleID);
  InterfacePtr<IQueryDefinition> made;
  if (FAILED(attrRules.NewQuery(TextOf(GDB_AttrRules::DomainName), where, made.Reset())) ||
      FAILED(made->SetTables(BString(tables))))
    return E_FAIL;
  *query = made.Detach();
  return S_OK;
}

}  // namespace

HRESULT ListAttributeRuleDomains(IWorkspace* workspace, LONG classId, StringArray* names) {
  if (!names) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery attrRules;
    HRESULT hr = attrRules.Open(workspace, GDB_AttrRules::kTable);
    InterfacePtr<IQueryDefinition> query;
    if (SUCCEEDED(hr)) hr = NewRuleDomainsQuery(attrRules, classId, query.Reset());
    InterfacePtr<IRowCursor> cursor;
    if (SUCCEEDED(hr)) hr = query->Evaluate(cursor.Reset());
    LONG position = -1;
    if (SUCCEEDED(hr)) hr = FindColumn(cursor.Get(), TextOf(GDB_AttrRules::DomainName), &position);
    // Each step above runs only if the one before it succeeded, so this one check covers them all.
    if (FAILED(hr)) return hr;
    InterfacePtr<IStoredRow> row;
    while ((hr = cursor->NextRow(row.Reset())) == S_OK) {
      Variant value;
      if (FAILED(hr = row->GetValue(position, &value))) return hr;
      String name;
      if (SUCCEEDED(StoredValueAsText(value, &name))) AddNameOnce(name, names);
    }
    // The loop ends at the first answer other than S_OK: a success code such as S_FALSE becomes
    // S_OK, a failure is passed on.
    return FAILED(hr) ? hr : S_OK;
  });
}

LONG AddNameOnce(const String& name, StringArray* names) {
  const LONG found = FindNameNoCase(name, *names);
  // With Roads and Zones listed, roads gives 0 and adds nothing, while Pipes is appended and gives
  // 2.
  return found >= 0 ? found : names->Add(name);
}

LONG FindNameNoCase(const String& name, const StringArray& names) {
  for (LONG index = names.Count() - 1; index >= 0; --index)
    if (names[index].CompareNoCase(name.View()) == 0) return index;
  return -1;
}
