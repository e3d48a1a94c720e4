// Extension doubles for the tests of the workspace's extensions and of the classes' extensions. An
// ExtensionClass makes ExtensionDouble objects (workspace extensions) or ClassExtensionDouble
// objects (class extensions) creatable by a class ID for its lifetime (the class table) and, unless
// told otherwise, lists that class in the component category of its kind ("VORN Geodatabase
// Workspace Extensions", "VORN GeoObject Class Extensions"; the registry of the test program), taking
// both away again when it goes. Each double follows its class's ExtensionScript and writes what it
// is told to the shared journal ("<name> <call>"), so that tests see the order across extensions.
// The test's thread.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/class_extensions.h"
#include "interfaces/events.h"
#include "interfaces/workspace.h"
#include "interfaces/workspace_services.h"
#include "interfaces/workspace_extensions.h"
#include "ole/categories.h"
#include "ole/object_creation.h"
#include "common/text_enumerator.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/uid.h"

namespace workspace_test {

// What one double class does, and how many of its objects there were.
struct ExtensionScript {
  explicit ExtensionScript(std::u16string extensionName, HRESULT initialize = S_OK)
      : name(std::move(extensionName)), initializeAnswer(initialize) {}

  std::u16string name;
  HRESULT initializeAnswer = S_OK;
  HRESULT noticeAnswer = S_OK;  // of the three dataset notices
  bool stopsChangeEx1 = false;
  std::vector<std::u16string> dictionaryTables;
  std::map<LONG, std::vector<std::u16string>> privateDatasets;  // by dataset type; other types E_NOTIMPL
  int made = 0;
  int alive = 0;
  std::u16string workspaceSeenAtShutdown;  // the workspace's name, read through the site while shutting down
};

// The calls the doubles received, in order.
inline std::vector<std::u16string>& Journal() {
  static std::vector<std::u16string> journal;
  return journal;
}

class ExtensionDouble final : public IWorkspaceExtensionInfo,
                              public IWorkspaceExtensionControl,
                              public IExtensionDatasetEvents,
                              public IWorkspaceChangeSink,
                              public IWorkspaceChangeSinkEx {
 public:
  ExtensionDouble(ExtensionScript& script, const CLSID& classId) : script_(script), classId_(classId) {
    ++script_.made;
    ++script_.alive;
  }
  ExtensionDouble(const ExtensionDouble&) = delete;
  ExtensionDouble& operator=(const ExtensionDouble&) = delete;

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IWorkspaceExtensionInfo)
      *out = static_cast<IWorkspaceExtensionInfo*>(this);
    else if (iid == IID_IWorkspaceExtensionControl)
      *out = static_cast<IWorkspaceExtensionControl*>(this);
    else if (iid == IID_IExtensionDatasetEvents)
      *out = static_cast<IExtensionDatasetEvents*>(this);
    else if (iid == IID_IWorkspaceChangeSink)
      *out = static_cast<IWorkspaceChangeSink*>(this);
    else if (iid == IID_IWorkspaceChangeSinkEx)
      *out = static_cast<IWorkspaceChangeSinkEx*>(this);
    else
      *out = nullptr;
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    const ULONG count = --count_;
    if (count == 0) delete this;
    return count;
  }

  // IWorkspaceExtensionInfo
  HRESULT ExtensionName(BSTR* name) override {
    *name = SysAllocString(script_.name.c_str());
    return S_OK;
  }
  HRESULT ExtensionClassIdentifier(IUID** classId) override {
    *classId = UID::Create();
    return (*classId)->SetGuid(classId_, 0);
  }
  HRESULT PrivateDatasetNames(LONG datasetType, IEnumBSTR** names) override {
    *names = nullptr;
    const auto listed = script_.privateDatasets.find(datasetType);
    return listed == script_.privateDatasets.end() ? E_NOTIMPL : TextEnumerator::Create(listed->second, names);
  }
  HRESULT DataDictionaryTableNames(IEnumBSTR** names) override {
    *names = nullptr;
    return script_.dictionaryTables.empty() ? S_OK : TextEnumerator::Create(script_.dictionaryTables, names);
  }

  // IWorkspaceExtensionControl: the site is kept, as extensions do.
  HRESULT InitializeExtension(IWorkspaceHelper* site) override {
    Log(u"initialize");
    if (SUCCEEDED(script_.initializeAnswer)) site_.Assign(site);
    return script_.initializeAnswer;
  }
  HRESULT ShutdownExtension() override {
    Log(u"shutdown");
    InterfacePtr<IWorkspace> workspace;
    BString name;
    if (site_ && SUCCEEDED(site_->Workspace(workspace.Reset())))
      if (auto dataset = InterfacePtr<IDataset>::ConstructQuery(workspace); dataset && SUCCEEDED(dataset->Name(&name)))
        script_.workspaceSeenAtShutdown = name;
    return S_OK;
  }

  // IExtensionDatasetEvents
  HRESULT DatasetCreated(IDataset* dataset) override { return Notice(u"created", dataset); }
  HRESULT DatasetRenamed(IDataset* dataset, BSTR oldName, BSTR newName) override {
    return Notice(u"renamed " + std::u16string(oldName) + u">" + std::u16string(newName), dataset);
  }
  HRESULT DatasetDeleted(IDataset* dataset) override { return Notice(u"deleted", dataset); }

  // IWorkspaceChangeSink
  HRESULT WorkspaceChange1(LONG value) override { return Log(u"change1 " + Number(value)); }
  HRESULT WorkspaceChange2(LONG value) override { return Log(u"change2 " + Number(value)); }
  HRESULT WorkspaceChange3() override { return Log(u"change3"); }
  HRESULT WorkspaceChange4() override { return Log(u"change4"); }
  HRESULT WorkspaceChange5() override { return Log(u"change5"); }
  HRESULT WorkspaceChange6() override { return Log(u"change6"); }
  HRESULT WorkspaceChange7() override { return Log(u"change7"); }

  // IWorkspaceChangeSinkEx
  HRESULT WorkspaceChangeEx1(intptr_t first, VARIANT_BOOL* stop, intptr_t third) override {
    if (script_.stopsChangeEx1) *stop = VARIANT_TRUE;
    return Log(u"changeEx1 " + Number(first) + u" " + Number(third));
  }
  HRESULT WorkspaceChangeEx2(intptr_t first, intptr_t second) override {
    return Log(u"changeEx2 " + Number(first) + u" " + Number(second));
  }
  HRESULT WorkspaceChangeEx3() override { return Log(u"changeEx3"); }
  HRESULT WorkspaceChangeEx4(intptr_t first, intptr_t second) override {
    return Log(u"changeEx4 " + Number(first) + u" " + Number(second));
  }

 private:
  ~ExtensionDouble() { --script_.alive; }

  static std::u16string Number(intptr_t value) { return Utf8ToUtf16(std::to_string(value)); }
  HRESULT Log(const std::u16string& call) {
    Journal().push_back(script_.name + u" " + call);
    return S_OK;  // the change sinks' answers are never looked at
  }
  HRESULT Notice(const std::u16string& call, IDataset* dataset) {
    BString name;
    if (dataset) dataset->Name(&name);
    Log(call + u" " + std::u16string(name ? static_cast<BSTR>(name) : u""));
    return script_.noticeAnswer;
  }

  ExtensionScript& script_;
  CLSID classId_;
  InterfacePtr<IWorkspaceHelper> site_;
  ULONG count_ = 1;
};

