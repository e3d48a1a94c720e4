// ProviderObjectClass: a test stand-in for an object class over a table of the SQLite provider (its
// rows, fields and indexes on the provider's file), for the tests of functions that take class
// objects or find them among a workspace's datasets. Every IRowTable operation, and the same
// operations of IGeometryClass and IObjectClassSchema, goes to the table unchanged
// (TableForwarder). Of its own the stand-in answers:
//   - the class ID the test gives it (ObjectClassID);
//   - the relationship classes joined to it (ProviderRelationshipClass joins its two ends), by
//     role: 1 all of them, 2 those it is the origin of, 3 those it is the destination of; listing
//     them can be told to fail;
//   - IClassSubtypes with the subtype field the test sets (or none), counting the questions, or not
//     at all when told so; the other subtype operations answer E_NOTIMPL;
//   - IDataset as the table's (DatasetForwarder), but for the workspace and the type, which the test
//     may replace (to stand for a workspace of another kind, or for a feature class); hidden when
//     the table has no IDataset.
// The other class operations answer E_NOTIMPL (GeometryClassStubs). Holds the table and the
// relationship classes joined to it; the test's thread.
#pragma once

#include <utility>
#include <vector>

#include "com/array_enumerator.h"
#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/enumerators.h"
#include "interfaces/relationships.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "ole/hand_out.h"
#include "test_support/dataset_forwarder.h"
#include "test_support/geometry_class_stubs.h"
#include "test_support/table_forwarder.h"

namespace test_support {

class ProviderObjectClass final
    : public GeometryClassStubs<DatasetForwarder<TableForwarder<ComObject<
          IRowTable, IGeometryClass, Via<IObjectClassSchema, IGeometryClass>, IClassSubtypes, IDataset>>>> {
 public:
  ProviderObjectClass(IRowTable* table, LONG classId) : GeometryClassStubs(table), classId_(classId) {}

  // A new stand-in over `table` (held) with the class ID `classId`, as its interface `Interface`
  // (IObjectClassSchema, IGeometryClass, IDataset, ...).
  template <class Interface = IObjectClassSchema>
  static InterfacePtr<Interface> Over(const InterfacePtr<IRowTable>& table, LONG classId) {
    InterfacePtr<Interface> result;
    result.Attach(NewComObject<ProviderObjectClass>(table.Get(), classId));
    return result;
  }
  // The stand-in behind a pointer Over made (an IGeometryClass is one too).
  static ProviderObjectClass& Of(IObjectClassSchema* objectClass) {
    return *static_cast<ProviderObjectClass*>(objectClass);
  }

  // Hands `relationshipClass` out for role 1 and for `role` (2 or 3) from now on.
  void Join(IRelationshipClassAccess* relationshipClass, LONG role) {
    joined_.emplace_back(InterfacePtr<IRelationshipClassAccess>(relationshipClass), role);
  }

  InterfacePtr<IWorkspace> workspace;          // what IDataset::Workspace answers; null: the table's
  LONG datasetType = -1;                       // what IDataset::Type answers; -1: the table's
  HRESULT relationshipClassesFailure = S_OK;  // a failure RelationshipClasses answers instead
  const char16_t* subtypeField = nullptr;      // SubtypeFieldName: S_FALSE when null
  bool answersSubtypes = true;                 // whether IClassSubtypes is answered at all
  int subtypeFieldQuestions = 0;               // SubtypeFieldName calls

  // IObjectClassSchema: the class's own operations (AliasName E_NOTIMPL).
  HRESULT ObjectClassID(LONG* classId) override { return HandOutValue(classId_, classId); }
  HRESULT RelationshipClasses(LONG role, IRelationshipClassEnumerator** enumerator) override {
    if (FAILED(relationshipClassesFailure)) return relationshipClassesFailure;
    BaseArray<IRelationshipClassAccess*> classes;
    for (const auto& [relationshipClass, joinedAs] : joined_)
      if (role == 1 || role == joinedAs) classes.Insert(relationshipClass.Get());
    return ArrayEnumerator<IRelationshipClassEnumerator>::Create(nullptr, classes, true, enumerator);
  }

  // IClassSubtypes: the subtype field; the rest E_NOTIMPL.
  HRESULT SubtypeFieldName(BSTR* name) override {
    ++subtypeFieldQuestions;
    if (!subtypeField) return S_FALSE;
    return HandOutText(subtypeField, name);
  }
  HRESULT HasSubtype(VARIANT_BOOL* has) override { return ReturnNotImplemented(has); }
  HRESULT DefaultSubtypeCode(LONG* code) override { return ReturnNotImplemented(code); }
  HRESULT SetDefaultSubtypeCode(LONG code) override { return ReturnNotImplemented(code); }
  HRESULT DefaultValue(LONG subtype, BSTR fieldName, VARIANT* value) override {
    return ReturnNotImplemented(subtype, fieldName, value);
  }
  HRESULT SetDefaultValue(LONG subtype, BSTR fieldName, VARIANT value) override {
    return ReturnNotImplemented(subtype, fieldName, value);
  }
  HRESULT Domain(LONG subtype, BSTR fieldName, IAttributeDomain** domain) override {
    return ReturnNotImplemented(subtype, fieldName, domain);
  }
  HRESULT SetDomain(LONG subtype, BSTR fieldName, IAttributeDomain* domain) override {
    return ReturnNotImplemented(subtype, fieldName, domain);
  }
  HRESULT SetSubtypeFieldName(BSTR name) override { return ReturnNotImplemented(name); }
  HRESULT SubtypeFieldIndex(LONG* index) override { return ReturnNotImplemented(index); }
  HRESULT SubtypeName(LONG code, BSTR* name) override { return ReturnNotImplemented(code, name); }
  HRESULT Subtypes(ISubtypeCodeEnumerator** subtypes) override { return ReturnNotImplemented(subtypes); }
  HRESULT AddSubtype(LONG code, BSTR name) override { return ReturnNotImplemented(code, name); }
  HRESULT DeleteSubtype(LONG code) override { return ReturnNotImplemented(code); }

  // IDataset: the table's (DatasetForwarder), but for the workspace and the type.
  HRESULT Type(LONG* type) override {
    return datasetType == -1 ? DatasetForwarder::Type(type) : HandOutValue(datasetType, type);
  }
  HRESULT Workspace(IWorkspace** out) override {
    if (!workspace) return DatasetForwarder::Workspace(out);
    if (!out) return E_POINTER;
    *out = workspace.Get();
    (*out)->AddRef();
    return S_OK;
  }

 protected:
  void* FindInterface(REFIID iid) noexcept override {
    if (iid == IID_IClassSubtypes && !answersSubtypes) return nullptr;
    if (iid == IID_IDataset && !TableDataset()) return nullptr;
    return GeometryClassStubs::FindInterface(iid);
  }

 private:
  LONG classId_;
  std::vector<std::pair<InterfacePtr<IRelationshipClassAccess>, LONG>> joined_;  // with the role joined as
};

}  // namespace test_support
