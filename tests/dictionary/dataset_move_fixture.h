// The fixture of the moves out of a feature dataset (tests/dictionary, tests/workspace): a new
// geodatabase whose feature dataset "Town" (ID 7) is a GDB_FeatureDataset row written by SQL, the
// provider's feature classes recorded in it (DatasetID 7) and joined to a feature-dataset double
// as their owner, and relationship-class doubles over real GDB_RelClasses records. The test's
// thread.
#pragma once

#include <string>

#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "dictionary/object_class_records.h"
#include "dictionary/relationship_class_records.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/relationships.h"
#include "test_support/dataset_stubs.h"
#include "test_support/endpoint_notify_stubs.h"
#include "test_support/relationship_class_stubs.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/hand_out.h"

namespace sqlite_test {

// *out = `held` with a new reference (null stays null). S_OK.
template <class I, class Out>
HRESULT HandOutReference(I* held, Out** out) {
  *out = held;
  if (held) held->AddRef();
  return S_OK;
}

// The feature dataset that owns a class while the class is in it: IDataset and IFeatureDataset,
// every operation E_NOTIMPL.
class TownDouble final
    : public test_support::DatasetStubs<ComObject<IFeatureDataset, Via<IDataset, IFeatureDataset>>> {
 public:
  TownDouble() : DatasetStubs(nullptr) {}
  HRESULT CreateFeatureClassInDataset(BSTR n, IFieldListEdit* f, const GUID* c, const GUID* e, LONG t, BSTR s, BSTR k,
                                      IGeometryClass** o) override {
    return ReturnNotImplemented(n, f, c, e, t, s, k, o);
  }
};

// A dataset as the move asks it: its type, name and workspace (each answer failing when told).
class MovedDatasetDouble final : public test_support::DatasetStubs<ComObject<IDataset>> {
 public:
  MovedDatasetDouble() : DatasetStubs(nullptr) {}
  LONG type = kDatasetTypeFeatureClass;
  HRESULT typeAnswer = S_OK;
  std::u16string name = u"Parcels";
  InterfacePtr<IWorkspace> workspace;  // null: Workspace fails
  HRESULT Type(LONG* t) override { return FAILED(typeAnswer) ? typeAnswer : HandOutValue(type, t); }
  HRESULT Name(BSTR* n) override { return HandOutText(name.c_str(), n); }
  HRESULT Workspace(IWorkspace** w) override { return workspace ? HandOutReference(workspace.Get(), w) : E_FAIL; }
};

// A stored relationship class as the move uses it: a dataset of type 11 of `workspace` named
// `name`, in the feature dataset `container` (null: none), whose feature-dataset setter writes the
// record of `relClassId` (SetRelationshipClassDatasetID) and keeps what it was handed, then answers
// `setterAnswer` (a failure after the write, so that only an abort takes the write back).
class RelClassDouble final
    : public test_support::EndpointNotifyStubs<test_support::RelationshipClassStubs<
          test_support::DatasetStubs<ComObject<IDataset, IRelationshipClassAccess, IRelClassEndpointNotify>>>> {
 public:
  RelClassDouble() : EndpointNotifyStubs(nullptr) {}
  InterfacePtr<IWorkspace> workspace;
  std::u16string name;
  LONG relClassId = -1;
  InterfacePtr<IUnknown> container;
  HRESULT setterAnswer = S_OK;
  int setterCalls = 0;
  std::u16string keptDatasetName = u"<unset>";
  LONG keptDatasetId = 0;

  HRESULT Type(LONG* t) override { return HandOutValue(kDatasetTypeRelationshipClass, t); }
  HRESULT Name(BSTR* n) override { return HandOutText(name.c_str(), n); }
  HRESULT Workspace(IWorkspace** w) override { return HandOutReference(workspace.Get(), w); }
  HRESULT OpenContainingDataset(IUnknown** dataset) override { return HandOutReference(container.Get(), dataset); }
  HRESULT MoveToFeatureDataset(BSTR featureDatasetName, LONG datasetId) override {
    ++setterCalls;
    const HRESULT hr = SetRelationshipClassDatasetID(workspace.Get(), relClassId, datasetId);
    if (FAILED(hr)) return hr;
    keptDatasetName = featureDatasetName ? featureDatasetName : u"";
    keptDatasetId = datasetId;
    container = nullptr;
    return setterAnswer;
  }
};

// Sets the owner of `featureClass`. The link is asked for without keeping a reference, since the
// owner setting moves the class's references between its own count and the owner's.
inline void SetOwner(IUnknown* featureClass, IUnknown* owner) {
  IOwnerDatasetLink* link = nullptr;
  ASSERT_EQ(featureClass->QueryInterface(IID_IOwnerDatasetLink, reinterpret_cast<void**>(&link)), S_OK);
  link->Release();  // the class stays alive: its holder keeps it
  link->SetOwnerDataset(owner);
}

// A class of the provider joined to its owning feature dataset for as long as it lives here; the
// owner is let go of before the class, whose references are the owner's meanwhile.
struct ClassInTown {
  InterfacePtr<IGeometryClass> featureClass;
  InterfacePtr<IFeatureDataset> town;
  ClassInTown() = default;
  ClassInTown(const ClassInTown&) = delete;
  ClassInTown& operator=(const ClassInTown&) = delete;
  ~ClassInTown() {
    if (featureClass && town) SetOwner(featureClass.Get(), nullptr);
    town = nullptr;
  }
  IDataset* Dataset() const { return As<IDataset>(featureClass).Get(); }
};

class DatasetMoveTest : public sqlite_test::SqliteTest {
 protected:
  static constexpr LONG kTown = 7;

