// Doubles of the object classes and feature datasets that a workspace hands out, for the
// dictionary functions that find classes through IWorkspace::DatasetsOfType:
// - ObjectClassDouble wraps a real table of the SQLite provider (TableForwarder: its rows and schema
//   are the provider's, on its file) and answers IGeometryClass (so IObjectClassSchema) with an
//   object-class ID of the test's choice, IClassSubtypes with a subtype field of the test's choice
//   (or not at all), and IDataset with the type it stands as; it counts SubtypeFieldName questions;
// - FeatureDatasetDouble answers IDataset (type 4) and IClassContainer over member class doubles,
//   counting ClassByID questions;
// - StoodInDatasets stands doubles among the datasets of the provider's workspace (its test hook)
//   and takes them away again when it goes, breaking the cycle a double holding its table makes.
// Every operation the dictionary does not call answers E_NOTIMPL. The test's thread.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/workspace.h"
#include "sqlite/sqlite_workspace.h"
#include "test_support/geometry_class_stubs.h"
#include "test_support/table_forwarder.h"
#include "wendle/hand_out.h"

namespace dictionary_test {

// The IDataset of a double: its name and type; the rest E_NOTIMPL.
template <class Base>
class DatasetStub : public Base {
 public:
  HRESULT Name(BSTR* name) override { return HandOutText(name_, name); }
  HRESULT FullName(INameMoniker** name) override { return ReturnNotImplemented(name); }
  HRESULT BrowseName(BSTR* name) override { return ReturnNotImplemented(name); }
  HRESULT SetBrowseName(BSTR name) override { return ReturnNotImplemented(name); }
  HRESULT Type(LONG* type) override { return HandOutValue(type_, type); }
  HRESULT Category(BSTR* category) override { return ReturnNotImplemented(category); }
  HRESULT Subsets(IEnumDataset** subsets) override { return ReturnNotImplemented(subsets); }
  HRESULT Workspace(IWorkspace** workspace) override { return ReturnNotImplemented(workspace); }
  HRESULT PropertySet(IPropertyCollection** properties) override { return ReturnNotImplemented(properties); }
  HRESULT CanCopy(VARIANT_BOOL* can) override { return ReturnNotImplemented(can); }
  HRESULT Copy(BSTR copyName, IWorkspace* target, IDataset** copy) override {
    return ReturnNotImplemented(copyName, target, copy);
  }
  HRESULT CanDelete(VARIANT_BOOL* can) override { return ReturnNotImplemented(can); }
  HRESULT Delete() override { return ReturnNotImplemented(); }
  HRESULT CanRename(VARIANT_BOOL* can) override { return ReturnNotImplemented(can); }
  HRESULT Rename(BSTR name) override { return ReturnNotImplemented(name); }

 protected:
  using Base::Base;

  String name_;
  LONG type_ = kDatasetTypeTable;
};

class ObjectClassDouble final
    : public DatasetStub<test_support::GeometryClassStubs<test_support::TableForwarder<ComObject<
          IRowTable, IGeometryClass, Via<IObjectClassSchema, IGeometryClass>, IClassSubtypes, IDataset>>>> {
 public:
  explicit ObjectClassDouble(IRowTable* table) : DatasetStub(table) {}

  // A new double over `table` (held) with object-class ID `classId`, standing as a dataset of
  // `type` named `name`.
  static InterfacePtr<IGeometryClass> Over(IRowTable* table, LONG classId, LONG type = kDatasetTypeTable,
                                           const char16_t* name = u"Class") {
    auto* made = NewComObject<ObjectClassDouble>(table);
    made->classId_ = classId;
    made->type_ = type;
    made->name_ = String(name);
    InterfacePtr<IGeometryClass> result;
    result.Attach(made);
    return result;
  }
  // The double behind a pointer Over made.
  static ObjectClassDouble& Of(IGeometryClass* objectClass) { return *static_cast<ObjectClassDouble*>(objectClass); }

  const char16_t* subtypeField = nullptr;  // SubtypeFieldName: S_FALSE when null
  bool answersSubtypes = true;             // whether IClassSubtypes is answered at all
  int subtypeFieldQuestions = 0;

  // IGeometryClass: the ID; the class's other operations E_NOTIMPL (GeometryClassStubs).
  HRESULT ObjectClassID(LONG* classId) override { return HandOutValue(classId_, classId); }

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

 protected:
  void* FindInterface(REFIID iid) noexcept override {
    if (iid == IID_IClassSubtypes && !answersSubtypes) return nullptr;
    return DatasetStub::FindInterface(iid);
  }

 private:
  LONG classId_ = -1;
};

class FeatureDatasetDouble final : public DatasetStub<ComObject<IDataset, IClassContainer>> {
 public:
  FeatureDatasetDouble() : DatasetStub(nullptr) { type_ = kDatasetTypeFeatureDataset; }

  std::vector<InterfacePtr<IGeometryClass>> members;
  int classByIdQuestions = 0;

  // IClassContainer: the member of an ID; the rest E_NOTIMPL.
  HRESULT ClassByID(LONG classId, IGeometryClass** featureClass) override {
    ++classByIdQuestions;
    *featureClass = nullptr;
    for (const auto& member : members) {
      LONG id = -1;
      if (member->ObjectClassID(&id) == S_OK && id == classId) {
        *featureClass = InterfacePtr<IGeometryClass>(member).Detach();
        return S_OK;
      }
    }
    return E_INVALIDARG;
  }
  HRESULT ClassAt(LONG index, IGeometryClass** featureClass) override {
    return ReturnNotImplemented(index, featureClass);
  }
  HRESULT ClassByName(BSTR name, IGeometryClass** featureClass) override {
    return ReturnNotImplemented(name, featureClass);
  }
  HRESULT ClassCount(LONG* count) override { return ReturnNotImplemented(count); }
  HRESULT Classes(IEnumDatasetClasses** classes) override { return ReturnNotImplemented(classes); }
};

// Doubles stood among the datasets of a workspace of the SQLite provider while it lives.
class StoodInDatasets {
 public:
  explicit StoodInDatasets(IWorkspace* workspace) : workspace_(dynamic_cast<SqliteWorkspace*>(workspace)) {
    EXPECT_NE(workspace_, nullptr);
  }
  ~StoodInDatasets() { workspace_->ClearDatasetsForTesting(); }
  StoodInDatasets(const StoodInDatasets&) = delete;
  StoodInDatasets& operator=(const StoodInDatasets&) = delete;

  // Hands out `dataset` among the datasets of type `type`.
  void Add(LONG type, IUnknown* dataset) {
    auto asDataset = InterfacePtr<IDataset>::ConstructQuery(dataset);
    ASSERT_TRUE(asDataset);
    workspace_->AddDatasetForTesting(type, asDataset.Get());
  }

 private:
  SqliteWorkspace* workspace_;  // the test's workspace, which outlives this
};

}  // namespace dictionary_test
