// WorkspaceName: the creatable name object of a workspace, the root container of every dataset
// name. It records the provider's workspace factory (held live, persisted as its class ID), the
// workspace's path or connection properties, a category text, the common free text and the
// workspace type the factory reports; Open asks the factory for the workspace each time (nothing is
// cached). The connection properties are a private copy unless set through InitializeName, and a
// cache: filled from the path on demand, dropped by SetPathName and SetConnectionString. Used by one
// thread at a time. Not copyable.
//
// Stream, version 1 (little-endian, field by field):
//   version int16 | path, MonikerText, category (String::Write) | properties (SaveObject; without
//   "USER"/"PASSWORD" or "VERSION" when the omit flags are set) | has-factory byte 0 or 1 |
//   factory class ID (16 bytes, only after 1) | workspace type int32
// Load creates the recorded factory only when its class is registered in CATID_WorkspaceFactories:
// any other class is treated as one the class table lacks (S_FALSE, no factory), and the properties
// slot accepts only PropertySet.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/names.h"
#include "ole/stream.h"
#include "wendle/string.h"

ComObjectBase* CreateWorkspaceName(IUnknown* outer);

// Whether `classId` is registered as a workspace factory (CATID_WorkspaceFactories): the one test
// of a factory class read from stored data before it is created.
bool IsWorkspaceFactoryClass(REFCLSID classId);

class WorkspaceName final
    : public ComObject<INameMoniker, Via<IWorkspaceName, IWorkspaceConnectionString>, IWorkspaceNameSetup,
                       IPersistStream, Via<IPersist, IPersistStream>, IWorkspaceNameAction,
                       IWorkspaceConnectionString, IWorkspaceRetarget> {
 public:
  explicit WorkspaceName(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // INameMoniker. Open: *object null first; E_POINTER; E_FAIL without a factory. With a path and no
  // properties the factory opens the path; else it opens the properties (an empty PropertySet made
  // and kept when none are held) and the opened workspace is given the path through
  // IWorkspaceConnection::SetPath when there is one (E_FAIL when it lacks the interface). The
  // factory's failures unchanged.
  HRESULT PutMonikerText(BSTR text) override;
  HRESULT MonikerText(BSTR* text) override;
  HRESULT Open(IUnknown** object) override;

  // IWorkspaceName (out-pointers tested first: E_POINTER). SetPathName drops the held properties.
  // FactoryProgID: null first; E_FAIL without a factory; the failure of its ClassID or of
  // ProgIDFromCLSID. SetFactoryProgID: CLSIDFromProgID's failure; the creation's failure (no factory
  // then); E_FAIL when the new factory's type cannot be read; properties and path stay.
  // WorkspaceFactory, WorkspaceType, FactoryFlag: E_FAIL without a factory. SetConnectionProperties:
  // E_POINTER; E_FAIL when `properties` cannot be copied; a copy is held. ConnectionProperties: a
  // copy, the held ones read from the path by the factory first when none are held (E_FAIL without
  // a path or factory; the factory's failure); E_FAIL when no copy can be made.
  HRESULT PathName(BSTR* path) override;
  HRESULT SetPathName(BSTR path) override;
  HRESULT FactoryProgID(BSTR* progId) override;
  HRESULT SetFactoryProgID(BSTR progId) override;
  HRESULT Category(BSTR* category) override;
  HRESULT SetCategory(BSTR category) override;
  HRESULT WorkspaceFactory(IWorkspaceProviderFactory** factory) override;
  HRESULT SetConnectionProperties(IPropertyCollection* properties) override;
  HRESULT ConnectionProperties(IPropertyCollection** properties) override;
  HRESULT WorkspaceType(LONG* type) override;
  HRESULT FactoryFlag(VARIANT* value) override;
  // IWorkspaceConnectionString: through the factory's IWorkspaceFactoryConnectionString (E_FAIL
  // without one); the held properties as they are (null when none), never read from the path.
  HRESULT ConnectionString(BSTR* text) override;
  HRESULT SetConnectionString(BSTR text) override;

  // IWorkspaceNameSetup. InitializeName holds path, properties and factory as given (no copy); E_FAIL
  // without a factory or when its type cannot be read. The omit flags: any non-zero value sets.
  HRESULT InitializeName(BSTR path, IPropertyCollection* properties, IWorkspaceProviderFactory* factory) override;
  HRESULT OmitCredentials(VARIANT_BOOL omit) override;
  HRESULT OmitVersion(VARIANT_BOOL omit) override;

  // IPersistStream. GetClassID: CLSID_WorkspaceName. IsDirty: S_OK. GetSizeMax: S_OK, nothing
  // written. Load: E_POINTER; E_FAIL for a version above 1 (nothing else read); the read failures and
  // LoadObject's (E_ACCESSDENIED for properties of another class than PropertySet); S_FALSE when a
  // factory was recorded but not created. Save: E_POINTER; the factory's ClassID failure (nothing
  // written but the version); E_FAIL with an omit flag and no copyable properties (version and texts
  // written); the write failures. Save never changes the name.
  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT IsDirty() override;
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

  // IWorkspaceNameAction. Act: E_UNEXPECTED without a factory; 0x80040203 when it offers no
  // IWorkspaceFactoryNameAction; else its answer. CanAct: whether it offers it; S_OK; E_POINTER.
  HRESULT Act() override;
  HRESULT CanAct(VARIANT_BOOL* can) override;

  // IWorkspaceRetarget. E_POINTER for a null argument; the failure of the old workspace's FullName
  // (E_NOINTERFACE when it is no workspace name). When the old name equals this one (texts exactly,
  // properties by content, factory by identity, type), the properties become a copy of the new
  // workspace's; S_OK either way.
  HRESULT Retarget(IDataset* oldWorkspace, IDataset* newWorkspace) override;

 private:
  // The factory's class ID. S_OK; the failure of its ClassID or of the UID's Guid.
  HRESULT FactoryClassId(CLSID* classId) const;
  // The properties Save writes: the held ones, or a copy without the omitted entries.
  HRESULT PropertiesToSave(InterfacePtr<IPropertyCollection>& chosen) const;
  // Whether `other` names the same workspace as this name (Retarget's comparison).
  bool SameAs(IWorkspaceName* other) const;

  String path_;
  String monikerText_;
  String category_;
  InterfacePtr<IPropertyCollection> properties_;
  InterfacePtr<IWorkspaceProviderFactory> factory_;
  LONG workspaceType_ = 0;
  bool omitCredentials_ = false;
  bool omitVersion_ = false;
};