  void SetUp() override {
    SqliteTest::SetUp();
    ASSERT_EQ(Execute(u"INSERT INTO GDB_FeatureDataset (ID, Name, SRID) VALUES (7, 'Town', 3)"), S_OK);
  }

  // A new feature class `name` of `featureType`, holding its shared schema lock (as every open
  // class does, and which a move raises and gives back); when `joined`, recorded in Town and owned
  // by a Town double, else at the root.
  void MakeClassInTown(ClassInTown* made, const char16_t* name, LONG featureType = 1, bool joined = true) {
    ASSERT_EQ(Access()->CreateFeatureClass(BString(name),
                                           MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"SHAPE", kFieldTypeGeometry}}).Get(),
                                           nullptr, nullptr, featureType, BString(u"SHAPE"), nullptr,
                                           made->featureClass.Reset()),
              S_OK)
        << Utf16ToUtf8(PendingError());
    LONG classId = -1;
    ASSERT_EQ(made->featureClass->ObjectClassID(&classId), S_OK);
    if (!joined) return;
    ASSERT_EQ(SetObjectClassDatasetID(workspace_.Get(), classId, kTown), S_OK);
    made->town.Attach(NewComObject<TownDouble>());
    SetOwner(made->featureClass.Get(), made->town.Get());
  }

  // The DatasetID recorded for class `name` (-1 for NULL; -9 when the look-up fails).
  LONG RecordedDataset(const char16_t* name) {
    LONG id = -9;
    return GetObjectClassDatasetID(workspace_.Get(), BString(name), &id) == S_OK ? id : -9;
  }
  LONG RecordedRelDataset(const char16_t* name) {
    LONG id = -9;
    return GetRelationshipClassDatasetID(workspace_.Get(), BString(name), &id) == S_OK ? id : -9;
  }

  // Whether the class is marked deleted; false while the class cannot tell (its deletion
  // operations not given yet).
  static bool IsDeleted(IUnknown* dataset) {
    VARIANT_BOOL deleted = VARIANT_FALSE;
    return As<IDeletableDataset>(dataset)->IsDeleted(&deleted) == S_OK && deleted != VARIANT_FALSE;
  }
  // What a move of a feature class out of its feature dataset answers: S_OK when the class marks
  // itself deleted, E_FAIL (the record change standing) while it cannot.
  static HRESULT MovedClassAnswer(IUnknown* dataset) {
    VARIANT_BOOL deleted = VARIANT_FALSE;
    return As<IDeletableDataset>(dataset)->IsDeleted(&deleted) == E_NOTIMPL ? E_FAIL : S_OK;
  }

  bool InTransaction() {
    VARIANT_BOOL open = VARIANT_FALSE;
    EXPECT_EQ(As<IWorkspaceTransactions>(workspace_)->IsInTransaction(&open), S_OK);
    return open != VARIANT_FALSE;
  }

  // A relationship class "RoadParcels" recorded in Town (ID of its record in *double's relClassId).
  RelClassDouble* NewRelClassInTown(InterfacePtr<IDataset>* held) {
    auto* made = NewComObject<RelClassDouble>();
    held->Attach(static_cast<IDataset*>(made));
    made->workspace = workspace_;
    made->name = u"RoadParcels";
    EXPECT_EQ(InsertRelationshipClassRecord(workspace_.Get(), BString(u"RoadParcels"), 1, 2, nullptr, nullptr, 2, 1,
                                            VARIANT_FALSE, VARIANT_FALSE, BString(u"OBJECTID"), nullptr,
                                            BString(u"ParcelID"), nullptr, kTown, &made->relClassId),
              S_OK)
        << Utf16ToUtf8(PendingError());
    made->container.Attach(static_cast<IUnknown*>(static_cast<IDataset*>(NewComObject<TownDouble>())));
    return made;
  }
};

}  // namespace sqlite_test
