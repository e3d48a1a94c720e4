// MemberClassDouble: a member class of a feature dataset that takes the dataset's edit-context
// object and its refusal status, standing in over the member's real class of the SQLite provider
// (its table and dataset operations forwarded; a simple feature class otherwise answering
// E_NOTIMPL). CacheAs puts it into the workspace's open-class cache under the member's name, so the
// dataset opens it as its member; the name's entry is removed when it goes. It takes part in edit sessions,
// its steps logged under the member's name (SessionStepSink); keeps the first status it is given
// (IClassOverrideSetup, as a class does) and answers it with its editing state (IClassOverrideInfo);
// records the context objects attached and the withdrawals, answering `contextResult` to both; and
// says it is deleted when told. Holds the real class and the workspace's cache; the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/editing.h"
#include "interfaces/workspace_services.h"
#include "system/text.h"
#include "test_support/dataset_forwarder.h"
#include "test_support/geometry_class_stubs.h"
#include "test_support/session_step_sink.h"
#include "test_support/table_forwarder.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"

namespace datasets_test {

class MemberClassDouble final
    : public test_support::GeometryClassStubs<test_support::DatasetForwarder<test_support::TableForwarder<
          test_support::SessionStepSink<ComObject<IRowTable, IGeometryClass, Via<IObjectClassSchema, IGeometryClass>,
                                                  IDataset, IEditSessionSink, IEditSessionSave, IEditSessionUndo,
                                                  IEditContextLink, IClassOverrideInfo, IClassOverrideSetup,
                                                  IDeletableDataset>>>>> {
 public:
  MemberClassDouble(IRowTable* table, IWorkspaceObjectCache* cache, const char16_t* name)
      : GeometryClassStubs(table), cache_(cache), name_(name) {}
  ~MemberClassDouble() override { cache_->RemoveCachedClass(BString(name_.c_str())); }

  // A new double over the class `name` of `workspace`, cached there under that name.
  static InterfacePtr<IUnknown> CacheAs(IWorkspace* workspace, const char16_t* name, MemberClassDouble** raw) {
    auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
    auto cache = InterfacePtr<IWorkspaceObjectCache>::ConstructQuery(workspace);
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(access->OpenTable(BString(name), table.Reset()), S_OK);
    *raw = NewComObject<MemberClassDouble>(table.Get(), cache.Get(), name);
    InterfacePtr<IUnknown> held;
    held.Attach((*raw)->InnerUnknown());
    EXPECT_TRUE(SUCCEEDED(cache->AddCachedClass(BString(name), held.Get())));
    return held;
  }

  // IGeometryClass: a simple feature class.
  HRESULT FeatureType(LONG* type) override { return HandOutValue(LONG(1), type); }

  // IEditContextLink
  HRESULT AttachEditContext(IUnknown* context) override {
    attached.push_back(context);
    return contextResult;
  }
  HRESULT WithdrawEditContext() override {
    ++withdrawals;
    return contextResult;
  }

  // IClassOverrideInfo, IClassOverrideSetup
  HRESULT EditSessionInfo(VARIANT_BOOL* cachedMode, LONG* code) override {
    if (!cachedMode || !code) return E_POINTER;
    *code = status;
    return IsBeingEdited(cachedMode);
  }
  HRESULT SetEditSessionStatus(LONG code) override {
    if (status == 0) status = code;
    return S_OK;
  }

  // IDeletableDataset
  HRESULT DeleteClassRecords() override { return ReturnNotImplemented(); }
  HRESULT DropDataset() override { return ReturnNotImplemented(); }
  HRESULT IsDeleted(VARIANT_BOOL* value) override { return HandOutFlag(deleted, value); }
  HRESULT DiscardCachedRows() override { return S_OK; }
  HRESULT DatasetID(LONG* id) override { return ReturnNotImplemented(id); }
  HRESULT MarkDeleted() override {
    deleted = true;
    return S_OK;
  }

  std::vector<IUnknown*> attached;  // not held: compared by identity only
  int withdrawals = 0;
  HRESULT contextResult = S_OK;
  LONG status = 0;
  bool deleted = false;

 protected:
  std::string SessionLabel() override { return Utf16ToUtf8(name_); }

 private:
  InterfacePtr<IWorkspaceObjectCache> cache_;
  std::u16string name_;
};

}  // namespace datasets_test
