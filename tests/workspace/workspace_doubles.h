// Doubles of the classes of later subsystems that the workspace base's further operations call:
// the name objects it reads (DatasetNameDouble), the WorkspaceName it makes by class ID
// (WorkspaceNameDouble, registered while a WorkspaceNameRegistration lives), an open object class
// that changes itself (ChangingClassDouble) and a set of rows (RowSetDouble). Each is a counted
// object of the library's object base, made by New and read back through the pointer it fills.
// The test's thread.
#pragma once

#include <string>
#include <vector>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "dictionary/class_double_registration.h"
#include "interfaces/classes.h"
#include "interfaces/names.h"
#include "interfaces/rows.h"
#include "wendle/hand_out.h"

namespace workspace_test {

// The name object of a dataset: its name and type, the object Open hands out (`opens`; E_FAIL when
// none) and the feature dataset's name it holds (`featureDatasetName`, for the feature-class,
// network and relationship-class parts, answered for types 5 (when `featureType` is set), 7 and 11);
// for a feature class optionally its feature type (IFeatureClassMoniker) and owning topology
// (IClassTopologyMoniker).
class DatasetNameDouble final
    : public ComObject<INameMoniker, IDatasetMoniker, IFeatureClassMoniker, IClassTopologyMoniker,
                       IGeometricNetworkMoniker, IRelationshipClassMoniker> {
 public:
  DatasetNameDouble() : ComObjectOn(nullptr) {}

  // The test sets these public members directly on the pointer that New fills. They are read at
  // each call, so a later change takes effect at once.
  std::u16string name;
  // Decides whether the network and relationship-class interfaces are answered; with the default,
  // a table, neither is.
  LONG type = kDatasetTypeTable;
  LONG featureType = -1;  // -1: IFeatureClassMoniker not answered
  // Reached through OwningTopologyName, and only when answersTopology is set. Setting the flag and
  // leaving this null gives a class that answers the interface but has no topology.
  InterfacePtr<INameMoniker> topology;
  bool answersTopology = false;
  // Set to false, this makes a name object that refuses IDatasetMoniker, for callers that must
  // cope with a name that is not a dataset's.
  bool answersDatasetMoniker = true;
  // The double keeps its own reference, so each Open hands out the same object.
  InterfacePtr<IUnknown> opens;
  InterfacePtr<IDatasetMoniker> featureDatasetName;

  // Methods with this body are outside what the double supports. A test whose code path comes to
  // need one has to give it a real answer here first.
  HRESULT PutMonikerText(BSTR text) override { return ReturnNotImplemented(text); }
  HRESULT MonikerText(BSTR* text) override { return ReturnNotImplemented(text); }
  // The output is written before the check, so it is null when the call fails. On success the
  // caller gets a reference of its own and must release it.
  HRESULT Open(IUnknown** object) override {
    *object = opens.Get();
    if (!*object) return E_FAIL;
    (*object)->AddRef();
    return S_OK;
  }

  HRESULT Name(BSTR* out) override { return HandOutText(name.c_str(), out); }
  HRESULT SetName(BSTR text) override { return ReturnNotImplemented(text); }
  HRESULT Type(LONG* out) override { return HandOutValue(type, out); }
  HRESULT Category(BSTR* out) override { return ReturnNotImplemented(out); }
  HRESULT SetCategory(BSTR text) override { return ReturnNotImplemented(text); }
  HRESULT WorkspaceName(IWorkspaceName** out) override { return ReturnNotImplemented(out); }
  HRESULT SetWorkspaceName(IWorkspaceName* value) override { return ReturnNotImplemented(value); }
  HRESULT MemberNames(IDatasetMonikerEnumerator** out) override { return ReturnNotImplemented(out); }

  HRESULT GeometryType(LONG* out) override { return ReturnNotImplemented(out); }
  HRESULT SetGeometryType(LONG value) override { return ReturnNotImplemented(value); }
  // No feature dataset is a valid answer here: S_OK with a null output, where Open fails instead.
  // The one body serves the interfaces that declare this method, so they agree whichever of them
  // the caller asked for.
  HRESULT FeatureDatasetName(IDatasetMoniker** out) override {
    *out = featureDatasetName.Get();
    if (*out) (*out)->AddRef();
    return S_OK;
  }
  HRESULT SetFeatureDatasetName(IDatasetMoniker* value) override { return ReturnNotImplemented(value); }
  // Callers that reach this through a query see a value of 0 or more, since a negative one hides
  // the interface.
  HRESULT FeatureType(LONG* out) override { return HandOutValue(featureType, out); }
  HRESULT SetFeatureType(LONG value) override { return ReturnNotImplemented(value); }
  HRESULT ShapeFieldName(BSTR* out) override { return ReturnNotImplemented(out); }
  HRESULT SetShapeFieldName(BSTR value) override { return ReturnNotImplemented(value); }

  // As with the feature dataset's name, a missing topology is S_OK with null, and a present one
  // comes with a reference for the caller.
  HRESULT OwningTopologyName(INameMoniker** out) override {
    *out = topology.Get();
    if (*out) (*out)->AddRef();
    return S_OK;
  }
  HRESULT SetOwningTopologyName(INameMoniker* value) override { return ReturnNotImplemented(value); }

  HRESULT Cardinality(LONG* out) override { return ReturnNotImplemented(out); }
  HRESULT SetCardinality(LONG value) override { return ReturnNotImplemented(value); }
  HRESULT Notification(LONG* out) override { return ReturnNotImplemented(out); }
  HRESULT SetNotification(LONG value) override { return ReturnNotImplemented(value); }
  HRESULT IsComposite(VARIANT_BOOL* out) override { return ReturnNotImplemented(out); }
  HRESULT SetIsComposite(VARIANT_BOOL value) override { return ReturnNotImplemented(value); }
  HRESULT IsAttributed(VARIANT_BOOL* out) override { return ReturnNotImplemented(out); }
  HRESULT SetIsAttributed(VARIANT_BOOL value) override { return ReturnNotImplemented(value); }

 protected:
  // Decides at each query which of the implemented interfaces the object admits to. With type
  // kDatasetTypeRelationshipClass and the other members at their defaults,
  // IRelationshipClassMoniker is answered while the network, feature-class and topology interfaces
  // are refused. The feature-class interface depends on featureType alone, not on type. A pointer
  // obtained earlier stays usable after the members change.
  void* FindInterface(REFIID iid) noexcept override {
    if ((iid == IID_IDatasetMoniker && !answersDatasetMoniker) || (iid == IID_IFeatureClassMoniker && featureType < 0) ||
        (iid == IID_IClassTopologyMoniker && !answersTopology) ||
        (iid == IID_IGeometricNetworkMoniker && type != kDatasetTypeGeometricNetwork) ||
        (iid == IID_IRelationshipClassMoniker && type != kDatasetTypeRelationshipClass))
      return nullptr;
    // What is not held back above goes to the base, which knows the full list of interfaces.
    return ComObjectOn::FindInterface(iid);
  }
};

// The WorkspaceName of subsystem 8 as far as FullName uses it: it keeps what it was set up with and
// the category it was given. The last one made is `Last()`.
class WorkspaceNameDouble final : public ComObject<INameMoniker, IWorkspaceName, IWorkspaceNameSetup> {
 public:
  // The code under test makes this object by class ID, so the test has no pointer from New; the
  // slot is how it gets at the instance.
  WorkspaceNameDouble() : ComObjectOn(nullptr) { LastSlot() = this; }
  // The slot is cleared only if it still points here. With A made and then B, destroying A leaves
  // B in the slot; destroying B empties it and does not bring A back.
  ~WorkspaceNameDouble() override {
    if (LastSlot() == this) LastSlot() = nullptr;
  }
  // A static inside a function lets the header hold the one slot without a definition in a source
  // file. The slot counts no reference, so the pointer is good only while something else keeps the
  // object alive; a test that looks later must hold it.
  static WorkspaceNameDouble*& LastSlot() {
    static WorkspaceNameDouble* last = nullptr;
    return last;
  }

