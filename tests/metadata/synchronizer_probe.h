// A metadata synchroniser of another module, for the tests of the shared MetadataSynchronizer: a
// SynchronizerProbe class is, for its lifetime, creatable by its class ID (the class table) and, when
// asked, a member of the category "VORN Metadata Synchronizers" in the test program's registry. Its
// objects note every item they receive ("<name> <item>") in one shared journal and answer as the
// class is told. The test's thread.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "interfaces/metadata.h"
#include "ole/categories.h"
#include "ole/object_creation.h"
#include "system/text.h"

namespace metadata_test {

inline std::vector<std::string>& SyncJournal() {
  static std::vector<std::string> journal;
  return journal;
}

class SynchronizerProbe final : public IClassFactory {
 public:
  // `inTable` false: listed in the category only, as the class of a module that is not loaded.
  SynchronizerProbe(const CLSID& classId, std::string name, HRESULT answer = S_OK, bool inTable = true)
      : classId_(classId), name_(std::move(name)), answer_(answer), inTable_(inTable) {
    if (inTable_) {
      EXPECT_EQ(CoRegisterClassObject(classId_, this, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_), S_OK);
    }
    EXPECT_EQ(Categories()->RegisterClassImplCategories(classId_, 1, &CATID_MetadataSynchronizers), S_OK);
  }
  ~SynchronizerProbe() {
    EXPECT_EQ(Categories()->UnRegisterClassImplCategories(classId_, 1, &CATID_MetadataSynchronizers), S_OK);
    if (inTable_) {
      EXPECT_EQ(CoRevokeClassObject(cookie_), S_OK);
    }
    EXPECT_EQ(alive_, 0) << name_ << ": objects still held";
  }
  SynchronizerProbe(const SynchronizerProbe&) = delete;
  SynchronizerProbe& operator=(const SynchronizerProbe&) = delete;

  int made() const { return made_; }

  static InterfacePtr<ICatRegister> Categories() {
    return InterfacePtr<ICatRegister>::ConstructCreate(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER);
  }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = iid == IID_IUnknown || iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* made = new Agent(*this);
    const HRESULT hr = made->QueryInterface(iid, out);
    made->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  class Agent final : public IMetadataSyncAgent {
   public:
    explicit Agent(SynchronizerProbe& owner) : owner_(owner) {
      ++owner_.made_;
      ++owner_.alive_;
    }
    HRESULT QueryInterface(REFIID iid, void** out) override {
      *out = iid == IID_IUnknown || iid == IID_IMetadataSyncAgent ? static_cast<IMetadataSyncAgent*>(this) : nullptr;
      if (!*out) return E_NOINTERFACE;
      AddRef();
      return S_OK;
    }
    ULONG AddRef() override { return ++count_; }
    ULONG Release() override {
      const ULONG count = --count_;
      if (count == 0) {
        --owner_.alive_;
        delete this;
      }
      return count;
    }
    HRESULT GetName(BSTR* name) override {
      *name = SysAllocString(Utf8ToUtf16(owner_.name_).c_str());
      return S_OK;
    }
    HRESULT GetClassIdentifier(IUID**) override { return E_NOTIMPL; }
    HRESULT SynchronizeItem(IMetadataElements*, BSTR item, VARIANT) override {
      SyncJournal().push_back(owner_.name_ + " " + Utf16ToUtf8(item ? item : u""));
      return owner_.answer_;
    }

   private:
    SynchronizerProbe& owner_;
    ULONG count_ = 1;
  };

  CLSID classId_;
  std::string name_;
  HRESULT answer_;
  bool inTable_;
  DWORD cookie_ = 0;
  int made_ = 0;
  int alive_ = 0;
};

}  // namespace metadata_test
