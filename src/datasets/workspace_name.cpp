/*
 * Records how to reach a workspace, opens it on request and moves that record to and from a
 * stream. The factory does the provider's part: it opens from a path or from properties, reads
 * properties for a path and converts connection strings. Path and properties are linked state,
 * since setting one way of connecting can drop or fill the other, and what is held when Open is
 * called decides which route it takes. Save and Load must keep the same field order, and Retarget
 * swaps the properties once SameAs has found the names equal.
 */
#include "datasets/workspace_name.h"

#include "datasets/dataset_moniker_base.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/out_of_memory_guard.h"
#include "interfaces/workspace.h"
#include "ole/categories.h"
#include "ole/object_creation.h"
#include "ole/task_memory.h"
#include "schema/persisted_classes.h"
#include "wendle/bstring.h"
#include "wendle/create_instance.h"
#include "wendle/duplicable_helpers.h"
#include "wendle/hand_out.h"
#include "wendle/persistence.h"
#include "wendle/uid.h"

namespace {

// Save writes this number first and Load refuses a greater one, so a change of the stream layout
// has to raise it.
constexpr SHORT kWorkspaceNameVersion = 1;

HRESULT CreateFactory(REFCLSID classId, InterfacePtr<IWorkspaceProviderFactory>& factory) {
  return WendleCreateInstance(classId, nullptr, CLSCTX_SERVER_CONTEXTS, IID_IWorkspaceProviderFactory,
                              reinterpret_cast<void**>(factory.Reset()));
}

// The text of a name's operation that answers a BSTR; empty when it fails.
template <class Getter>
std::u16string TextFrom(Getter&& get) {
  BString text;
  return SUCCEEDED(get(&text)) ? WideTextOf(text) : std::u16string();
}

}  // namespace

ComObjectBase* CreateWorkspaceName(IUnknown* outer) { return CreateComObject<WorkspaceName>(outer); }

bool IsWorkspaceFactoryClass(REFCLSID classId) {
  InterfacePtr<ICatInformation> categories;
  if (FAILED(categories.CreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER))) return false;
  // The test must be for S_OK itself: a class outside the category is answered with S_FALSE, which
  // SUCCEEDED would let through. ULONG(-1) leaves the categories a class requires out of the test.
  return categories->IsClassOfCategories(classId, 1, &CATID_WorkspaceFactories, ULONG(-1), nullptr) == S_OK;
}

// INameMoniker

HRESULT WorkspaceName::PutMonikerText(BSTR text) {
  return text ? StoreNameText(monikerText_, text, IID_INameMoniker) : E_POINTER;
}

HRESULT WorkspaceName::MonikerText(BSTR* text) { return HandOutText(monikerText_, text); }

HRESULT WorkspaceName::Open(IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!factory_) return E_FAIL;
  return GuardOutOfMemory(IID_INameMoniker, [&] {
    InterfacePtr<IWorkspace> workspace;
    HRESULT hr;
    // The factory opens the path directly only while no properties are held. A call of
    // ConnectionProperties fills them from the path, so the next Open takes the other branch and
    // sets the path on the opened workspace.
    if (!path_.IsEmpty() && !properties_) {
      hr = factory_->OpenFromFile(BString(path_), 0, workspace.Reset());
    } else {
      // With neither path nor properties the factory still gets an object, an empty set that stays
      // in `properties_` for later calls and for Save.
      if (!properties_ && FAILED(hr = properties_.CreateInstance(CLSID_PropertySet, nullptr, CLSCTX_INPROC_SERVER)))
        return hr;
      hr = factory_->Open(properties_.Get(), 0, workspace.Reset());
      if (SUCCEEDED(hr) && !path_.IsEmpty()) {
        auto connection = InterfacePtr<IWorkspaceConnection>::ConstructQuery(workspace);
        // `*object` is still null here, and the opened workspace is released as its local pointer
        // goes.
        if (!connection) return E_FAIL;
        hr = connection->SetPath(BString(path_));
      }
    }
    if (FAILED(hr)) return hr;
    return workspace->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(object));
  });
}

// IWorkspaceName

HRESULT WorkspaceName::PathName(BSTR* path) { return HandOutText(path_, path); }

HRESULT WorkspaceName::SetPathName(BSTR path) {
  return GuardOutOfMemory(IID_IWorkspaceName, [&] {
    path_ = TextOf(path);
    // Properties that belonged to the old path must not outlive it, or Open would prefer them.
    // They go after the new text is stored, so running out of memory while copying the text leaves
    // them in place.
    properties_ = nullptr;
    return S_OK;
  });
}