  // Filled by InitializeName, as are the two members below, so a test can compare them with what
  // the workspace passed in.
  std::u16string path;
  InterfacePtr<IPropertyCollection> properties;
  InterfacePtr<IWorkspaceProviderFactory> factory;
  std::u16string category;

  HRESULT PutMonikerText(BSTR text) override { return ReturnNotImplemented(text); }
  HRESULT MonikerText(BSTR* text) override { return ReturnNotImplemented(text); }
  HRESULT Open(IUnknown** object) override { return ReturnNotImplemented(object); }

  // Gives back the path from InitializeName, and an empty text before that call.
  HRESULT PathName(BSTR* out) override { return HandOutText(path.c_str(), out); }
  HRESULT SetPathName(BSTR value) override { return ReturnNotImplemented(value); }
  HRESULT FactoryProgID(BSTR* out) override { return ReturnNotImplemented(out); }
  HRESULT SetFactoryProgID(BSTR value) override { return ReturnNotImplemented(value); }
  HRESULT Category(BSTR* out) override { return HandOutText(category.c_str(), out); }
  // The text is copied, so the caller's string may be freed after the call. This setter works
  // because the category is given separately, after the object is made.
  HRESULT SetCategory(BSTR value) override {
    category = WideTextOf(value);
    return S_OK;
  }
  HRESULT WorkspaceFactory(IWorkspaceProviderFactory** out) override { return ReturnNotImplemented(out); }
  HRESULT SetConnectionProperties(IPropertyCollection* value) override { return ReturnNotImplemented(value); }
  HRESULT ConnectionProperties(IPropertyCollection** out) override { return ReturnNotImplemented(out); }
  HRESULT WorkspaceType(LONG* out) override { return ReturnNotImplemented(out); }
  HRESULT FactoryFlag(VARIANT* out) override { return ReturnNotImplemented(out); }

