#include "com/method_bodies.h"
#include "network/composite_dataset_helper.h"

HRESULT CompositeDatasetHelper::BeginRuleTransaction(bool* started) { return ReturnNotImplemented(started); }
HRESULT CompositeDatasetHelper::CommitRuleTransaction(bool started) { return ReturnNotImplemented(started); }
HRESULT CompositeDatasetHelper::AbortRuleTransaction(bool started) { return ReturnNotImplemented(started); }
HRESULT CompositeDatasetHelper::OpenSystemTable(BSTR name, IRowTable** table, bool systemTable) {
  return ReturnNotImplemented(name, table, systemTable);
}
HRESULT CompositeDatasetHelper::DeleteRowsByID(BSTR name, LONG id) { return ReturnNotImplemented(name, id); }
HRESULT CompositeDatasetHelper::InsertValidRuleRow(IValidationRule* rule, VARIANT* newId) {
  return ReturnNotImplemented(rule, newId);
}
HRESULT CompositeDatasetHelper::DeleteValidRule(LONG ruleId, BSTR ruleTable, BSTR idColumn) {
  return ReturnNotImplemented(ruleId, ruleTable, idColumn);
}
HRESULT CompositeDatasetHelper::DeleteFromTableWhere(BSTR table, LONG id, BSTR column) {
  return ReturnNotImplemented(table, id, column);
}