// Calls `factory_` untested, so callers check that there is one first. A factory that reports
// success without a UID counts as failed.
HRESULT WorkspaceName::FactoryClassId(CLSID* classId) const {
  InterfacePtr<IUID> uid;
  HRESULT hr = factory_->ClassID(uid.Reset());
  if (SUCCEEDED(hr) && !uid) hr = E_FAIL;
  return FAILED(hr) ? hr : uid->Guid(classId);
}

HRESULT WorkspaceName::FactoryProgID(BSTR* progId) {
  if (!progId) return E_POINTER;
  *progId = nullptr;
  if (!factory_) return E_FAIL;
  CLSID classId{};
  HRESULT hr = FactoryClassId(&classId);
  if (FAILED(hr)) return hr;
  LPOLESTR text = nullptr;
  hr = ProgIDFromCLSID(classId, &text);
  if (SUCCEEDED(hr)) {
    *progId = SysAllocString(text);
    if (!*progId) hr = E_OUTOFMEMORY;
  }
  // ProgIDFromCLSID allocates the text as task memory, and the caller gets a separate BSTR copy.
  // Freeing null does nothing, so this line serves the failure path too.
  CoTaskMemFree(text);
  return hr;
}

HRESULT WorkspaceName::SetFactoryProgID(BSTR progId) {
  CLSID classId{};
  HRESULT hr = CLSIDFromProgID(progId, &classId);
  if (FAILED(hr)) return hr;
  // The ProgID has been resolved by now, so an unknown one leaves the old factory in place. From
  // here on the old factory is gone, even when creating the new one fails.
  factory_ = nullptr;
  if (FAILED(hr = CreateFactory(classId, factory_))) return hr;
  return FAILED(factory_->WorkspaceType(&workspaceType_)) ? E_FAIL : S_OK;
}

HRESULT WorkspaceName::Category(BSTR* category) { return HandOutText(category_, category); }

HRESULT WorkspaceName::SetCategory(BSTR category) { return StoreNameText(category_, category, IID_IWorkspaceName); }

HRESULT WorkspaceName::WorkspaceFactory(IWorkspaceProviderFactory** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  if (!factory_) return E_FAIL;
  *factory = factory_.Get();
  (*factory)->AddRef();
  return S_OK;
}

HRESULT WorkspaceName::SetConnectionProperties(IPropertyCollection* properties) {
  if (!properties) return E_POINTER;
  InterfacePtr<IPropertyCollection> copy;
  // Copied into a local first, so a failed copy leaves the held properties untouched. Later
  // changes the caller makes to its own object do not reach this name.
  const HRESULT hr = DuplicateAs(properties, copy.Reset());
  if (FAILED(hr)) return hr;
  properties_ = std::move(copy);
  return S_OK;
}

HRESULT WorkspaceName::ConnectionProperties(IPropertyCollection** properties) {
  if (!properties) return E_POINTER;
  *properties = nullptr;
  if (!properties_) {
    if (path_.IsEmpty() || !factory_) return E_FAIL;
    // The result is stored in the member, so the path is read once and later calls copy what is
    // held until something drops it.
    const HRESULT hr = GuardOutOfMemory(
        IID_IWorkspaceName, [&] { return factory_->ReadConnectionProperties(BString(path_), properties_.Reset()); });
    if (FAILED(hr)) return hr;
  }
  return DuplicateAs(properties_.Get(), properties);
}

HRESULT WorkspaceName::WorkspaceType(LONG* type) {
  if (!type) return E_POINTER;
  // The held type is not enough by itself: after a Load that could not create the factory, the
  // type from the stream is kept but this still answers E_FAIL.
  return factory_ ? HandOutValue(workspaceType_, type) : E_FAIL;
}

HRESULT WorkspaceName::FactoryFlag(VARIANT* value) {
  if (!value) return E_POINTER;
  return factory_ ? factory_->Flag(0, value) : E_FAIL;
}

HRESULT WorkspaceName::ConnectionString(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  auto strings = InterfacePtr<IWorkspaceFactoryConnectionString>::ConstructQuery(factory_);
  return strings ? strings->ToConnectionString(properties_.Get(), text) : E_FAIL;
}

HRESULT WorkspaceName::SetConnectionString(BSTR text) {
  if (!text) return E_POINTER;
  auto strings = InterfacePtr<IWorkspaceFactoryConnectionString>::ConstructQuery(factory_);
  if (!strings) return E_FAIL;
  // The old properties go before the text is converted, so a text the factory rejects does not
  // bring them back. The path stays, and Open will set it on the workspace opened from the new
  // properties.
  properties_ = nullptr;
  return strings->FromConnectionString(text, properties_.Reset());
}

