// CompositeDatasetHelper: the common base of the datasets made of member feature classes (the
// geometric network, later the topology). It keeps what both share (dataset type, name, ID, deleted
// flag, member class IDs, the link to the owning feature dataset, the reference count) and answers
// the dataset interfaces whose behaviour does not depend on the kind of dataset: IOwnerDatasetLink,
// IDataset, IDeletableDataset (ID and deleted flag), ISpatialExtentSource, IClassContainer,
// IDatasetLifecycle (its first operation), IMetadataHolder (get and put), IDatasetCopyCheck and
// IDatasetNameQuery. The owner class derives from it, lists the interfaces in its own order
// (FindInterface) and supplies the owner operations it leaves pure: IDataset type, can delete,
// delete, rename; IDeletableDataset DeleteClassRecords, DropDataset, DiscardCachedRows, MarkDeleted;
// IDatasetLifecycle ops 2-4; IMetadataHolder::SynchronizeMetadata. ClassByID and CanRename are
// virtual so that an owner can answer them itself.
//
// Reference counting: while an owning dataset is linked (IOwnerDatasetLink), AddRef and Release of
// every interface go to it and the helper's own count stays as it was; otherwise they change the
// object's own count (ComObjectBase's, through the controlling unknown), and the last Release
// destroys the object. The owning dataset and the class source are kept without references. The
// helper methods below the interfaces serve the owners' own operations; the system-table helpers
// are in composite_dataset_tables.cpp. One thread (the creator's apartment).
#pragma once

#include "com/base_array.h"
#include "com/object_base.h"
#include "com/weak_link.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/provider.h"
#include "interfaces/schema_transactions.h"
#include "interfaces/workspace.h"
#include "ole/variant.h"
#include "wendle/string.h"

struct IValidationRule;
struct IRowTable;
struct IConnectivityBuildItem;
struct IMetadataSyncAgent;
struct ISyncItemWriter;
struct IPropertyCollection;

// The member classes of a reconcile with their build items, side by side: classIds[i] is the
// object-class ID of the class whose IConnectivityBuildItem is items[i]. Whoever fills it holds one
// reference per item and releases them.
struct ElementCollection {
  BaseArray<LONG> classIds{16};
  BaseArray<IConnectivityBuildItem*> items{16};
  // The position of `classId` (the first from the start), -1 when absent.
  LONG Find(LONG classId) const noexcept {
    for (LONG i = 0; i < classIds.count; ++i)
      if (classIds[i] == classId) return i;
    return -1;
  }
};

