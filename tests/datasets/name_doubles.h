// Doubles of the name-object and name-enumerator tests: a query definition that forwards to the
// provider's and records the tables, sub-fields and where clause set on it (made through
// WorkspaceStandIn::MakeQueriesThrough), the E_NOTIMPL operations of a workspace name
// (WorkspaceNameStubs), a workspace name that opens a given workspace and answers a given
// workspace type, and a dataset name that answers IDatasetMoniker alone. The test's thread.
#pragma once

#include <string>
#include <vector>

#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "interfaces/names.h"
#include "interfaces/tables.h"
#include "ole/bstr.h"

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

// Every operation of a workspace name but Open answering E_NOTIMPL. Base lists INameMoniker and
// IWorkspaceName; a double derives from it and overrides what its test calls.
template <class Base>
class WorkspaceNameStubs : public Base {
 public:
  HRESULT PutMonikerText(BSTR text) override { return ReturnNotImplemented(text); }
  HRESULT MonikerText(BSTR* text) override { return ReturnNotImplemented(text); }
  HRESULT PathName(BSTR* out) override { return ReturnNotImplemented(out); }
  HRESULT SetPathName(BSTR value) override { return ReturnNotImplemented(value); }
  HRESULT FactoryProgID(BSTR* out) override { return ReturnNotImplemented(out); }
  HRESULT SetFactoryProgID(BSTR value) override { return ReturnNotImplemented(value); }
  HRESULT Category(BSTR* out) override { return ReturnNotImplemented(out); }
  HRESULT SetCategory(BSTR value) override { return ReturnNotImplemented(value); }
  HRESULT WorkspaceFactory(IWorkspaceProviderFactory** out) override { return ReturnNotImplemented(out); }
  HRESULT SetConnectionProperties(IPropertyCollection* value) override { return ReturnNotImplemented(value); }
  HRESULT ConnectionProperties(IPropertyCollection** out) override { return ReturnNotImplemented(out); }
  HRESULT WorkspaceType(LONG* out) override { return ReturnNotImplemented(out); }
  HRESULT FactoryFlag(VARIANT* out) override { return ReturnNotImplemented(out); }

 protected:
  using Base::Base;
};

// A workspace name whose Open hands out `workspace` (held) and whose WorkspaceType answers `type`
// with `typeAnswer`.
class WorkspaceNameOver final : public WorkspaceNameStubs<ComObject<INameMoniker, IWorkspaceName>> {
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

// A dataset name answering IDatasetMoniker alone (no IFeatureDatasetNameInfo): every put succeeds,
// WorkspaceName answers `workspaceNameAnswer` with null, the other gets E_NOTIMPL.
class DatasetNameDouble final : public ComObject<IDatasetMoniker> {
 public:
  explicit DatasetNameDouble(HRESULT workspaceNameAnswer = E_NOTIMPL)
      : ComObjectOn(nullptr), workspaceNameAnswer_(workspaceNameAnswer) {}

  HRESULT Name(BSTR* n) override { return ReturnNotImplemented(n); }
  HRESULT SetName(BSTR) override { return S_OK; }
  HRESULT Type(LONG* t) override { return ReturnNotImplemented(t); }
  HRESULT Category(BSTR* c) override { return ReturnNotImplemented(c); }
  HRESULT SetCategory(BSTR) override { return S_OK; }
  HRESULT WorkspaceName(IWorkspaceName** n) override {
    *n = nullptr;
    return workspaceNameAnswer_;
  }
  HRESULT SetWorkspaceName(IWorkspaceName*) override { return S_OK; }
  HRESULT MemberNames(IDatasetMonikerEnumerator** n) override { return ReturnNotImplemented(n); }

 private:
  HRESULT workspaceNameAnswer_;
};

}  // namespace names_test
