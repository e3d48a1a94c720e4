// DatasetMonikerBase: the common part of the name objects of datasets (TableName and the later
// dataset names). A name records the dataset's name, a free text, a category text and the name of
// the workspace that holds it, opens nothing until asked, and persists itself. The derived class
// supplies Open and GetClassID and lists its own interfaces, which are asked before these. Objects
// are made by their class factories or by the datasets and enumerators that hand names out; used
// by one thread at a time. Not copyable.
//
// Stream (int16 version first, little-endian; a version above the class's own is refused):
//   version int16 | Name, MonikerText, Category (String::Write) | the derived class's fields |
//   container (the workspace name, SaveObject, unless the derived class writes its own)
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/names.h"
#include "ole/stream.h"
#include "wendle/string.h"

struct IWorkspaceTableAccess;  // interfaces/provider.h

// Stores the text of `text` (null as empty) in `field`, the setter body of the names' texts. S_OK;
// E_OUTOFMEMORY reported against `failingInterface` (the field unchanged).
HRESULT StoreNameText(String& field, BSTR text, const IID& failingInterface) noexcept;

// The 16-bit flags of the name streams, written and read whole. S_OK; STG_E_WRITEFAULT when the
// stream takes fewer than 2 bytes (or reports its medium full), STG_E_READFAULT when it ends first;
// the stream's other failures. *flag is untouched when the read fails.
HRESULT WriteNameFlag(IStream* stream, SHORT flag);
HRESULT ReadNameFlag(IStream* stream, SHORT* flag);

// *out = the name `held` holds, with a reference added (null when none), the getter body of the
// names' nested names. S_OK; E_POINTER.
template <class I>
HRESULT HandOutHeldName(const InterfacePtr<I>& held, I** out) noexcept {
  if (!out) return E_POINTER;
  *out = held.Get();
  if (*out) (*out)->AddRef();
  return S_OK;
}

// *size = the bytes SaveObject writes for `name` (its class record included), measured in a memory
// stream made by class ID; the high half 0. The GetSizeMax body of the names that answer a measured
// size. S_OK; E_POINTER; E_FAIL when no memory stream can be made; the failure of the save.
HRESULT MeasureSavedName(IUnknown* name, ULARGE_INTEGER* size);

class DatasetMonikerBase : public ComObject<INameMoniker, IDatasetMoniker, IPersistStream, Via<IPersist, IPersistStream>> {
 public:
  // INameMoniker. Put: E_POINTER for null, else a copy is kept. Get: E_POINTER; a new BSTR.
  HRESULT PutMonikerText(BSTR text) override;
  HRESULT MonikerText(BSTR* text) override;

  // IDatasetMoniker. Gets answer E_POINTER for a null out-pointer. SetName and SetCategory take any
  // text (null as empty). Type: the class's type code. WorkspaceName: the held name with a
  // reference (null, still S_OK, when none). SetWorkspaceName: holds `name` (null clears; the held
  // pointer again changes nothing). MemberNames: null and S_OK.
  HRESULT Name(BSTR* name) override;
  HRESULT SetName(BSTR name) override;
  HRESULT Type(LONG* type) override;
  HRESULT Category(BSTR* category) override;
  HRESULT SetCategory(BSTR category) override;
  HRESULT WorkspaceName(IWorkspaceName** name) override;
  HRESULT SetWorkspaceName(IWorkspaceName* name) override;
  HRESULT MemberNames(IDatasetMonikerEnumerator** names) override;

  // IPersistStream. IsDirty: always S_OK. GetSizeMax: S_OK, nothing written. Load: E_POINTER;
  // E_FAIL for a version above the class's (nothing else read); the failures of the reads and of
  // LoadObject (E_ACCESSDENIED for a workspace name of a class other than WorkspaceName); fields
  // read before a failure stay replaced. Save: the stream above (the clear-dirty flag is ignored);
  // the first failing write's code. Save never changes the name.
  HRESULT IsDirty() override;
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

 protected:
  // `typeCode` is the class's dataset type code (kDatasetType...), `version` its stream version.
  DatasetMonikerBase(IUnknown* outer, LONG typeCode, SHORT version) noexcept
      : ComObjectOn(outer), typeCode_(typeCode), version_(version) {}

  // The workspace that the container's workspace name (ContainerWorkspaceName) opens. S_OK; E_FAIL
  // when there is none or it answers no INameMoniker; the failure of its Open.
  HRESULT OpenContainerWorkspace(InterfacePtr<IUnknown>& workspace) const;
  // The workspace name the container workspace is opened through: the held one here (S_OK, empty
  // when none). A name held in a feature dataset may answer the dataset name's instead; a failure
  // counts as no workspace name.
  virtual HRESULT ContainerWorkspaceName(InterfacePtr<IWorkspaceName>& name) const;
  // The first steps of an Open through the workspace's table access: E_POINTER for a null `object`,
  // else *object null, then the container workspace's IWorkspaceTableAccess in `access`. S_OK; E_FAIL
  // without a workspace name or when the workspace has no IWorkspaceTableAccess; the Open failure.
  HRESULT OpenTableAccess(IUnknown** object, InterfacePtr<IWorkspaceTableAccess>& access) const;

  // The fields a derived class persists between the three texts and the workspace name (none by
  // default): written by Save and read by Load in that place, each answering S_OK or the failure of
  // its first stream step.
  virtual HRESULT SaveClassFields(IStream* stream) const;
  virtual HRESULT LoadClassFields(IStream* stream);
  // The container part that ends the stream: the workspace name here (SaveObject; loaded through
  // the WorkspaceName allow-list after the held one is released). A derived class with another
  // container slot, or fields after it, writes its own; Load passes the version it read.
  virtual HRESULT SaveContainer(IStream* stream) const;
  virtual HRESULT LoadContainer(IStream* stream, SHORT version);

  // The setter body of the names held in a feature dataset: holds `name` in `held` and the workspace
  // name `name` reports as this name's workspace name (the held pointers again change nothing); null
  // clears both. S_OK; the failure of asking `name` for its workspace name (nothing changed).
  HRESULT HoldFeatureDatasetName(IDatasetMoniker* name, InterfacePtr<IDatasetMoniker>& held);

  LONG TypeCode() const noexcept { return typeCode_; }
  const String& DatasetName() const noexcept { return name_; }
  // The Name and Category fields, for a derived class that persists them in a layout of its own.
  String& NameField() noexcept { return name_; }
  String& CategoryField() noexcept { return category_; }

 private:
  const LONG typeCode_;
  const SHORT version_;
  String name_;
  String monikerText_;
  String category_;
  InterfacePtr<IWorkspaceName> workspaceName_;
};
