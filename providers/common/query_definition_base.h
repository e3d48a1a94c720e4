// QueryDefinitionBase: what every provider's query definition (IWorkspaceTableAccess::
// CreateQueryDefinition) does the same way: it holds its workspace and three texts (the tables, the
// sub-fields and the where clause, none read before Evaluate), and is copied, compared and persisted
// by them. The provider's class (Derived) adds its class ID (DuplicableClassId), its error source
// and EvaluateRecycling, which reads the texts against its database.
// A copy is a new definition over the same workspace with the same texts (made by the definition
// itself, not through the class table: the class is not creatable, as a definition needs its
// workspace); two definitions are equal when they query the same workspace with the same texts,
// compared exactly. Used by one thread at a time.
#pragma once

#include <new>
#include <utility>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "com/out_of_memory_guard.h"
#include "common/query_definition_texts.h"
#include "common/report_failure.h"
#include "common/stored_field.h"
#include "interfaces/provider.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "wendle/bstring.h"
#include "wendle/duplicable_value.h"
#include "wendle/hand_out.h"

// Makes `column` (-1: none) the only column of the object-ID type among a query's `columns`: it
// takes that type, every other object-ID column reads as an integer (a field list holds one). The
// field list is not rebuilt.
inline void KeepOneObjectIdColumn(LONG column, TableDefinition* columns) {
  for (size_t i = 0; i < columns->fields.size(); ++i) {
    StoredField& field = columns->fields[i];
    if (LONG(i) == column) {
      field.type = kFieldTypeOID;
    } else if (field.type == kFieldTypeOID) {
      field.type = kFieldTypeInteger;
    } else {
      continue;
    }
    field.varType = VT_I4;
  }
}

template <class Derived, class WorkspaceType>
class QueryDefinitionBase
    : public DuplicableValue<ComObject<IQueryDefinition, IDuplicable, IPersistStream, Via<IPersist, IPersistStream>>> {
 public:
  explicit QueryDefinitionBase(IUnknown* outer) noexcept : DuplicableValue(outer) {}

  // A new, empty definition over `workspace`'s tables. S_OK; E_POINTER; E_OUTOFMEMORY (reported).
  static HRESULT Create(WorkspaceType* workspace, IQueryDefinition** query) {
    if (!query) return E_POINTER;
    Derived* made = NewComObject<Derived>(nullptr);
    *query = made;
    if (!made) return ReportFailure(E_OUTOFMEMORY, IID_IWorkspaceTableAccess, {});
    made->workspace_ = workspace;
    made->workspaceReference_.QueryFrom(workspace);
    return S_OK;
  }

  // The texts as given. S_OK; E_POINTER; E_OUTOFMEMORY.
  HRESULT Tables(BSTR* tables) override { return HandOutText(texts_.tables, tables); }
  HRESULT SubFields(BSTR* subFields) override { return HandOutText(texts_.subFields, subFields); }
  HRESULT WhereClause(BSTR* whereClause) override { return HandOutText(texts_.whereClause, whereClause); }
  HRESULT SetTables(BSTR tables) override { return SetText(&QueryDefinitionTexts::tables, tables); }
  HRESULT SetSubFields(BSTR subFields) override { return SetText(&QueryDefinitionTexts::subFields, subFields); }
  HRESULT SetWhereClause(BSTR whereClause) override {
    return SetText(&QueryDefinitionTexts::whereClause, whereClause);
  }
  HRESULT Evaluate(IRowCursor** cursor) override { return EvaluateRecycling(VARIANT_FALSE, cursor); }

  // IDuplicable (and IPersist) are DuplicableValue's but Duplicate, which makes the copy over this
  // definition's workspace: S_OK; E_POINTER; E_FAIL (*copy null).
  HRESULT Duplicate(IUnknown** copy) override {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    InterfacePtr<IQueryDefinition> made;
    if (FAILED(Create(workspace_, made.Reset())) || !made) return E_FAIL;
    auto* definition = static_cast<Derived*>(made.Get());
    if (FAILED(definition->TakeContentFrom(static_cast<IQueryDefinition*>(this)))) return E_FAIL;
    *copy = static_cast<IDuplicable*>(definition);
    made.Detach();
    return S_OK;
  }

  // IPersistStream: the three texts (QueryDefinitionTexts::Save; the workspace is the definition's
  // own: a definition is loaded by the one that holds it, never made by class ID). IsDirty: S_OK
  // (always worth saving). Load: a failure leaves the texts as they were. E_POINTER for null
  // arguments.
  HRESULT IsDirty() override { return S_OK; }
  HRESULT Load(IStream* stream) override { return stream ? texts_.Load(stream) : E_POINTER; }
  HRESULT Save(IStream* stream, BOOL) override { return stream ? texts_.Save(stream) : E_POINTER; }
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
    if (!size) return E_POINTER;
    size->QuadPart = texts_.SizeMax();
    return S_OK;
  }

  // kInvalidSql (reported) when a sub-field or the where clause holds anything after a ";".
  HRESULT RefuseTrailingText(const IID& failingInterface) const { return texts_.RefuseTrailingText(failingInterface); }
  // The definition behind `object`, which the caller knows reports Derived's class ID; null when it
  // answers no IQueryDefinition.
  static Derived* Behind(IUnknown* object) noexcept {
    InterfacePtr<IQueryDefinition> query;
    query.QueryFrom(object);
    return static_cast<Derived*>(query.Get());
  }
  // `query` when it is a definition of Derived's class (its IPersist answers `classId`) made by
  // `workspace`; else null.
  static Derived* MadeBy(IQueryDefinition* query, const CLSID& classId, const WorkspaceType* workspace) noexcept {
    auto persist = InterfacePtr<IPersist>::ConstructQuery(query);
    CLSID reported{};
    if (!persist || FAILED(persist->GetClassID(&reported)) || reported != classId) return nullptr;
    Derived* definition = Behind(query);
    return definition && definition->workspace_ == workspace ? definition : nullptr;
  }
  WorkspaceType* Workspace() const noexcept { return workspace_; }

 protected:
  // DuplicableValue's hooks: the texts and the workspace taken over whole (E_OUTOFMEMORY leaves this
  // definition as it was), or compared.
  HRESULT TakeContentFrom(IUnknown* source) noexcept override {
    const Derived* from = Behind(source);
    if (!from) return E_FAIL;
    try {
      QueryDefinitionTexts copy = from->texts_;
      texts_ = std::move(copy);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    workspaceReference_ = from->workspaceReference_;
    workspace_ = from->workspace_;
    return S_OK;
  }
  HRESULT CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept override {
    const Derived* with = Behind(other);
    return EqualityAnswer(with && with->workspace_ == workspace_ && with->texts_ == texts_, equal);
  }

  QueryDefinitionTexts texts_;

 private:
  HRESULT SetText(std::u16string QueryDefinitionTexts::*text, BSTR value) {
    return GuardOutOfMemory(IID_IQueryDefinition, [&] { return texts_.*text = WideTextOf(value), S_OK; });
  }

  InterfacePtr<IWorkspace> workspaceReference_;  // keeps workspace_ alive
  WorkspaceType* workspace_ = nullptr;
};
