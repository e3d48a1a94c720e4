// ForwardingTable: a provider table seen through a thin wrapper, for the schema tests that must
// reach a table in a way the SQLite provider does not offer by itself. Every IRowTable operation
// goes to the provider's table unchanged (test_support::TableForwarder; the rows are the provider's,
// on its file); the wrapper only changes what the table is taken for:
//   - WithFetchProperty(value, supported): it answers IRelQueryTableSource, whose source is a
//     stand-in table whose workspace gives the property (1, 8) as scripted, as a relationship query
//     table over a table of another workspace would;
//   - it does not answer ITableIdSetSupport (searches restricted by ID sets are not offered) unless
//     WithIdSetSupport() asks it to pass the provider's answer on.
// IDataset is the provider table's (test_support::DatasetForwarder). It counts the searches and
// GetRows calls it passes on. The provider's own classes answer ID sets and a fixed fetch property
// and count nothing: tests of the batched walks and of the fetch property need this wrapper.
#pragma once

#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "datasets/workspace_property.h"
#include "interfaces/classes.h"
#include "interfaces/fields.h"
#include "interfaces/provider.h"
#include "interfaces/querytables.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "ole/bstr.h"
#include "schema/fake_workspace.h"
#include "test_support/dataset_forwarder.h"
#include "test_support/table_forwarder.h"
#include "wendle/variant.h"

namespace schema_test {

// A workspace that answers only the property (1, 8), as scripted.
class PropertyWorkspace final : public ComObjectOn<PlainWorkspace, IWorkspaceProperties> {
 public:
  PropertyWorkspace(LONG value, bool supported) : value_(value), supported_(supported) {}

  HRESULT Property(LONG group, LONG code, IWorkspaceProperty** property) override {
    const bool known = group == 1 && code == 8;
    return WorkspaceProperty::Create(Variant(known ? value_ : 0), VARIANT_FALSE,
                                     known && supported_ ? VARIANT_TRUE : VARIANT_FALSE, property);
  }

 private:
  LONG value_;
  bool supported_;
};

class ForwardingTable final
    : public test_support::DatasetForwarder<
          test_support::TableForwarder<ComObject<IRowTable, IRelQueryTableSource, IDataset, ITableIdSetSupport>>> {
 public:
  explicit ForwardingTable(IRowTable* inner) : DatasetForwarder(inner) {}

  // A new wrapper over `inner`, as IRowTable.
  static InterfacePtr<IRowTable> Over(IRowTable* inner, ForwardingTable** wrapper = nullptr) {
    auto* made = new ForwardingTable(inner);
    if (wrapper) *wrapper = made;
    InterfacePtr<IRowTable> table;
    table.Attach(static_cast<IRowTable*>(made));
    return table;
  }

  ForwardingTable& WithIdSetSupport() {
    idSetSupport_ = true;
    return *this;
  }
  ForwardingTable& WithFetchProperty(LONG value, bool supported) {
    InterfacePtr<IWorkspace> workspace;
    workspace.Attach(new PropertyWorkspace(value, supported));
    source_.Attach(static_cast<IRowTable*>(new FakeTable(u"Source", u"OBJECTID", workspace.Get())));
    return *this;
  }

  int searches = 0;  // Search and Update calls passed on
  int getRows = 0;   // GetRows calls passed on

  // IRelQueryTableSource.
  HRESULT GetSourceTable(IUnknown** table) override {
    if (!table) return E_POINTER;
    *table = source_.Get();
    source_->AddRef();
    return S_OK;
  }
  HRESULT GetDestinationTable(IUnknown** table) override { return ReturnNotImplemented(table); }
  HRESULT GetRelationshipClass(IRelationshipClassAccess** relationshipClass) override {
    return ReturnNotImplemented(relationshipClass);
  }

  // IDataset (DatasetForwarder) and ITableIdSetSupport: the provider table's.
  HRESULT SupportsIdSetFilter(VARIANT_BOOL* supported) override {
    return InterfacePtr<ITableIdSetSupport>::ConstructQuery(inner_)->SupportsIdSetFilter(supported);
  }

  // IRowTable: the provider table's, counted.
  HRESULT GetRows(VARIANT oids, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    ++getRows;
    return TableForwarder::GetRows(oids, recycling, cursor);
  }
  HRESULT Search(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    ++searches;
    return TableForwarder::Search(filter, recycling, cursor);
  }
  HRESULT Update(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    ++searches;
    return TableForwarder::Update(filter, recycling, cursor);
  }

 protected:
  void* FindInterface(REFIID iid) noexcept override {
    if (iid == IID_IRelQueryTableSource && !source_) return nullptr;
    if (iid == IID_ITableIdSetSupport && !idSetSupport_) return nullptr;
    return DatasetForwarder::FindInterface(iid);
  }

 private:
  InterfacePtr<IRowTable> source_;  // the stand-in source table of WithFetchProperty
  bool idSetSupport_ = false;
};

}  // namespace schema_test