// IWorkspaceNameSetup

HRESULT WorkspaceName::InitializeName(BSTR path, IPropertyCollection* properties, IWorkspaceProviderFactory* factory) {
  const HRESULT hr = StoreNameText(path_, path, IID_IWorkspaceNameSetup);
  if (FAILED(hr)) return hr;
  // The caller's object is shared here, unlike in SetConnectionProperties, so its later changes
  // show through this name. Passing the object already held changes nothing.
  if (properties != properties_.Get()) properties_.Assign(properties);
  if (factory != factory_.Get()) factory_.Assign(factory);
  // Tested last: path and properties have been replaced already when a null factory is answered
  // with E_FAIL.
  if (!factory_) return E_FAIL;
  return FAILED(factory_->WorkspaceType(&workspaceType_)) ? E_FAIL : S_OK;
}

HRESULT WorkspaceName::OmitCredentials(VARIANT_BOOL omit) {
  // Acts on Save alone. Open still uses the full held properties, and the flag itself is not
  // written to the stream.
  omitCredentials_ = omit != 0;
  return S_OK;
}

HRESULT WorkspaceName::OmitVersion(VARIANT_BOOL omit) {
  omitVersion_ = omit != 0;
  return S_OK;
}

// IPersistStream

HRESULT WorkspaceName::GetClassID(CLSID* clsid) { return HandOutValue(CLSID_WorkspaceName, clsid); }

// For IPersistStream S_OK means changed since the last save, so a container that asks first writes
// the name each time.
HRESULT WorkspaceName::IsDirty() { return S_OK; }

HRESULT WorkspaceName::GetSizeMax(ULARGE_INTEGER*) { return S_OK; }

HRESULT WorkspaceName::PropertiesToSave(InterfacePtr<IPropertyCollection>& chosen) const {
  chosen = properties_;
  if (!omitCredentials_ && !omitVersion_) return S_OK;
  // `chosen` is let go of the held object and given a copy, because the removals below would
  // otherwise strip the properties Open needs. With no omit flag set the held object itself is
  // saved.
  chosen = nullptr;
  const HRESULT hr = DuplicateAs(properties_.Get(), chosen.Reset());
  if (FAILED(hr)) return hr;
  if (omitCredentials_) {
    // The answers of the removals are not looked at, so properties lacking one of these entries
    // are still saved.
    chosen->RemoveProperty(BString(u"USER"));
    chosen->RemoveProperty(BString(u"PASSWORD"));
  }
  if (omitVersion_) chosen->RemoveProperty(BString(u"VERSION"));
  return S_OK;
}

HRESULT WorkspaceName::Save(IStream* stream, BOOL) {
  if (!stream) return E_POINTER;
  return GuardOutOfMemory(IID_IPersistStream, [&] {
    HRESULT hr = WriteValue(stream, kWorkspaceNameVersion);
    CLSID classId{};
    // Fetched before the texts although it is written near the end, so a factory that cannot name
    // its class stops Save early.
    if (SUCCEEDED(hr) && factory_) hr = FactoryClassId(&classId);
    // Each step runs only while `hr` is a success, so the first failure ends the writing and is
    // the one returned. Load reads the texts in this same order.
    for (const String* text : {&path_, &monikerText_, &category_})
      if (SUCCEEDED(hr)) hr = text->Write(stream);
    InterfacePtr<IPropertyCollection> chosen;
    if (SUCCEEDED(hr)) hr = PropertiesToSave(chosen);
    if (SUCCEEDED(hr)) hr = SaveObject(chosen.Get(), stream, TRUE);
    // The byte tells Load whether a class ID follows: the tail is 1 + 16 + 4 = 21 bytes with a
    // factory and 1 + 4 = 5 without.
    if (SUCCEEDED(hr)) hr = WriteValue(stream, BYTE(factory_ ? 1 : 0));
    if (SUCCEEDED(hr) && factory_) hr = WriteGuid(stream, classId);
    return FAILED(hr) ? hr : WriteValue(stream, workspaceType_);
  });
}