// A class extension following `script`: started by the class it serves ("<name> init") and shut
// down ("<name> shutdown"); it does nothing else.
class ClassExtensionDouble final : public ComObject<IExtensionComponent> {
 public:
  explicit ClassExtensionDouble(ExtensionScript& script) : ComObject<IExtensionComponent>(nullptr), script_(script) {
    ++script_.made;
    ++script_.alive;
  }
  ~ClassExtensionDouble() override { --script_.alive; }

  HRESULT Init(IHelperClassAccess*, IPropertyCollection*) override {
    Journal().push_back(script_.name + u" init");
    return script_.initializeAnswer;
  }
  HRESULT Shutdown() override {
    Journal().push_back(script_.name + u" shutdown");
    return S_OK;
  }

 private:
  ExtensionScript& script_;
};

// Which doubles an ExtensionClass makes, and the category it lists them in.
enum class ExtensionKind { kWorkspace, kClass };

// The class `classId` of ExtensionDouble objects (ClassExtensionDouble objects for `kind` kClass)
// following `script`, for the lifetime of this object: in the class table, and in the category of
// its kind when `inCategory`.
class ExtensionClass final : public IClassFactory {
 public:
  ExtensionClass(const CLSID& classId, ExtensionScript& script, bool inCategory = true,
                 ExtensionKind kind = ExtensionKind::kWorkspace)
      : classId_(classId),
        script_(script),
        inCategory_(inCategory),
        kind_(kind),
        category_(kind == ExtensionKind::kClass ? CATID_GeoObjectClassExtensions : kCategory) {
    EXPECT_EQ(CoRegisterClassObject(classId, this, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_), S_OK);
    if (inCategory_) {
      EXPECT_EQ(Categories()->RegisterClassImplCategories(classId_, 1, &category_), S_OK);
    }
  }
  ~ExtensionClass() {
    if (inCategory_) {
      EXPECT_EQ(Categories()->UnRegisterClassImplCategories(classId_, 1, &category_), S_OK);
    }
    EXPECT_EQ(CoRevokeClassObject(cookie_), S_OK);
  }
  ExtensionClass(const ExtensionClass&) = delete;
  ExtensionClass& operator=(const ExtensionClass&) = delete;

