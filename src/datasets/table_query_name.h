// TableQueryName: the creatable name object of a table defined by a query (type code 10, stream
// version 2): a query definition (sub-fields, tables, where clause) over the workspace its workspace
// name opens, and how the query table forms its row IDs (from the PrimaryKey fields, or numbering its
// rows itself when GenerateIDs is set). The definition is the name's own: a copy of the one put
// (through IDuplicable) or one the workspace made for it. Texts loaded while the workspace cannot be
// reached wait as pending texts until the first Open that reaches it. Open asks the workspace its
// workspace name opens to open the query (its texts, in a definition of that workspace) as a class
// of its own, else has the query-table factory (one shared instance, made by
// class ID) open the query table; the factory compares names (workspace, definition content, key
// list, ID flag) to hand out a table it has open. Used by one thread at a time.
//
// Stream, version 2 (little-endian):
//   version int16 | Name, MonikerText, Category (String::Write) | workspace name (SaveObject; loaded
//   only as a WorkspaceName) | sub-fields, tables, where clause (String::Write) | PrimaryKey
//   (String::Write) | GenerateIDs int16
// A version-1 stream ends after the where clause (PrimaryKey and GenerateIDs are kept as they were).
// The query texts saved are the pending ones while texts are pending, else the definition's (empty
// without one).
#pragma once

#include "datasets/dataset_moniker_base.h"
#include "interfaces/tables.h"

ComObjectBase* CreateTableQueryName(IUnknown* outer);

// The getter and setter of each of a query definition's three texts, in stream order (sub-fields,
// tables, where clause): the order query names save them and query tables normalise them.
struct QueryDefinitionText {
  HRESULT (IQueryDefinition::*get)(BSTR*);
  HRESULT (IQueryDefinition::*set)(BSTR);
};
inline constexpr QueryDefinitionText kQueryDefinitionTexts[] = {
    {&IQueryDefinition::SubFields, &IQueryDefinition::SetSubFields},
    {&IQueryDefinition::Tables, &IQueryDefinition::SetTables},
    {&IQueryDefinition::WhereClause, &IQueryDefinition::SetWhereClause}};

// A new definition made by `workspace` (IWorkspaceTableAccess::CreateQueryDefinition) with the texts
// of `query`, in *made (null first): the definition a name's query runs as in the workspace its
// workspace name opens now, which a provider that connects anew at each open (a database server)
// hands out as another object than the one that made the name's definition. S_OK; E_POINTER;
// E_NOINTERFACE without IWorkspaceTableAccess; the failure of making it or of a text.
HRESULT QueryDefinitionIn(IUnknown* workspace, IQueryDefinition* query, IQueryDefinition** made);

class TableQueryName
    : public ComObjectOn<DatasetMonikerBase, IQueryNameDefinition2, Via<IQueryNameDefinition, IQueryNameDefinition2>,
                         IWorkspaceRetarget> {
 public:
  explicit TableQueryName(IUnknown* outer) noexcept;

  // The query table (or the workspace's own class of the query) as IUnknown; *object null first.
  // E_POINTER; E_PENDING without a workspace name, or when texts are pending and the workspace gives
  // no definition for them. Without PrimaryKey and GenerateIDs the workspace is asked first (the
  // failure of opening it or E_NOINTERFACE without IWorkspaceTableAccess answered; a failing or
  // not single-class answer goes on to the factory). Then the failure of making, running or asking
  // the factory (E_NOINTERFACE without IQueryTableFactory), else the factory's answer.
  HRESULT Open(IUnknown** object) override;
  // This class's ID. S_OK; E_POINTER.
  HRESULT GetClassID(CLSID* clsid) override;
  // The bytes SaveObject writes for this name (its class record included), high half 0
  // (MeasureSavedName). S_OK; E_POINTER; E_FAIL without a memory stream; the failure of the save.
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

  // IQueryNameDefinition (interfaces/names.h). SetQueryDefinition also drops pending texts: the
  // definition put is the query from then on.
  HRESULT QueryDefinition(IQueryDefinition** query) override;
  HRESULT SetQueryDefinition(IQueryDefinition* query) override;
  HRESULT SetGenerateIDs(VARIANT_BOOL generate) override;
  HRESULT GenerateIDs(VARIANT_BOOL* generate) override;
  HRESULT SetPrimaryKey(BSTR fields) override;
  HRESULT PrimaryKey(BSTR* fields) override;

  // IWorkspaceRetarget: passed on to the held workspace name. E_POINTER for a null argument; S_OK
  // without a workspace name (nothing to point elsewhere); E_NOINTERFACE when the workspace name
  // cannot be pointed elsewhere; else its answer. After a success the definition (made over the
  // workspace named before) gives its texts back as pending texts, so that the next Open makes it
  // anew in the workspace named now.
  HRESULT Retarget(IDataset* oldWorkspace, IDataset* newWorkspace) override;

 protected:
  // For FeatureQueryName: its type code.
  TableQueryName(IUnknown* outer, LONG typeCode) noexcept;

  // The workspace name, then the query texts, PrimaryKey and GenerateIDs (stream above). Load puts
  // the loaded texts into a new definition of the loaded workspace when it opens (the definition
  // held before belonged to the workspace named before); else they stay pending.
  HRESULT SaveContainer(IStream* stream) const override;
  HRESULT LoadContainer(IStream* stream, SHORT version) override;

 private:
  // The three query texts in stream order (sub-fields, tables, where clause).
  using QueryTexts = String[3];

  // Replaces the definition by a new one of the container workspace when the workspace opens and
  // answers IWorkspaceTableAccess; else leaves it as it is.
  void DefinitionFromWorkspace();
  // Puts pending texts into the held definition and clears them. S_OK (also when nothing is
  // pending or no definition is held); the failure of a setter (the texts stay pending).
  HRESULT ApplyPendingTexts();
  // The texts a save writes (see the stream above). S_OK; the failure of the definition's getters.
  HRESULT TextsToSave(QueryTexts& texts) const;
  // The workspace's own class of the query (a definition it makes with the held one's texts:
  // QueryDefinitionIn): S_OK with *object when it gives exactly one class;
  // S_FALSE when it gives none or several or fails; the failure of opening the workspace or
  // E_NOINTERFACE without IWorkspaceTableAccess.
  HRESULT OpenInWorkspace(IUnknown** object) const;
  // The query table of the query-table factory.
  HRESULT OpenThroughFactory(IUnknown** object);

  InterfacePtr<IQueryDefinition> query_;
  String primaryKey_;
  VARIANT_BOOL generateIds_ = 0;
  bool textsPending_ = false;
  QueryTexts pendingTexts_;
};