  // The arguments are stored before the result is chosen, so they can be inspected even after a
  // failure. A missing factory is answered with E_FAIL, while a null connection does not affect
  // the result.
  HRESULT InitializeName(BSTR pathName, IPropertyCollection* connection, IWorkspaceProviderFactory* maker) override {
    path = WideTextOf(pathName);
    properties.Assign(connection);
    factory.Assign(maker);
    return maker ? S_OK : E_FAIL;
  }
  HRESULT OmitCredentials(VARIANT_BOOL omit) override { return ReturnNotImplemented(omit); }
  HRESULT OmitVersion(VARIANT_BOOL omit) override { return ReturnNotImplemented(omit); }
};
using WorkspaceNameRegistration = dictionary_test::ClassDoubleRegistration<WorkspaceNameDouble>;

// An open object class that changes its own instance class and extension: it records the calls
// and answers `answer`.
class ChangingClassDouble final : public ComObject<IObjectClassSchema, IClassSchemaChange> {
 public:
  ChangingClassDouble() : ComObjectOn(nullptr) {}

  // Set this to a failure code to see how the caller passes on an error from the class. The call
  // is recorded first, so a failing one appears in the list too.
  HRESULT answer = S_OK;
  // Holds the method names in call order. An empty list shows that the class was not asked to
  // change itself.
  std::vector<std::u16string> calls;

  HRESULT FindField(BSTR name, LONG* position) override { return ReturnNotImplemented(name, position); }
  HRESULT Fields(IFieldList** fields) override { return ReturnNotImplemented(fields); }
  HRESULT Indexes(IIndexList** indexes) override { return ReturnNotImplemented(indexes); }
  HRESULT AddField(IFieldDefinition* field) override { return ReturnNotImplemented(field); }
  HRESULT DeleteField(IFieldDefinition* field) override { return ReturnNotImplemented(field); }
  HRESULT AddIndex(IIndexDefinition* index) override { return ReturnNotImplemented(index); }
  HRESULT DeleteIndex(IIndexDefinition* index) override { return ReturnNotImplemented(index); }
  HRESULT HasOID(VARIANT_BOOL* has) override { return ReturnNotImplemented(has); }
  HRESULT OIDFieldName(BSTR* name) override { return ReturnNotImplemented(name); }
  HRESULT ClassID(IUID** classId) override { return ReturnNotImplemented(classId); }
  HRESULT ExtensionClassID(IUID** classId) override { return ReturnNotImplemented(classId); }
  HRESULT Extension(IUnknown** extension) override { return ReturnNotImplemented(extension); }
  HRESULT ExtensionProperties(IPropertyCollection** properties) override { return ReturnNotImplemented(properties); }
  HRESULT ObjectClassID(LONG* classId) override { return ReturnNotImplemented(classId); }
  HRESULT RelationshipClasses(LONG role, IRelationshipClassEnumerator** classes) override {
    return ReturnNotImplemented(role, classes);
  }
  HRESULT AliasName(BSTR* name) override { return ReturnNotImplemented(name); }

