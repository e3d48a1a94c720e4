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
// C++ exception out; the base reports error information only for a rename to an invalid table name
// (and for running out of memory).
//
// Files: relationship_class_base.cpp (model, access getters, end classes, dataset, look-ups),
// relationship_class_base_definition.cpp (the shared reading steps of LoadDefinition and the
// workspace's open-class cache), relationship_class_base_transactions.cpp (schema transactions,
// what a caller's rolled-back transaction takes back, ordering a pair),
// relationship_class_base_rules.cpp (the relationship rules and their rows),
// relationship_class_base_version_checks.cpp (the shared steps of the version checks),
// relationship_class_base_schema_edits.cpp (labels, composite flag, rename, delete,
// feature-dataset moves), relationship_class_base_metadata.cpp (the metadata document and the
// workspace's two questions).
#pragma once

#include <functional>
#include <vector>

#include "com/base_array.h"
#include "com/interface_ptr.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/metadata.h"
#include "interfaces/provider.h"
#include "interfaces/relationships.h"
#include "interfaces/rows.h"
#include "interfaces/rules.h"
#include "interfaces/schema_transactions.h"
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
                              public IRelationshipClassSchemaEdit,
                              public IRelationshipListHold,
                              public ISchemaTransactionEnd {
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
  // `write`, one call's writes of several rows, all or nothing in the class's workspace in every
  // context (WriteAllOrNothing: a transaction of its own, or a savepoint of the caller's transaction
  // or edit operation), so that a call refused part way leaves every row as it was, inside the
  // class's session unit (InSessionUnit). E_FAIL without a workspace; else the answer of the write.
  HRESULT InOneTransaction(const std::function<HRESULT()>& write);
  // Runs `write` as a unit of the edit session the class keeps of its own table, which forgets what
  // it recorded of a refused write (ClassEditSession::InUnit). Here `write` alone: a keyed class
  // writes through its end classes' sessions.
  virtual HRESULT InSessionUnit(const std::function<HRESULT()>& write) { return write(); }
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
  // The kind's way of holding the workspace strongly or weakly (HoldWorkspaceAsNeeded). Nothing here.
  virtual void HoldWorkspace(bool strongly) noexcept;
  // The provider's, which counts the class's references: HoldWorkspaceAsNeeded with its count, after
  // an end class's list hold changed. Nothing here.
  virtual void ListHoldsChanged() noexcept;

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
  // After a failed DeleteClassRecords: the rules of `held` (those held before it) that DeleteAllRules
  // dropped are held again, in their places.
  void TakeBackRules(const std::vector<InterfacePtr<IRelationshipRuleDefinition>>& held) noexcept;

  // ---- IRelationshipListHold: the end classes' weak holds counted, then ListHoldsChanged. ----
  void ListHoldWeakly(bool weakly) override;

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
  // VARIANT_TRUE when the workspace can be had, else VARIANT_FALSE. S_OK; E_POINTER.
  HRESULT CanDelete(VARIANT_BOOL* can) override;
  // Deletes the stored definition (DeleteClassRecords) in the schema bracket, then DropDataset marks
  // the class deleted, the class leaves the workspace's open-class cache and the workspace hears of
  // it (IWorkspaceSchemaNotify). S_OK; kObjectDeleted for a deleted class; the failure of getting
  // the workspace, of the bracket, of the deletion (the transaction aborted: nothing deleted), of
  // DropDataset (the rows are gone then) or of the notice.
  HRESULT Delete() override;
  HRESULT CanRename(VARIANT_BOOL* can) override;  // VARIANT_TRUE
  // Renames the class to `name`, qualified by the workspace (the table part alone when the class's
  // name has neither owner nor database part, the form it is opened by): the GDB_RelClasses row
  // (table part), the metadata row and the open-class cache change in the schema bracket, then
  // SetName and the workspace's notice. S_OK, also with nothing done for the class's own name in any letter case;
  // kRelationshipClassExists (not reported) for a name another class holds; kTableNameInvalid
  // (reported against IDataset) for an invalid table part; E_POINTER for a workspace without its
  // SQL syntax or name qualifier; the failure of a step. A failure once the cache was renamed
  // aborts the transaction and renames the cache back: the class, its rows and the cache keep the
  // old name.
  HRESULT Rename(BSTR name) override;

  // ---- IDeletableDataset: DropDataset (marks the class deleted) and DiscardCachedRows are the
  // kind's. ----
  // Deletes the GDB_RelClasses row (for a class ID not negative), the class's metadata row and its
  // rules, in the schema bracket. S_OK; S_FALSE (nothing done) for a deleted class; a step's
  // failure, the transaction aborted.
  HRESULT DeleteClassRecords() override;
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
  // Writes the class's DatasetID (NULL for -1), then keeps the feature dataset's name and ID. S_OK;
  // E_FAIL (the object unchanged) when the workspace cannot be had or the write fails.
  HRESULT MoveToFeatureDataset(BSTR featureDatasetName, LONG datasetId) override;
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

  // ---- IMetadataHolder: the document the workspace's IWorkspaceMetadataStore keeps under
  // (kDatasetTypeRelationshipClass, name). E_FAIL when the workspace, the type or the name cannot
  // be had. ----
  // *document null first; S_OK with none for a workspace without the store; else its answer.
  // E_POINTER.
  HRESULT GetMetadata(IPropertyCollection** document) override;
  // The store's answer; E_POINTER for a null document; E_NOINTERFACE without the store.
  HRESULT PutMetadata(IPropertyCollection* document) override;
  // One synchronisation pass (BeginMetadataSyncPass): the class's own items (DatasetName, GeoForm,
  // NativeForm), its relationship item, the brief items of the origin (1) and destination (2)
  // classes, the workspace location and the stamps, then the document put back. S_OK (PutMetadata's
  // answer); S_FALSE when the document is not due; E_FAIL for a document that is no XmlPropertySet
  // (no IXmlDocumentProperties) or when the helper cannot be made; a step's failure at once.
  HRESULT SynchronizeMetadata(LONG action, LONG interval) override;

  // ---- IDatasetCopyCheck, IDatasetNameQuery: the workspace's answers for (type, name). ----
  // *can VARIANT_TRUE first; E_NOINTERFACE without IWorkspaceDatasetCheck; E_POINTER; E_FAIL.
  HRESULT CanCopyDataset(VARIANT_BOOL* can) override;
  // *object null first; S_OK with null without IWorkspaceDatasetQuery; E_POINTER; E_FAIL.
  HRESULT DatasetNameObject(IUnknown** object) override;

  // ---- IRelationshipClassSchemaEdit: a label compared exactly, the flag as given; the same value
  // stores nothing (S_OK). Otherwise SetRelationshipClassColumn's answer, and the object takes the
  // new value only when it succeeded; the failure of getting the workspace. SetIsComposite: a true
  // flag on a many-to-many class is E_INVALIDARG, nothing changed. ----
  HRESULT SetForwardLabel(BSTR label) override;
  HRESULT SetBackwardLabel(BSTR label) override;
  HRESULT SetIsComposite(VARIANT_BOOL composite) override;

  // ---- ISchemaTransactionEnd (relationship_class_base_transactions.cpp). After a rollback the
  // class reads its record again by its ID: a name taken back (the open-class cache, SetName,
  // ReadStoredFormAgain, the workspace's notice), a class deleted in the transaction valid again and
  // cached, then its definition (LoadDefinition: labels, flags, dataset, rules); a class whose record
  // the rollback took away is marked deleted (DropDataset, which finds nothing left to drop) and
  // leaves the cache. After a commit only a class whose record the transaction deleted (with an end
  // class deleted by name or with its dataset) follows: marked deleted likewise, it also leaves its
  // end classes' lists. S_OK; the failure of a read, reported against IDataset. ----
  HRESULT TransactionEnded(VARIANT_BOOL committed) override;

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
  // A class held by none but its end classes' weak list holds and its own edit session (its
  // `sessionReferences`), which the workspace holds, holds its workspace weakly (HoldWorkspace), so
  // that the workspace goes once its callers let go: it then ends the sessions unsaved, which lets
  // the end classes and the class go. Any other holder makes the hold strong again. The provider
  // calls it with the count its Release left, and from AddRef while the hold is weak.
  void HoldWorkspaceAsNeeded(LONG count, LONG sessionReferences) noexcept;
  bool WorkspaceHeldWeakly() const noexcept { return workspaceHeldWeakly_; }
  // `text` copied into `held` (null stays null). S_OK; E_OUTOFMEMORY (held unchanged).
  static HRESULT KeepText(BSTR text, BString& held) noexcept;
  // Called before every schema change of the class: the workspace notes the change
  // (workspace/transaction_end_notice.h), so that a rollback has the class read its record again.
  void NoteSchemaChange() noexcept;
  // The kind's part of what a rollback reads again: what the class holds of its stored table, the
  // class having been `renamedFrom` (null when not renamed) and named `name` again. Nothing here.
  virtual void ReadStoredFormAgain(BSTR /*renamedFrom*/, BSTR /*name*/) noexcept {}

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
  LONG weakListHolds_ = 0;  // the end classes' list holds made weak (IRelationshipListHold)
  bool workspaceHeldWeakly_ = false;

  // Opens the end class `name` into `cache` (unless cached) and hands it out; then looks `key` up
  // into keyIndexes_[keyIndex]. As OpenOriginClass.
  HRESULT OpenEndClass(const BString& name, IObjectClassSchema*& cache, const BString& key, int keyIndex,
                       IObjectClassSchema** out);
  // Whether the class cached without a reference is still the open class `name` of `workspace`.
  static bool IsStillOpen(IWorkspace* workspace, const BString& name, IObjectClassSchema* cached);
  // Tells the end classes open in the workspace that the class is deleted: each drops it from its
  // relationship lists (IClassRelationshipList::Remove), so that it no longer binds their writes.
  void LeaveEndClasses() noexcept;
  // The workspace's IWorkspaceTableAccess; E_FAIL when the workspace cannot be had.
  HRESULT TableAccess(InterfacePtr<IWorkspaceTableAccess>* access);
  // The full name of the workspace (its IDataset) as IWorkspaceName. S_OK; E_FAIL.
  HRESULT WorkspaceFullName(InterfacePtr<IWorkspaceName>* name);
  // BeginVersionCheck (`open`) and EndVersionCheck.
  HRESULT EachEndClassWork(bool open);

  // The schema edits' steps (relationship_class_base_schema_edits.cpp). StoreDefinitionColumn:
  // SetRelationshipClassColumn for this class on its workspace. StoreLabel: a label edit of
  // `column` whose held value is `held`. CheckNameFree: kRelationshipClassExists when GDB_RelClasses
  // holds `newName` for a class other than `current`. ValidateTablePart: the table part of `newName`
  // checked by the provider's NameValidationHelper. InSchemaTransaction: `steps()` inside the
  // schema bracket, committed when they succeed and aborted when they or the commit fail (the
  // failure of beginning answered at once). RenameStoredDefinition: the rename's stored steps in it.
  HRESULT StoreDefinitionColumn(BSTR column, const VARIANT& value);
  HRESULT StoreLabel(BSTR column, BSTR label, BString& held);
  HRESULT CheckNameFree(IWorkspace* workspace, BSTR newName, BSTR current);
  HRESULT ValidateTablePart(IWorkspace* workspace, IWorkspaceSqlSyntax* syntax, BSTR newName);
  template <class Steps>
  HRESULT InSchemaTransaction(Steps&& steps);
  HRESULT RenameStoredDefinition(IWorkspace* workspace, BSTR current, BSTR qualified, BSTR table);

  // The metadata steps (relationship_class_base_metadata.cpp). AskWorkspaceAboutClass: `ask(service,
  // type, name)` with the workspace's interface I and the class's dataset type and name; answers
  // `withoutService` when the workspace lacks I, E_FAIL when the workspace, the type or the name
  // cannot be had. WriteOwnMetadataItems: DatasetName, GeoForm and NativeForm through the
  // synchroniser. WriteEndClassBriefs: the brief items of both end classes.
  template <class I, class Ask>
  HRESULT AskWorkspaceAboutClass(HRESULT withoutService, Ask&& ask);
  HRESULT WriteOwnMetadataItems(IMetadataSyncAgent* synchronizer, IMetadataElements* document);
  HRESULT WriteEndClassBriefs(ISyncItemWriter* writer, IPropertyCollection* document);
};
