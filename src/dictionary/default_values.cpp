/*
 * Deletes and copies the stored default values of object classes. Both deletes share one template
 * that composes the statement from the class ID and the field name, with a callback adding a
 * subtype term or nothing. The copy passes the class column and the copied columns to
 * CopyClassRows, which moves the rows.
 */
#include "dictionary/default_values.h"

#include <array>

#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "workspace/system_table_schema.h"

namespace {

using Defaults = GDB_DefaultValues;

// The columns copied as stored, in the order of the copy's sub-fields.
const std::array<BSTR, 4> kCopiedColumns = {Defaults::FieldName, Defaults::Subtype, Defaults::DefaultString,
                                            Defaults::DefaultNumber};

// DELETE of the class's rows whose field matches `fieldName` ignoring case, narrowed by
// `moreTerms` (" AND ..." or empty, composed from the qualified table).
template <class MoreTerms>
HRESULT DeleteDefaultValues(IWorkspace* workspace, LONG classId, BSTR fieldName, MoreTerms moreTerms) {
  return AnswerOutOfMemory([&]() -> HRESULT {
    SystemTableQuery query;
    HRESULT hr = query.Open(workspace, Defaults::kTable);
    if (FAILED(hr)) return hr;
    String upperFunction;
    // Without the function the column could not be folded to match the upper-cased literal, so
    // nothing is deleted.
    if (FAILED(query.UpperFunction(&upperFunction))) return E_FAIL;
    const String fieldColumn = query.Column(Defaults::FieldName);
    String statement;
    // For class 5, field Height and subtype 2 the condition is ClassID = 5 AND UPPER(FieldName) =
    // 'HEIGHT' AND Subtype = 2, with qualified columns. An empty field name is compared as empty
    // text and so does not widen the delete to the whole class.
    statement.Format(u"DELETE FROM %s WHERE %s = %d AND %s%s", query.Table(), query.Column(Defaults::ClassID),
                     classId, NameMatchClause({{fieldColumn, fieldName, AbsentPart::kEmptyText}},
                                              NameMatch::kIgnoringCase, upperFunction),
                     moreTerms(query));
    return workspace->ExecuteSQL(BString(statement));
  });
}

}  // namespace

HRESULT DeleteDefaultValueRecord(IWorkspace* workspace, LONG classId, BSTR fieldName, LONG subtype) {
  return DeleteDefaultValues(workspace, classId, fieldName, [&](const SystemTableQuery& query) {
    String term;
    term.Format(u" AND %s = %d", query.Column(Defaults::Subtype), subtype);
    return term;
  });
}

HRESULT DeleteFieldDefaultValueRecords(IWorkspace* workspace, LONG classId, BSTR fieldName) {
  return DeleteDefaultValues(workspace, classId, fieldName, [](const SystemTableQuery&) { return String(); });
}

HRESULT CopyDefaultValues(IWorkspace* source, IWorkspace* destination, LONG sourceClassId, LONG destinationClassId) {
  return CopyClassRows(source, destination, Defaults::kTable, Defaults::ClassID, kCopiedColumns, sourceClassId,
                       destinationClassId);
}