  // A new UID holding the class ID.
  InterfacePtr<IUID> Identifier() const {
    InterfacePtr<IUID> uid;
    uid.Attach(UID::Create());
    uid->SetGuid(classId_, 0);
    return uid;
  }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IUnknown || iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    IUnknown* made = kind_ == ExtensionKind::kClass
                         ? static_cast<IUnknown*>(static_cast<IExtensionComponent*>(NewComObject<ClassExtensionDouble>(script_)))
                         : static_cast<IWorkspaceExtensionInfo*>(new ExtensionDouble(script_, classId_));
    const HRESULT hr = made->QueryInterface(iid, out);
    made->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

  // The categories manager's registration side.
  static InterfacePtr<ICatRegister> Categories() {
    return InterfacePtr<ICatRegister>::ConstructCreate(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER);
  }

  static constexpr CATID kCategory = CATID_GeodatabaseWorkspaceExtensions;

 private:
  CLSID classId_;
  ExtensionScript& script_;
  bool inCategory_;
  ExtensionKind kind_;
  CATID category_;
  DWORD cookie_ = 0;
};

// The names of the extensions `workspace` hosts (IWorkspaceExtensionsHost), in list order.
inline std::vector<std::u16string> HostedExtensionNames(IUnknown* workspace) {
  auto host = InterfacePtr<IWorkspaceExtensionsHost>::ConstructQuery(workspace);
  LONG count = -1;
  EXPECT_TRUE(host && host->GetExtensionCount(&count) == S_OK);
  std::vector<std::u16string> names;
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IUnknown> extension;
    EXPECT_EQ(host->GetExtension(i, extension.Reset()), S_OK);
    BString name;
    if (auto info = InterfacePtr<IWorkspaceExtensionInfo>::ConstructQuery(extension)) info->ExtensionName(&name);
    names.emplace_back(name ? static_cast<BSTR>(name) : u"");
  }
  return names;
}

// Takes the workspace-extension classes `classIds` out of the category, where a run that ended
// abruptly may have left them: a class listed there that nothing can create fails every open.
inline void UnlistLeftoverClasses(std::initializer_list<CLSID> classIds) {
  for (const CLSID& classId : classIds)
    ExtensionClass::Categories()->UnRegisterClassImplCategories(classId, 1, &ExtensionClass::kCategory);
}

}  // namespace workspace_test
