// RelQueryTableName: the persistable name object of a relationship query table: the name of its
// relationship class and the six other values the table was opened with. Open opens the
// relationship class from its name and asks the process's RelQueryTableFactory for the table, so an
// open table with equal values is handed out again. Creatable (CLSID_RelQueryTableName); the table
// makes one for its full name and the factory reads them to decide on reuse. A plain value holder:
// nothing is checked until Open or Type. It holds its class name, filter and selection (one
// reference each) and belongs to no workspace. Codes are returned without error information. One
// thread.
//
// Stream (little-endian), written as version 2:
//   version int16 | Name, MonikerText (String::Write) | relationship class name (SaveObject) |
//   forward int16 | source filter, source selection (SaveObject) | destination fields (String::Write)
//   | keep unmatched int16 | no database join int16 (version 2 only)
// Load creates only the classes of each slot's list (schema/persisted_classes.h: a relationship
// class name, a filter, a selection) and asks each for its slot's interface (INameMoniker,
// IRowFilter, IObjectIdSelection). A version 1 stream ends after keep unmatched; its no-database-join
// flag becomes -1 when the class name is an in-memory relationship class's name, else 0.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/filters.h"
#include "interfaces/names.h"
#include "interfaces/querytables.h"
#include "interfaces/selections.h"
#include "ole/stream.h"
#include "wendle/string.h"

ComObjectBase* CreateRelQueryTableName(IUnknown* outer);

class RelQueryTableName final : public ComObject<INameMoniker, IDatasetMoniker, IRelQueryTableMoniker, IPersistStream,
                                                  Via<IPersist, IPersistStream>> {
 public:
  explicit RelQueryTableName(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  // INameMoniker. PutMonikerText: E_POINTER for null, else a copy. MonikerText: a copy; E_POINTER.
  // Open: the table RelQueryTableFactory opens for the held values, as IUnknown (*object null
  // first). E_POINTER; E_FAIL without a relationship class name, when it opens to no relationship
  // class or when the factory cannot be made; the failure of the name's Open or of the factory.
  HRESULT PutMonikerText(BSTR text) override;
  HRESULT MonikerText(BSTR* text) override;
  HRESULT Open(IUnknown** object) override;

  // IDatasetMoniker. Name: a copy (E_POINTER); SetName: kept (null as empty). Type: 5 when the
  // source class (the origin class when forward, else the destination class) is a feature class,
  // else 10; written also when that class cannot be had, which answers E_FAIL; E_FAIL without a
  // relationship class name or when it opens to no relationship class (*type untouched); E_POINTER.
  // Category, WorkspaceName, MemberNames: null, S_OK (E_POINTER); SetCategory, SetWorkspaceName:
  // nothing kept, S_FALSE.
  HRESULT Name(BSTR* name) override;
  HRESULT SetName(BSTR name) override;
  HRESULT Type(LONG* type) override;
  HRESULT Category(BSTR* category) override;
  HRESULT SetCategory(BSTR category) override;
  HRESULT WorkspaceName(IWorkspaceName** name) override;
  HRESULT SetWorkspaceName(IWorkspaceName* name) override;
  HRESULT MemberNames(IDatasetMonikerEnumerator** names) override;

  // IRelQueryTableMoniker (interfaces/querytables.h); a text put answers E_OUTOFMEMORY (unchanged)
  // when it cannot be copied.
  HRESULT PutRelationshipClassName(INameMoniker* name) override;
  HRESULT GetRelationshipClassName(INameMoniker** name) override;
  HRESULT PutForward(VARIANT_BOOL forward) override;
  HRESULT GetForward(VARIANT_BOOL* forward) override;
  HRESULT PutSourceFilter(IRowFilter* filter) override;
  HRESULT GetSourceFilter(IRowFilter** filter) override;
  HRESULT PutSourceSelection(IObjectIdSelection* selection) override;
  HRESULT GetSourceSelection(IObjectIdSelection** selection) override;
  HRESULT PutDestinationFields(BSTR fields) override;
  HRESULT GetDestinationFields(BSTR* fields) override;
  HRESULT PutNoDatabaseJoin(VARIANT_BOOL noDatabaseJoin) override;
  HRESULT GetNoDatabaseJoin(VARIANT_BOOL* noDatabaseJoin) override;
  HRESULT PutKeepUnmatched(VARIANT_BOOL keepUnmatched) override;
  HRESULT GetKeepUnmatched(VARIANT_BOOL* keepUnmatched) override;

  // IPersistStream. GetClassID: CLSID_RelQueryTableName. IsDirty: S_OK (always worth saving).
  // Save: the stream above as version 2 (the flag is ignored); E_POINTER; the first failing write's
  // code (a selection, which cannot save itself, gives E_NOINTERFACE). Load: E_POINTER; E_FAIL for a
  // version above 2; the failure of a read or of LoadObject (E_ACCESSDENIED for a class outside a
  // slot's list, E_NOINTERFACE for an object without the slot's interface). A failing Load changes
  // nothing: the values are taken over only when the whole stream was read. GetSizeMax: S_OK
  // without an estimate (*size untouched); E_POINTER.
  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT IsDirty() override;
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

 private:
  // The relationship class the held name opens. S_OK; E_FAIL without a name or when it opens to no
  // relationship class; the failure of the name's Open.
  HRESULT OpenRelationshipClass(InterfacePtr<IRelationshipClassAccess>* relationshipClass) const;

  String name_;
  String monikerText_;
  InterfacePtr<INameMoniker> relationshipClassName_;
  VARIANT_BOOL forward_ = VARIANT_FALSE;
  InterfacePtr<IRowFilter> sourceFilter_;
  InterfacePtr<IObjectIdSelection> sourceSelection_;
  String destinationFields_;
  VARIANT_BOOL keepUnmatched_ = VARIANT_FALSE;
  VARIANT_BOOL noDatabaseJoin_ = VARIANT_FALSE;
};
