// CheckedAttributedClass: the smallest attributed relationship class a provider would make, for the
// version-check tests: its relationship table is a real one (the SQLite provider's class of the same
// name, every IRowTable operation passed on: test_support::TableForwarder), its workspace the one
// the test gives (a VersionWorkspace). BeforeVersionCheck and AfterVersionCheck write "Before" and
// "After <flag>" into the workspace's log and answer what the test sets; the set operations of the
// table are not the checks' (E_NOTIMPL). The test's thread.
#pragma once

#include <memory>
#include <string>

#include "com/method_bodies.h"
#include "counted_identity.h"
#include "relationships/attributed_relationship_class_base.h"
#include "test_support/table_forwarder.h"
#include "test_support/version_fakes.h"
#include "wendle/hand_out.h"

namespace sqlite_test {

// The attributed base with the constructor TableForwarder calls (no outer object).
class AttributedClassWithoutOuter : public AttributedRelationshipClassBase {
 protected:
  explicit AttributedClassWithoutOuter(IUnknown*) {}
};

class CheckedAttributedClass final
    : public CountedIdentity<test_support::TableForwarder<AttributedClassWithoutOuter>> {
 public:
  // A new class `name` of `workspace` over the relationship table `table`, its definition loaded;
  // empty (the test failed) when loading fails.
  static InterfacePtr<IRelationshipClassAccess> Open(IWorkspace* workspace, IRowTable* table, const char16_t* name,
                                                     std::shared_ptr<VersionLog> log) {
    auto* made = new CheckedAttributedClass(table, workspace, name, std::move(log));
    InterfacePtr<IRelationshipClassAccess> held;
    held.Attach(static_cast<IRelationshipClassAccess*>(made));
    EXPECT_EQ(made->LoadDefinition(), S_OK);
    return held;
  }
  static CheckedAttributedClass& Of(IRelationshipClassAccess* access) {
    return *static_cast<CheckedAttributedClass*>(access);
  }

  HRESULT before = S_OK;  // BeforeVersionCheck's answer
  HRESULT OpenTables() { return OpenVersionTables(versionRelationshipTables_); }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    return AnswerQuery(FindAttributedClassInterface(iid), out);
  }

  HRESULT Name(BSTR* name) override { return HandOutText(static_cast<BSTR>(name_), name); }
  HRESULT Category(BSTR* category) override { return HandOutText(u"Relationship Class", category); }
  HRESULT Workspace(IWorkspace** workspace) override {
    *workspace = InterfacePtr<IWorkspace>(workspace_).Detach();
    return S_OK;
  }
  HRESULT SetRelationshipRowClass(CLSID) override { return S_OK; }
  HRESULT BeforeVersionCheck() override {
    log_->push_back("Before");
    return before;
  }
  HRESULT AfterVersionCheck(VARIANT_BOOL flag) override {
    log_->push_back("After " + std::to_string(flag));
    return S_OK;
  }

  // Not the checks'.
  HRESULT RenameCachedDataset(BSTR oldName, BSTR newName) override { return ReturnNotImplemented(oldName, newName); }
  HRESULT SetName(BSTR name) override { return ReturnNotImplemented(name); }
  HRESULT DropDataset() override { return ReturnNotImplemented(); }
  HRESULT DiscardCachedRows() override { return ReturnNotImplemented(); }
  HRESULT DeleteObjectsOneByOne(IObjectSet* objects) override { return ReturnNotImplemented(objects); }
  HRESULT DeleteSetWithParts(IObjectSet* objects) override { return ReturnNotImplemented(objects); }
  HRESULT MoveSet(IObjectSet* objects, IImportedGeometry* offset) override {
    return ReturnNotImplemented(objects, offset);
  }
  HRESULT RotateSet(IObjectSet* objects, IPointCoords* origin, double angle) override {
    return ReturnNotImplemented(objects, origin, angle);
  }
  HRESULT StoreSetWithMessages(IObjectSet* objects) override { return ReturnNotImplemented(objects); }
  HRESULT NotifiedStoreRow(IStoredRow* row) override { return ReturnNotImplemented(row); }
  HRESULT NotifiedStoreSet(IObjectSet* rows) override { return ReturnNotImplemented(rows); }
  HRESULT NotifiedDeleteRow(IStoredRow* row) override { return ReturnNotImplemented(row); }
  HRESULT NotifiedDeleteSet(IObjectSet* rows) override { return ReturnNotImplemented(rows); }
  HRESULT NotifiedUpdateCursor(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    return ReturnNotImplemented(filter, recycling, cursor);
  }
  HRESULT NotifiedInsertCursor(VARIANT_BOOL useBuffering, IRowCursor** cursor) override {
    return ReturnNotImplemented(useBuffering, cursor);
  }

 private:
  CheckedAttributedClass(IRowTable* table, IWorkspace* workspace, const char16_t* name, std::shared_ptr<VersionLog> log)
      : CountedIdentity(table), workspace_(workspace), name_(name), log_(std::move(log)) {}

  InterfacePtr<IWorkspace> workspace_;
  BString name_;
  std::shared_ptr<VersionLog> log_;
};

}  // namespace sqlite_test
