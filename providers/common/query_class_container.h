// QueryClassContainer: the class container IWorkspaceTableAccess::OpenQueryDefinition hands
// out: one class, the query definition run as a read-only table (the provider's query table, named as the
// caller named the definition). The container holds the class; the class holds its definition and
// workspace. Not creatable by class ID. Used by one thread at a time.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/datasets.h"
#include "interfaces/provider.h"
#include "interfaces/tables.h"

class QueryClassContainer final : public ComObject<IClassContainer> {
 public:
  explicit QueryClassContainer(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // A new container over `queryClass` (held) in *container (null first). S_OK; E_POINTER;
  // E_OUTOFMEMORY.
  static HRESULT Create(IRowTable* queryClass, IUnknown** container);
  // IWorkspaceTableAccess::OpenQueryDefinition of a provider's workspace: a new container over the
  // class `queries` opens for `query` named `name` (IWorkspaceQueryTables::OpenQuery). S_OK;
  // E_POINTER; OpenQuery's failures.
  static HRESULT Open(IWorkspaceQueryTables* queries, BSTR name, IQueryDefinition* query, IUnknown** container);

  // ClassAt(0): the class with a new reference, through its IGeometryClass when it has a shape
  // column; a class without one answers no IGeometryClass and is handed out through its IUnknown, so
  // that callers query it (IRowTable, IDataset) before using it. Another index: E_INVALIDARG.
  // ClassByName: the class when `name` is its name (ignoring case), else E_INVALIDARG. ClassByID:
  // E_INVALIDARG (a query class has no object-class ID). ClassCount: 1. Classes: an enumerator over
  // the container. E_POINTER for null out-pointers; *out null on failure.
  HRESULT ClassAt(LONG index, IGeometryClass** featureClass) override;
  HRESULT ClassByID(LONG classId, IGeometryClass** featureClass) override;
  HRESULT ClassByName(BSTR name, IGeometryClass** featureClass) override;
  HRESULT ClassCount(LONG* count) override;
  HRESULT Classes(IEnumDatasetClasses** classes) override;


 private:
  // The class in *featureClass as ClassAt hands it out.
  HRESULT HandOutClass(IGeometryClass** featureClass) const;

  InterfacePtr<IRowTable> class_;
};