HRESULT WorkspaceName::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  return GuardOutOfMemory(IID_IPersistStream, [&] {
    SHORT version = 0;
    HRESULT hr = ReadValue(stream, &version);
    if (FAILED(hr)) return hr;
    if (version > kWorkspaceNameVersion) return E_FAIL;
    for (String* text : {&path_, &monikerText_, &category_})
      if (FAILED(hr = text->Read(stream))) return hr;
    properties_ = nullptr;
    // The class list limits what the stream may have created in this slot.
    hr = LoadObject(reinterpret_cast<void**>(properties_.Reset()), IID_IPropertyCollection, stream, nullptr,
                    PropertySetClasses());
    BYTE hasFactory = 0;
    if (SUCCEEDED(hr)) hr = ReadValue(stream, &hasFactory);
    if (FAILED(hr)) return hr;
    factory_ = nullptr;
    if (hasFactory) {
      CLSID classId{};
      // The class ID is read even if its class is then refused, because the stream must stand at
      // the workspace type afterwards. A refused class and a failed creation both leave `factory_`
      // null, which the last line reports as S_FALSE.
      if (FAILED(hr = ReadGuid(stream, &classId))) return hr;
      if (IsWorkspaceFactoryClass(classId)) CreateFactory(classId, factory_);
    }
    if (FAILED(hr = ReadValue(stream, &workspaceType_))) return hr;
    return hasFactory && !factory_ ? S_FALSE : S_OK;
  });
}

// IWorkspaceNameAction

HRESULT WorkspaceName::Act() {
  if (!factory_) return E_UNEXPECTED;
  auto action = InterfacePtr<IWorkspaceFactoryNameAction>::ConstructQuery(factory_);
  return action ? action->ActOnName(this) : kOperationNotSupported;
}

HRESULT WorkspaceName::CanAct(VARIANT_BOOL* can) {
  if (!can) return E_POINTER;
  // With no factory the query finds nothing, so the answer is false with S_OK, where Act would
  // fail with E_UNEXPECTED.
  return HandOutFlag(static_cast<bool>(InterfacePtr<IWorkspaceFactoryNameAction>::ConstructQuery(factory_)), can);
}

// IWorkspaceRetarget

bool WorkspaceName::SameAs(IWorkspaceName* other) const {
  auto moniker = InterfacePtr<INameMoniker>::ConstructQuery(other);
  // The texts are compared first, before the other name may have to read its properties through a
  // factory.
  if (!moniker || TextFrom([&](BSTR* t) { return moniker->MonikerText(t); }) != monikerText_.View()) return false;
  if (TextFrom([&](BSTR* t) { return other->PathName(t); }) != path_.View()) return false;
  if (TextFrom([&](BSTR* t) { return other->Category(t); }) != category_.View()) return false;
  InterfacePtr<IPropertyCollection> otherProperties;
  auto held = InterfacePtr<IDuplicable>::ConstructQuery(properties_);
  VARIANT_BOOL equal = VARIANT_FALSE;
  // Equality needs both S_OK and VARIANT_TRUE from ContentEquals. A name holding no properties has
  // nothing to compare and is answered false.
  if (FAILED(other->ConnectionProperties(otherProperties.Reset())) || !held ||
      held->ContentEquals(otherProperties.Get(), &equal) != S_OK || equal != VARIANT_TRUE)
    return false;
  InterfacePtr<IWorkspaceProviderFactory> otherFactory;
  // The result is not tested, since a name without a factory leaves the pointer null. Two nulls
  // pass the next line; otherwise both must be the same COM object.
  other->WorkspaceFactory(otherFactory.Reset());
  if ((otherFactory || factory_) && !SameObject(otherFactory.Get(), factory_.Get())) return false;
  LONG otherType = 0;
  return SUCCEEDED(other->WorkspaceType(&otherType)) && otherType == workspaceType_;
}

HRESULT WorkspaceName::Retarget(IDataset* oldWorkspace, IDataset* newWorkspace) {
  if (!oldWorkspace || !newWorkspace) return E_POINTER;
  return GuardOutOfMemory(IID_IWorkspaceRetarget, [&] {
    InterfacePtr<INameMoniker> oldName;
    HRESULT hr = oldWorkspace->FullName(oldName.Reset());
    if (FAILED(hr)) return hr;
    auto oldWorkspaceName = InterfacePtr<IWorkspaceName>::ConstructQuery(oldName);
    if (!oldWorkspaceName) return E_NOINTERFACE;
    // A name of some other workspace is no error, so a caller can offer the same pair to many
    // names and only the matching ones change.
    if (!SameAs(oldWorkspaceName.Get())) return S_OK;
    InterfacePtr<INameMoniker> newName;
    if (FAILED(hr = newWorkspace->FullName(newName.Reset()))) return hr;
    auto newWorkspaceName = InterfacePtr<IWorkspaceName>::ConstructQuery(newName);
    if (!newWorkspaceName) return E_NOINTERFACE;
    // Only the properties are replaced: path, texts, factory and type stay as they were.
    // ConnectionProperties hands out a copy, so the two names share no property object.
    properties_ = nullptr;
    newWorkspaceName->ConnectionProperties(properties_.Reset());
    return S_OK;
  });
}
