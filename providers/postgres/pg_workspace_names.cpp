// PgWorkspace's names: ISqlNameRules and ISystemTableNaming (pg_workspace.h says what they answer).
#include <string>
#include <vector>

#include "com/out_of_memory_guard.h"
#include "common/report_failure.h"
#include "common/sql_name_rules.h"
#include "common/sql_quoting.h"
#include "common/text_enumerator.h"
#include "postgres/pg_qualified_name.h"
#include "postgres/pg_workspace.h"
#include "system/text.h"
#include "wendle/hand_out.h"

// ISqlNameRules

HRESULT PgWorkspace::BuildQualifiedName(BSTR database, BSTR owner, BSTR table, BSTR* name) {
  // The three text copies are made inside the guarded lambda, so an allocation that fails there is
  // met by the guard too.
  return GuardOutOfMemory(IID_ISqlNameRules, [&] {
    return HandOutText(ComposeQualifiedName(WideTextOf(database), WideTextOf(owner), WideTextOf(table)), name);
  });
}

HRESULT PgWorkspace::QualifyColumnName(BSTR qualifiedTable, BSTR column, BSTR* name) {
  return GuardOutOfMemory(IID_ISqlNameRules, [&] { return HandOutColumnName(qualifiedTable, column, name); });
}

HRESULT PgWorkspace::SplitQualifiedName(BSTR name, BSTR* database, BSTR* owner, BSTR* table) {
  // The outputs run from the outermost part to the innermost; SplitColumnName gives the same
  // helper a fourth, for the column.
  return GuardOutOfMemory(IID_ISqlNameRules, [&] { return HandOutNameParts(name, {database, owner, table}); });
}

HRESULT PgWorkspace::SplitColumnName(BSTR name, BSTR* database, BSTR* owner, BSTR* table, BSTR* column) {
  return GuardOutOfMemory(IID_ISqlNameRules, [&] { return HandOutNameParts(name, {database, owner, table, column}); });
}

HRESULT PgWorkspace::FunctionName(LONG code, BSTR* name) { return HandOutFunctionName(code, name); }
HRESULT PgWorkspace::SpecialCharacter(LONG code, BSTR* text) { return HandOutSpecialCharacter(code, text); }

HRESULT PgWorkspace::ReservedWords(IEnumBSTR** words) {
  if (!words) return E_POINTER;
  *words = nullptr;
  // The output is already null here, so a failing query leaves the caller no stale pointer.
  return GuardOutOfMemory(IID_ISqlNameRules, [&] {
    PgResult keywords;
    // The words come from the connected server, so they match its release. Catcode 'U' marks the
    // unreserved keywords; the rest stay, both the fully reserved, such as SELECT (R), and those
    // barred only in some uses, such as BETWEEN (C).
    const HRESULT hr = connection_->Execute(
        u"SELECT upper(word) FROM pg_catalog.pg_get_keywords() WHERE catcode <> 'U' ORDER BY word",
        IID_ISqlNameRules, &keywords);
    if (FAILED(hr)) return hr;
    std::vector<std::u16string> texts;
    for (int row = 0; row < keywords.Rows(); ++row) texts.push_back(keywords.Text(row, 0));
    return TextEnumerator::Create(std::move(texts), words);
  });
}

HRESULT PgWorkspace::InvalidCharacters(BSTR* characters) { return HandOutText(kInvalidNameCharacters, characters); }
// PostgreSQL's usual collations tell case apart ('Oak' = 'OAK' is false), so a caller wanting a
// caseless match must wrap both sides in the function UpperFunctionName gives.
HRESULT PgWorkspace::ComparisonsNeedUpper(VARIANT_BOOL* needUpper) { return HandOutFlag(true, needUpper); }

// ISystemTableNaming

HRESULT PgWorkspace::QualifySystemTableName(BSTR name, BSTR* qualified) {
  // The name goes back without a schema, since a bare GDB_ name already reaches the dictionary
  // schema.
  return GuardOutOfMemory(IID_ISystemTableNaming, [&] { return HandOutText(WideTextOf(name), qualified); });
}

HRESULT PgWorkspace::QualifyDatasetName(BSTR name, BSTR* qualified) {
  if (!qualified) return E_POINTER;
  *qualified = nullptr;
  return GuardOutOfMemory(IID_ISystemTableNaming, [&] {
    PgQualifiedName parts;
    // Whatever way Qualify fails, the caller gets E_INVALIDARG with the name in the text, and
    // *qualified stays null.
    if (FAILED(PgQualifiedName::Qualify(*connection_, WideTextOf(name), &parts)))
      return ReportFailure(E_INVALIDARG, IID_ISystemTableNaming, u"not a table's name: " + WideTextOf(name));
    return HandOutText(parts.Text(), qualified);
  });
}

HRESULT PgWorkspace::IsConnectedUser(BSTR owner, VARIANT_BOOL* connected) {
  // A bare name is of the schema bare names reach: the role's own, or the administrator's for a
  // role without one.
  const std::u16string named = SysStringLen(owner) ? WideTextOf(owner) : connection_->Schema();
  // Case is ignored, so owner GIS matches role gis. With an empty owner the schema's name decides:
  // role ann with schema ann gives true, with schema dbo false.
  return HandOutFlag(CompareNoCase(named, connection_->User()) == 0, connected);
}

// Shares FunctionName's helper, so both interfaces give the same function.
HRESULT PgWorkspace::UpperFunctionName(BSTR* name) { return HandOutFunctionName(kUpperFunction, name); }
