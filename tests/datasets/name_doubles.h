// Doubles of the name-enumerator tests: a query definition that forwards to the provider's and
// records the tables, sub-fields and where clause set on it (made through
// WorkspaceStandIn::MakeQueriesThrough), and a workspace name that opens a given workspace and
// answers a given workspace type. The test's thread.
#pragma once

#include <string>
#include <vector>

#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "interfaces/names.h"
#include "interfaces/tables.h"
#include "ole/bstr.h"
#include "test_support/workspace_name_stubs.h"

namespace names_test {

// The texts set on one query definition.
struct RecordedQuery {
  std::u16string tables, subFields, where;
};

class RecordingQueryDefinition final : public ComObject<IQueryDefinition> {
 public:
  RecordingQueryDefinition(IQueryDefinition* inner, std::vector<RecordedQuery>& log)
      : ComObjectOn(nullptr), inner_(inner), log_(log), index_(log.size()) {
    log_.emplace_back();
  }

  HRESULT Tables(BSTR* tables) override { return inner_->Tables(tables); }
  HRESULT SetTables(BSTR tables) override { return Record(&RecordedQuery::tables, tables, &IQueryDefinition::SetTables); }
  HRESULT SubFields(BSTR* subFields) override { return inner_->SubFields(subFields); }
  HRESULT SetSubFields(BSTR subFields) override {
    return Record(&RecordedQuery::subFields, subFields, &IQueryDefinition::SetSubFields);
  }
  HRESULT WhereClause(BSTR* where) override { return inner_->WhereClause(where); }
  HRESULT SetWhereClause(BSTR where) override {
    return Record(&RecordedQuery::where, where, &IQueryDefinition::SetWhereClause);
  }
  HRESULT Evaluate(IRowCursor** cursor) override { return inner_->Evaluate(cursor); }
  HRESULT EvaluateRecycling(VARIANT_BOOL recycling, IRowCursor** cursor) override {
    return inner_->EvaluateRecycling(recycling, cursor);
  }

 private:
  HRESULT Record(std::u16string RecordedQuery::*field, BSTR text, HRESULT (IQueryDefinition::*set)(BSTR)) {
    log_[index_].*field = std::u16string(text ? text : u"", SysStringLen(text));
    return (inner_.Get()->*set)(text);
  }

  InterfacePtr<IQueryDefinition> inner_;
  std::vector<RecordedQuery>& log_;
  size_t index_;
};

// What WorkspaceStandIn::MakeQueriesThrough takes so that every query definition records into `log`.
inline auto RecordingQueries(std::vector<RecordedQuery>& log) {
  return [&log](IQueryDefinition* query) {
    InterfacePtr<IQueryDefinition> wrapped;
    wrapped.Attach(NewComObject<RecordingQueryDefinition>(query, log));
    return wrapped;
  };
}

// A workspace name whose Open hands out `workspace` (held) and whose WorkspaceType answers `type`
// with `typeAnswer`.
class WorkspaceNameOver final : public test_support::WorkspaceNameStubs<ComObject<INameMoniker, IWorkspaceName>> {
 public:
  WorkspaceNameOver(IUnknown* workspace, LONG type, HRESULT typeAnswer = S_OK)
      : WorkspaceNameStubs(nullptr), workspace_(workspace), type_(type), typeAnswer_(typeAnswer) {}

  HRESULT Open(IUnknown** object) override {
    *object = InterfacePtr<IUnknown>(workspace_).Detach();
    return S_OK;
  }
  HRESULT WorkspaceType(LONG* type) override {
    *type = type_;
    return typeAnswer_;
  }

 private:
  InterfacePtr<IUnknown> workspace_;
  LONG type_;
  HRESULT typeAnswer_;
};

}  // namespace names_test
