// RelationshipClassBase: the abstract base of every stored relationship class, whose definition is
// one GDB_RelClasses row. It holds that definition, opens and caches the origin and destination
// classes, answers the dataset and access interfaces, keeps the class's relationship rules, brackets
// schema changes in workspace transactions and orders the two objects of a relationship by side. It
// stores no relationships: the keyed and attributed bases derive from it, and a provider derives its
// concrete classes from those, supplies QueryInterface, AddRef and Release (one identity for every
// interface below; FindRelationshipClassInterface answers the table) and fills the pure operations.
//
// Ownership: one reference on each rule and each version table. The cached origin and destination
// classes hold no reference: a cached class is handed out again only while the workspace's class
// cache (IWorkspaceObjectCache) still lists it, else it is opened anew; callers of OpenOriginClass and
// OpenDestClass get their own. Not copyable. Lives in its creator's apartment; no operation lets a
// C++ exception out; the base reports no error information.
//
// Files: relationship_class_base.cpp (model, access getters, end classes, dataset, look-ups),
// relationship_class_base_definition.cpp (the shared reading steps of LoadDefinition and the
// workspace's open-class cache), relationship_class_base_transactions.cpp (schema transactions,
// ordering a pair), relationship_class_base_rules.cpp (the relationship rules and their rows),
// relationship_class_base_version_checks.cpp (the shared steps of the version checks),
// relationship_class_base_unfilled.cpp (the schema edits and metadata still to come: E_NOTIMPL,
// grouped by the file each moves to).
#pragma once

#include "com/base_array.h"
#include "com/interface_ptr.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/provider.h"
#include "interfaces/relationships.h"
#include "interfaces/rows.h"
#include "interfaces/rules.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "wendle/bstring.h"