  HRESULT RegisterClassInDictionary(BSTR a, BSTR b, LONG* id) override { return ReturnNotImplemented(a, b, id); }
  // The arguments are not kept; a test can check that the change was handed to the class, and in
  // what order, but not which class ID it received.
  HRESULT AlterInstanceClsid(IUID*) override {
    calls.push_back(u"AlterInstanceClsid");
    return answer;
  }
  // Shares `answer` with AlterInstanceClsid, so the two cannot be made to answer differently
  // within one sequence of calls.
  HRESULT AlterExtensionClsid(IUID*, IPropertyCollection*) override {
    calls.push_back(u"AlterExtensionClsid");
    return answer;
  }
  HRESULT AlterAliasName(BSTR name) override { return ReturnNotImplemented(name); }
  HRESULT AlterFieldAliasName(BSTR field, BSTR name) override { return ReturnNotImplemented(field, name); }
  HRESULT AlterModelName(BSTR name) override { return ReturnNotImplemented(name); }
  HRESULT AlterFieldModelName(BSTR field, BSTR name) override { return ReturnNotImplemented(field, name); }
  HRESULT AlterFieldDomain(BSTR field, IAttributeDomain* domain) override { return ReturnNotImplemented(field, domain); }
  HRESULT AlterFieldDefaultValue(BSTR field, VARIANT value) override { return ReturnNotImplemented(field, value); }
  HRESULT AlterExtensionProperties(IPropertyCollection* properties) override {
    return ReturnNotImplemented(properties);
  }
};

// A set of rows handed out in order; it counts its resets.
class RowSetDouble final : public ComObject<IRowSet> {
 public:
  RowSetDouble() : ComObjectOn(nullptr) {}

  // The entries must not be null, because Next adds a reference to each without a check.
  std::vector<InterfacePtr<IRowValues>> rows;
  // Lets a test see whether the code under test rewound the set. Creating the double does not
  // count as a reset.
  int resets = 0;

  // The output is cleared first, so it is null at the end of the set. With two rows the answers
  // are S_OK, S_OK, then S_FALSE, which repeats until Reset. Each row comes with a reference that
  // the caller must release.
  HRESULT Next(IRowValues** row) override {
    *row = nullptr;
    if (next_ >= rows.size()) return S_FALSE;
    *row = rows[next_++].Get();
    (*row)->AddRef();
    return S_OK;
  }
  // Only the position goes back; the rows stay, so a second pass hands out the same objects.
  HRESULT Reset() override {
    ++resets;
    next_ = 0;
    return S_OK;
  }

 private:
  // Index of the next row, from 0 to rows.size(). Being an index and not an iterator, it stays
  // valid when a test adds rows after reading has begun.
  size_t next_ = 0;
};

// A new double of class T, held.
template <class T>
InterfacePtr<IUnknown> New(T** made) {
  *made = NewComObject<T>();
  // `made` is a plain pointer for reaching the double's own members and holds no reference. The
  // returned pointer is what keeps the object alive, so a caller that drops it may be left with a
  // dangling `made`.
  InterfacePtr<IUnknown> held;
  // Attach takes over the new object's reference instead of adding one; an assignment that counted
  // again would leave the object alive after its last holder had gone.
  held.Attach((*made)->InnerUnknown());
  return held;
}

}  // namespace workspace_test