class CompositeDatasetHelper : public ComObjectBase,
                               public IOwnerDatasetLink,
                               public IDataset,
                               public IDeletableDataset,
                               public ISpatialExtentSource,
                               public IClassContainer,
                               public IDatasetLifecycle,
                               public IMetadataHolder,
                               public IDatasetCopyCheck,
                               public IDatasetNameQuery,
                               public IWeakLinkSource,
                               public ICallersTransactionFollower,
                               public ISchemaTransactionEnd {
 public:
  CompositeDatasetHelper(const CompositeDatasetHelper&) = delete;
  CompositeDatasetHelper& operator=(const CompositeDatasetHelper&) = delete;

  // ---- composite_dataset_helper.cpp ----
  // IUnknown of every interface: QueryInterface answers from the owner's table (FindInterface), in
  // its order, with one reference; E_NOINTERFACE with null otherwise. AddRef and Release as above.
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IOwnerDatasetLink: keeps `owner` without a reference (null unlinks); the owner with a new
  // reference (null when unlinked). S_OK; E_POINTER.
  HRESULT SetOwnerDataset(IUnknown* owner) override;
  HRESULT OwnerDataset(IUnknown** owner) override;

  // IDataset (type, can delete, delete and rename are the owner's). Name and browse name: the
  // stored name in its dataset's form (NameInDatasetForm). FullName: a name object of the dataset
  // (GeometricNetworkName for type 7). Category: "<workspace kind> <dataset kind>" from the module
  // strings. Subsets, PropertySet, Copy: null and E_NOTIMPL. Workspace: the owning dataset's
  // (E_FAIL with null when unlinked). CanCopy and CanRename: FALSE.
  HRESULT Name(BSTR* name) override;
  HRESULT FullName(INameMoniker** name) override;
  HRESULT BrowseName(BSTR* name) override;
  HRESULT SetBrowseName(BSTR name) override;
  HRESULT Category(BSTR* category) override;
  HRESULT Subsets(IEnumDataset** subsets) override;
  HRESULT Workspace(IWorkspace** workspace) override;
  HRESULT PropertySet(IPropertyCollection** properties) override;
  HRESULT CanCopy(VARIANT_BOOL* can) override;
  HRESULT Copy(BSTR copyName, IWorkspace* target, IDataset** copy) override;
  HRESULT CanRename(VARIANT_BOOL* can) override;

  // IDeletableDataset: the deleted flag and the dataset ID (the rest is the owner's).
  HRESULT IsDeleted(VARIANT_BOOL* deleted) override;
  HRESULT DatasetID(LONG* id) override;

  // ISpatialExtentSource: the owning dataset's spatial reference; the union of the member classes'
  // extents as a new envelope (members without one skipped; empty without members).
  HRESULT SpatialReference(ISpatialReference** reference) override;
  HRESULT Extent(IImportedShape** extent) override;

  // ICallersTransactionFollower: the owner's answer to a caller's transaction ended since a noted
  // change (its rules and members read again from the file), run before every IClassContainer
  // read too. S_OK here.
  HRESULT FollowCallersTransactionEnd() override { return S_OK; }

  // ISchemaTransactionEnd, told by the owning feature dataset after a rollback: the dataset reads
  // its record again by its ID. One no longer recorded (made in the rolled-back transaction) marks
  // itself deleted; a recorded one takes its stored name, is no longer deleted (a rolled-back
  // deletion) and reads the rest of its definition again (ReadStoredDefinition). Nothing after a
  // commit. S_OK; the failure of a read (reported against IDataset).
  HRESULT TransactionEnded(VARIANT_BOOL committed) override;

  // IClassContainer over the member class IDs, the classes asked of the class source, after the
  // owner followed a caller's ended transaction (FollowCallersTransactionEnd). E_POINTER;
  // E_INVALIDARG for an index out of range or a class that is not a member (null handed out).
  // Classes: a snapshot enumerator of the members.
  HRESULT ClassAt(LONG index, IGeometryClass** featureClass) override;
  HRESULT ClassByID(LONG classId, IGeometryClass** featureClass) override;
  // The member `classId` asked of the class source; a failure it did not report is reported,
  // naming the ID.
  HRESULT MemberClass(LONG classId, IGeometryClass** featureClass);
  HRESULT ClassByName(BSTR name, IGeometryClass** featureClass) override;
  HRESULT ClassCount(LONG* count) override;
  HRESULT Classes(IEnumDatasetClasses** classes) override;

  // IDatasetLifecycle op 1: the class source's answer; 0x80040203 when it lacks the interface.
  HRESULT StateObject(IUnknown** state) override;

  // IMetadataHolder get and put through the workspace's metadata store (get: S_OK and null without
  // one; put: E_NOINTERFACE without one; E_FAIL without a workspace).
  HRESULT GetMetadata(IPropertyCollection** document) override;
  HRESULT PutMetadata(IPropertyCollection* document) override;

  // IDatasetCopyCheck: the workspace's dataset check (TRUE without one).
  HRESULT CanCopyDataset(VARIANT_BOOL* can) override;
  // IDatasetNameQuery: the workspace's dataset query (S_OK and null without one).
  HRESULT DatasetNameObject(IUnknown** object) override;
  // IWeakLinkSource: the dataset's one weak link, cleared when the dataset goes, which its member
  // classes keep instead of a pointer (a class a caller holds may outlive the dataset).
  HRESULT WeakLink(IWeakLink** link) override;

  // Helpers of the owners' operations.
  // The stored name as the owning feature dataset is named: its table part alone when the
  // dataset's name is its table part alone (a server workspace names what the connected user owns
  // so, and a member has its dataset's owner), else whole; whole when unlinked or the workspace
  // does not split names. Throws std::bad_alloc.
  String NameInDatasetForm();
  // The member classes through the dataset's own count and class-by-index, one reference each
  // appended to `classes` (which the caller releases); the first failure is returned.
  HRESULT CollectMemberClasses(BaseArray<IGeometryClass*>& classes);
  // RegisterAsVersioned(`value`) on every member class that can be fetched; 0x80041971 (reported)
  // for one without IDatasetLifecycle; the first failure is returned.
  HRESULT RunOnMemberClasses(VARIANT_BOOL value);
  // Whether every member class that can be fetched is registered as versioned (FALSE without any).
  HRESULT AllMemberClassesAgree(VARIANT_BOOL* agree);
  // Whether member class `classId` has feature type `kindA` or `kindB` and knows subtype `subtype`.
  bool IsMemberClassOfKind(LONG classId, LONG subtype, LONG kindA, LONG kindB);
  // Whether the connected user owns the dataset; fails closed (FALSE on any doubt). S_OK; E_POINTER.
  HRESULT CanModifyNetworkDataset(VARIANT_BOOL* can);
  // Registers a joining class as versioned when all members are; S_FALSE otherwise.
  HRESULT VersionNewMemberClass(IUnknown* featureClass);
  // Registers the class's ID with the logical network inside one schema batch, which is finished on
  // every exit.
  HRESULT RegisterClassWithLogicalNetwork(IUnknown* featureClass, IUnknown* logicalNetwork);
  // The default metadata items of a composite dataset, written through `synchronizer` and `helper`.
  HRESULT WriteDefaultDatasetMetadata(IMetadataSyncAgent* synchronizer, ISyncItemWriter* helper,
                                      IPropertyCollection* document);
  // Its part after the environment items: the three items and the owning dataset's extent and
  // spatial reference (when the owning dataset answers ISpatialExtentSource).
  HRESULT WriteDefaultDatasetItems(IMetadataSyncAgent* synchronizer, ISyncItemWriter* helper,
                                   IPropertyCollection* document);
  // Whether the build item of `classId` in `items` reports the object `objectId` (on side `side`) in
  // change state 1, 0 or 2 (3, 4 or 5), asked in that order up to the first TRUE; false for a class
  // the collection lacks or a failing question.
  static bool InChangeStates012(LONG classId, LONG objectId, LONG side, const ElementCollection& items);
  static bool InChangeStates345(LONG classId, LONG objectId, LONG side, const ElementCollection& items);

  // ---- composite_dataset_tables.cpp ----
  // A change in a workspace transaction unless one runs already: *started TRUE only when this call
  // started it (S_FALSE without transaction support; E_FAIL when the start fails).
  HRESULT BeginRuleTransaction(bool* started);
  // Commit or abort of a transaction this helper started; S_FALSE when `started` is false.
  HRESULT CommitRuleTransaction(bool started);
  HRESULT AbortRuleTransaction(bool started);
  // Whether the workspace runs a transaction (false without transaction support).
  bool InWorkspaceTransaction() noexcept;
  // The owner's rule and member lists follow its own changes of them. A change written inside a
  // transaction this helper did not start (a caller's, an edit operation's, or none) is the caller's
  // to keep or undo: NoteRuleChangeInCallersTransaction notes it with the workspace as every schema
  // change is (its transaction's end reads the owner again, TransactionEnded) and notes the
  // workspace's count of ended transactions (the first note stands until it is answered), and
  // CallersTransactionEnded answers true once when that count has moved on since (without
  // ITransactionEndCount: once no transaction runs), so that the owner reads its lists again from
  // the file before it reads or changes them again, after an edit operation's end too.
  void NoteRuleChangeInCallersTransaction() noexcept;
  bool CallersTransactionEnded() noexcept;
  // Replaces the member class IDs with the IDs `classColumn` holds in the rows of system table
  // `table` whose `keyColumn` is the dataset's ID, in row order. S_OK; kFieldNotFound;
  // DISP_E_TYPEMISMATCH (not reported) for a value that is no 32-bit integer (NULL, text, too
  // large); the failure of opening, searching or a read; the list holds the IDs read before a
  // failure.
  HRESULT LoadMemberClassIdsOf(IWorkspace* workspace, BSTR table, BSTR keyColumn, BSTR classColumn);
  // Opens the workspace table `name`, qualified as a system table when `systemTable`.
  HRESULT OpenSystemTable(BSTR name, IRowTable** table, bool systemTable);
  // Deletes the row `id` of system table `name`.
  HRESULT DeleteRowsByID(BSTR name, LONG id);
  // Inserts the GDB_ValidRules row of `rule` (ClassID the dataset ID) and gives the rule its new ID.
  HRESULT InsertValidRuleRow(IValidationRule* rule, VARIANT* newId);
  // Deletes rule `ruleId` from GDB_ValidRules, then from `ruleTable` by `idColumn`.
  HRESULT DeleteValidRule(LONG ruleId, BSTR ruleTable, BSTR idColumn);
  // "DELETE FROM <table> WHERE <column> = <id>" on system table `table` (names from the system-table
  // constants, qualified and quoted by the provider).
  HRESULT DeleteFromTableWhere(BSTR table, LONG id, BSTR column);

 protected:
  // ---- composite_dataset_helper.cpp ----
  CompositeDatasetHelper(LONG datasetType, IUnknown* outer) noexcept;
  ~CompositeDatasetHelper() override;
  // Clears the weak link before anything of the dataset goes.
  void FinalRelease() noexcept override;

  // The workspace through the dataset's own IDataset (the owning dataset's).
  HRESULT DatasetWorkspace(IWorkspace** workspace);
  // Tells the workspace that a schema change of the dataset is about to be made (NoteSchemaChange),
  // so that a rollback of the workspace's transaction has the dataset read its record again.
  void NoteSchemaChangeOfDataset() noexcept;
  // The owner's part of TransactionEnded: what it keeps of its definition besides its name (settings,
  // members, rules, tables), read again from what is stored; `wasDeleted`: a rolled-back deletion
  // had marked the dataset deleted (its members let go, its tables dropped). S_OK; the failure of a
  // read.
  virtual HRESULT ReadStoredDefinition(bool wasDeleted) = 0;
  // The steps of FullName: a name object of the dataset's kind with its name, category, workspace
  // name and feature-dataset name. Throws std::bad_alloc.
  HRESULT MakeFullName(INameMoniker** out);

  IUnknown* outerObject = nullptr;      // not held; kept for the owner
  LONG datasetType = 0;                 // 7 network, 8 topology
  String name;                          // qualified name
  VARIANT_BOOL deleted = VARIANT_FALSE;
  LONG datasetId = 0;
  String secondText;                    // the owner's (a network's configuration keyword)
  IUnknown* ownerDataset = nullptr;     // not held: the feature dataset owns this dataset
  IUnknown* classSource = nullptr;      // not held: the containing feature dataset
  BaseArray<LONG> memberClassIds{16};   // in member order; the owner appends and removes
  ::WeakLink* weakLink = nullptr;       // one reference; made on first request

 private:
  // The workspace's count of ended transactions: false when it keeps none.
  bool TransactionEnds(ULONG* count) noexcept;

  bool ruleChangeAwaitsTransactionEnd = false;  // NoteRuleChangeInCallersTransaction
  ULONG transactionEndsAtRuleChange = 0;
};