class RelationshipClassBase : public IDataset,
                              public IDeletableDataset,
                              public IRelationshipClassAccess,
                              public IRelationshipLookup,
                              public IRelationshipKeyIndexes,
                              public IVersionCheckSupport,
                              public IMetadataHolder,
                              public IDatasetCopyCheck,
                              public IDatasetNameQuery,
                              public IRelationshipClassSchemaEdit {
 public:
  RelationshipClassBase(const RelationshipClassBase&) = delete;
  RelationshipClassBase& operator=(const RelationshipClassBase&) = delete;

  // ---- The virtual operations, in order (after IDataset's in the primary table). ----

  // Releases the rules and the version tables; the class caches are dropped without a release.
  virtual ~RelationshipClassBase();
  // The provider's: keep the workspace's open-class cache in step with a stored rename (old, new),
  // and undo it when called with the names swapped. S_OK or E_FAIL.
  virtual HRESULT RenameCachedDataset(BSTR oldName, BSTR newName) = 0;
  // The kind's: a cursor over the objects related to `sources` (objects of one side).
  virtual HRESULT OpenRelatedObjectCursor(IObjectSet* sources, IRowCursor** cursor) = 0;
  // The workspace's open-class cache (IWorkspaceOpenDatasets): `oldName` removed, `newName` added
  // with this class's IRelationshipClassAccess (not counted by the cache). S_OK; the failure of
  // getting the workspace or of either step; E_NOINTERFACE for a workspace without the cache.
  virtual HRESULT RenameInWorkspace(BSTR oldName, BSTR newName);
  // `name` removed from that cache. S_OK; as RenameInWorkspace.
  virtual HRESULT RemoveFromWorkspace(BSTR name);
  // The bracket of every stored change of the class. Begin: *started false first; E_FAIL without a
  // workspace; S_FALSE (nothing started) for a workspace without IWorkspaceTransactions or when a
  // transaction runs already; S_OK with *started true when this call started one; E_FAIL when it
  // cannot start. Abort and commit: S_FALSE, nothing done, unless `started`; E_FAIL without a
  // workspace; else the workspace's answer. Nested brackets leave the transaction to its starter.
  virtual HRESULT BeginSchemaTransaction(bool* started);
  virtual HRESULT AbortSchemaTransaction(bool started);
  virtual HRESULT CommitSchemaTransaction(bool started);
  // The kind's: (re)reads the definition (ReadDefinitionRecord and the steps after it). S_OK or a
  // failure.
  virtual HRESULT LoadDefinition() = 0;
  // The provider's: keeps `name` as the class's qualified name. S_OK.
  virtual HRESULT SetName(BSTR name) = 0;
  // The version checks' object-ID look-ups: the IDs of the objects of the other side related to the
  // objects `objectIds` of class `classId` (the origin class's ID makes them origin objects, any
  // other destination objects), appended to `found`, in the version workspace the flag selects
  // (non-zero the second, zero the first; ForFlag: the stored version flag). AllReferencedObjectIds
  // cuts the IDs into consecutive batches of at most 30 and calls ReferencedObjectIds, the kind's,
  // for each with the same `found`, stopping at the first failure (its code; what earlier batches
  // appended stays). S_OK; E_POINTER; E_OUTOFMEMORY.
  virtual HRESULT ReferencedObjectIdsForFlag(LONG classId, BaseArray<LONG>* objectIds, BaseArray<LONG>* found);
  virtual HRESULT AllReferencedObjectIdsForFlag(LONG classId, BaseArray<LONG>* objectIds, BaseArray<LONG>* found);
  virtual HRESULT AllReferencedObjectIds(LONG classId, BaseArray<LONG>* objectIds, BaseArray<LONG>* found,
                                         VARIANT_BOOL versionFlag);
  virtual HRESULT ReferencedObjectIds(LONG classId, BaseArray<LONG>* objectIds, BaseArray<LONG>* found,
                                      VARIANT_BOOL versionFlag) = 0;

  // ---- Exported functions. ----

  // Sorts the two objects of a relationship given in either order: `a` is the origin when the ID
  // of its class equals OriginClassID, else `b` is. Both handed out with a reference, as
  // IObjectRow. S_OK; E_POINTER; the failure of asking `a` for its class or the class for its ID
  // (outputs null).
  HRESULT OrderRelationshipPair(IObjectRow* a, IObjectRow* b, IObjectRow** origin, IObjectRow** destination);
  // Opens both classes (OpenOriginClass, OpenDestClass), dropping the references. S_OK; E_FAIL when
  // either fails.
  HRESULT OpenBothClasses();

  // ---- The rows of the class's relationship rules (relationship_class_base_rules.cpp). ----
  // Writes both rows of `rule` (GDB_ValidRules through WriteValidRuleRow, then the GDB_RelRules row
  // into `relRules`, the opened system table) and sets the rule's ID to the new GDB_ValidRules object
  // ID. S_OK; E_POINTER; the failure of a getter of the rule; E_FAIL when the origin or destination
  // class cannot be opened, lacks IClassSubtypes or does not know the rule's subtype on its side
  // (nothing written); the failure of writing, of setting the ID or of inserting. No transaction of
  // its own: AddRule brackets it.
  HRESULT WriteRelationshipRuleRows(IRelationshipRule* rule, IRowTable* relRules);
  // Writes the GDB_ValidRules row of `rule` (ClassID, RuleType 5, RuleCategory, HelpString) through
  // an insert cursor: S_OK with *newId the new row's object ID; E_POINTER; the failure of getting the
  // workspace, of opening the table, of a getter of the rule or of the insert (*newId unwritten).
  HRESULT WriteValidRuleRow(IRelationshipRule* rule, LONG* newId);
  // Deletes the GDB_ValidRules and GDB_RelRules rows of rule `ruleId`, both inside the class's
  // schema transaction bracket (a transaction already running stays its starter's). S_OK; the
  // failure of getting the workspace or of starting the bracket; E_NOINTERFACE for a workspace
  // lacking ISqlNameRules or ISystemTableNaming; the failure of a DELETE or of the commit (the
  // bracket aborted: both rows stay).
  HRESULT DeleteRuleRows(LONG ruleId);
  // Deletes the rows of every held rule, first to last, dropping each from the rules once its rows
  // are gone. S_OK; the failure of asking a rule for its ID or of DeleteRuleRows (that rule and
  // those after it still held).
  HRESULT DeleteAllRules();

  // ---- IDataset: the base's answers; Name, Category and Workspace are the provider's. ----
  // A RelationshipClassName with the class's name, category, workspace name (the full name of the
  // workspace as IWorkspaceName), IsAttributed, IsComposite, Cardinality and Notification. *name
  // null first; E_POINTER; the failure of creating it; E_FAIL for any later step.
  HRESULT FullName(INameMoniker** name) override;
  // The name; E_FAIL when it cannot be had.
  HRESULT BrowseName(BSTR* name) override;
  HRESULT SetBrowseName(BSTR name) override;  // E_FAIL
  HRESULT Type(LONG* type) override;          // kDatasetTypeRelationshipClass
  HRESULT Subsets(IEnumDataset** subsets) override;  // null, S_OK
  HRESULT PropertySet(IPropertyCollection** properties) override;  // null, E_NOTIMPL
  HRESULT CanCopy(VARIANT_BOOL* can) override;                     // VARIANT_FALSE
  HRESULT Copy(BSTR copyName, IWorkspace* target, IDataset** copy) override;  // null, E_FAIL
  HRESULT CanDelete(VARIANT_BOOL* can) override;  // unfilled
  HRESULT Delete() override;                      // unfilled
  HRESULT CanRename(VARIANT_BOOL* can) override;  // VARIANT_TRUE
  HRESULT Rename(BSTR name) override;             // unfilled

  // ---- IDeletableDataset: DropDataset (marks the class deleted) and DiscardCachedRows are the
  // kind's. ----
  HRESULT DeleteClassRecords() override;  // unfilled
  // VARIANT_TRUE once the class is deleted. S_OK; E_POINTER.
  HRESULT IsDeleted(VARIANT_BOOL* deleted) override;
  HRESULT DatasetID(LONG* id) override;  // the class ID
  HRESULT MarkDeleted() override;        // E_NOTIMPL

  // ---- IRelationshipClassAccess: the getters; the relating operations are the kind's. ----
  // Copies of the held texts (null stays null). S_OK; E_POINTER; E_OUTOFMEMORY.
  HRESULT OriginPrimaryKey(BSTR* name) override;
  HRESULT DestPrimaryKey(BSTR* name) override;
  HRESULT OriginForeignKey(BSTR* name) override;
  HRESULT DestForeignKey(BSTR* name) override;
  HRESULT RelClassID(LONG* id) override;
  // The cached class with a reference, else the class opened by name through the workspace's
  // IWorkspaceTableAccess and cached (no count), then its primary key's index looked up
  // (IClassObjectCache::FindFieldQualified). OpenDestClass then looks OriginForeignKey up in the
  // destination class (IRowTable::FindField) unless the class keeps its own table. S_OK; E_POINTER;
  // the failure of getting the workspace; E_FAIL when the class cannot be opened, or when a key is
  // missing: the class is then handed out and cached all the same (the caller releases it).
  HRESULT OpenOriginClass(IObjectClassSchema** originClass) override;
  HRESULT OpenDestClass(IObjectClassSchema** destinationClass) override;
  // Null with S_OK for a stand-alone class; else the feature dataset opened by name through the
  // workspace's IWorkspaceTableAccess (its answer); E_FAIL without the workspace. E_POINTER.
  HRESULT OpenContainingDataset(IUnknown** dataset) override;
  HRESULT ForwardLabel(BSTR* label) override;
  HRESULT BackwardLabel(BSTR* label) override;
  HRESULT Cardinality(LONG* cardinality) override;
  HRESULT Notification(LONG* notification) override;
  HRESULT IsAttributed(VARIANT_BOOL* attributed) override;
  HRESULT IsComposite(VARIANT_BOOL* composite) override;
  // A snapshot of the rules in their order (load order, then as added), each with a reference of the
  // enumerator's. S_OK; E_POINTER (*rules null); E_NOINTERFACE for a held rule without
  // IValidationRule; E_OUTOFMEMORY.
  HRESULT EnumRules(IRuleEnumerator** rules) override;
  // Stores a relationship rule (type 5) and appends it: both rows written in the class's schema
  // transaction bracket, the rule's ID set to its new GDB_ValidRules object ID. S_OK; E_POINTER;
  // E_INVALIDARG for another rule type (nothing written); E_NOINTERFACE for a rule without
  // IRelationshipRule or IRelationshipRuleDefinition; the failure of opening GDB_RelRules, of the
  // bracket, of WriteRelationshipRuleRows or of the commit: then the bracket is aborted, the rule is
  // not appended and keeps its old ID; E_OUTOFMEMORY.
  HRESULT AddRule(IValidationRule* rule) override;
  // Deletes the held rule whose ID is that of `rule` (any object: IDs are compared), its two rows
  // first (DeleteRuleRows). S_OK; E_POINTER; E_INVALIDARG for another rule type; E_FAIL when the
  // class holds no such rule; the failure of a rule's getter or of DeleteRuleRows (the rule kept).
  HRESULT RemoveRule(IValidationRule* rule) override;

  // ---- IRelationshipLookup: RowKeys to RelationshipRowsForObjectSet are the kind's. ----
  // Drop the cached end class and its primary key's index; the next open reads it again. S_OK.
  HRESULT ForgetOriginClass() override;
  HRESULT ForgetDestinationClass() override;
  HRESULT MoveToFeatureDataset(BSTR featureDatasetName, LONG datasetId) override;  // unfilled
  // Replace the end class's qualified name. S_OK; E_OUTOFMEMORY.
  HRESULT SetOriginClassName(BSTR name) override;
  HRESULT SetDestinationClassName(BSTR name) override;

  // ---- IRelationshipKeyIndexes ----
  HRESULT KeyFieldIndexes(LONG* originPrimaryKey, LONG* destPrimaryKey, LONG* originForeignKey,
                          LONG* destForeignKey) override;

  // ---- IVersionCheckSupport: RunVersionCheck and CompleteVersionCheck are the kind's
  // (relationship_class_base_version_checks.cpp). ----
  // Keeps `flag` for the ForFlag look-ups, then opens both classes. S_OK; E_FAIL when either fails
  // (the flag stays).
  HRESULT SetVersionFlag(VARIANT_BOOL flag) override;
  // Opens both classes, then IConnectivityBuildItem::OpenWork (CloseWork) of the origin class and
  // then of the destination class. S_OK; E_FAIL when a class cannot be opened; the first failure of
  // asking a class for the item or of its call (the origin's work stays open).
  HRESULT BeginVersionCheck() override;
  HRESULT EndVersionCheck() override;
  // The objects related to the `count` objects `objectIds` of class `classId` in the version the
  // stored flag selects (ReferencedObjectIdsForFlag, 30 IDs per call), handed in the order found to
  // IConnectivityBuildItem::AddRelatedObject of the other side's table of the class's own version
  // workspace (its destination table for origin objects, else its origin table). S_OK; E_POINTER
  // for null IDs with a positive count; E_FAIL when a look-up fails (nothing handed over) or that
  // table is not open or has no item; the first failure of AddRelatedObject (those before it stay).
  HRESULT CheckReferencedObjects(LONG classId, LONG count, const LONG* objectIds) override;
  // Opens both classes, then releases the six version tables. S_OK; E_FAIL (nothing released) when
  // a class cannot be opened.
  HRESULT ReleaseVersionTables() override;

  // ---- IMetadataHolder, IDatasetCopyCheck, IDatasetNameQuery, IRelationshipClassSchemaEdit:
  // unfilled. ----
  HRESULT GetMetadata(IPropertyCollection** document) override;
  HRESULT PutMetadata(IPropertyCollection* document) override;
  HRESULT SynchronizeMetadata(LONG action, LONG interval) override;
  HRESULT CanCopyDataset(VARIANT_BOOL* can) override;
  HRESULT DatasetNameObject(IUnknown** object) override;
  HRESULT SetForwardLabel(BSTR label) override;
  HRESULT SetBackwardLabel(BSTR label) override;
  HRESULT SetIsComposite(VARIANT_BOOL composite) override;

 protected:
  // The values of a class not yet loaded: no IDs (-1), one to many, no notification, both flags
  // false, no texts, no indexes (-1), no rules (room for 16), valid.
  RelationshipClassBase() = default;

  // The class's interface `iid` (the ten above; IUnknown through IDataset) as a pointer into this
  // object, or null. Adds no reference: the provider's QueryInterface does.
  void* FindRelationshipClassInterface(REFIID iid) noexcept;

  // The shared reading steps of LoadDefinition (relationship_class_base_definition.cpp), each on
  // `workspace`. ReadDefinitionRecord: the labels and key texts dropped, then ReadRelationshipClassRecord
  // for `name` into the definition. ReadFeatureDatasetName: with a DatasetID, the feature dataset's
  // qualified name (GetQualifiedNameByID); nothing without. ReadEndClassNames: the origin and
  // destination class names by their class IDs. LoadRules: the rules replaced by LoadRelationshipRules.
  // Each answers S_OK or the dictionary's failure (a name not found: E_FAIL).
  HRESULT ReadDefinitionRecord(IWorkspace* workspace, BSTR name);
  HRESULT ReadFeatureDatasetName(IWorkspace* workspace);
  HRESULT ReadEndClassNames(IWorkspace* workspace);
  HRESULT LoadRules(IWorkspace* workspace);
  // True when the class keeps a relationship table (attributed or many to many).
  bool HasOwnTable() const noexcept;
  // The version tables of a check: the class's workspace asked for IVersionWorkspaces; of its first
  // (BaseWorkspace) and second (FirstSideWorkspace) version workspace, then of its own (the
  // IVersionWorkspaces object asked for IWorkspaceVersion::CurrentWorkspace), the destination and
  // the origin class opened by name (IWorkspaceTableAccess::OpenTable) into versionTables_ and, when
  // `relationshipTables` (three slots) is given, the relationship class of the class's name
  // (OpenRelationshipClass) as IRowTable into its slot. Each slot is released before it is filled.
  // S_OK; E_FAIL without a workspace, IVersionWorkspaces, a table access or the name, or for a
  // relationship class without IRowTable; else the first failing call's code (the slots filled
  // before it stay).
  HRESULT OpenVersionTables(InterfacePtr<IRowTable>* relationshipTables);

  // The data model, in order.
  bool valid_ = true;
  LONG id_ = -1;
  LONG originClassId_ = -1;
  LONG destClassId_ = -1;
  LONG datasetId_ = -1;
  BString originClassName_;
  BString destClassName_;
  BString featureDatasetName_;
  IObjectClassSchema* originClass_ = nullptr;  // weak: checked against the workspace's class cache
  IObjectClassSchema* destClass_ = nullptr;    // weak
  BString forwardLabel_;
  BString backwardLabel_;
  LONG cardinality_ = kCardinalityOneToMany;
  LONG notification_ = kNotificationNone;
  VARIANT_BOOL isComposite_ = VARIANT_FALSE;
  VARIANT_BOOL isAttributed_ = VARIANT_FALSE;
  BString originPrimaryKey_;
  BString destPrimaryKey_;
  BString originForeignKey_;
  BString destForeignKey_;
  // OriginPrimaryKey in the origin class, DestPrimaryKey in the destination class, OriginForeignKey,
  // DestForeignKey (KeyFieldIndexes' order).
  LONG keyIndexes_[4] = {-1, -1, -1, -1};
  BaseArray<IRelationshipRuleDefinition*> rules_{16};  // one reference each
  VARIANT_BOOL versionFlag_ = VARIANT_FALSE;
  // For the first, second and own version workspace: the destination table, then the origin table.
  InterfacePtr<IRowTable> versionTables_[6];

 private:
  // Opens the end class `name` into `cache` (unless cached) and hands it out; then looks `key` up
  // into keyIndexes_[keyIndex]. As OpenOriginClass.
  HRESULT OpenEndClass(const BString& name, IObjectClassSchema*& cache, const BString& key, int keyIndex,
                       IObjectClassSchema** out);
  // Whether the class cached without a reference is still the open class `name` of `workspace`.
  static bool IsStillOpen(IWorkspace* workspace, const BString& name, IObjectClassSchema* cached);
  // The workspace's IWorkspaceTableAccess; E_FAIL when the workspace cannot be had.
  HRESULT TableAccess(InterfacePtr<IWorkspaceTableAccess>* access);
  // The full name of the workspace (its IDataset) as IWorkspaceName. S_OK; E_FAIL.
  HRESULT WorkspaceFullName(InterfacePtr<IWorkspaceName>* name);
  // BeginVersionCheck (`open`) and EndVersionCheck.
  HRESULT EachEndClassWork(bool open);
};
