// StoredLogicalNetwork: one logical network kept in the tables of a geodatabase file. Its
// GDB_Networks row gives it an ID n, and its elements live in the tables "N_<n>_<suffix>": JDesc and
// EDesc the owner of each junction and edge (user class ID, user ID, sub ID), ETopo each edge's end
// junctions, JTopo the edges at each junction in a stable order (with a to-end flag), JStatus and
// EStatus a deleted element's former owner, Desc the feature descriptions (EID, element type, owner;
// kept apart from the elements: the feature look-ups read them), JTopo2 the chains of complex
// features, FloDir the flow directions and Props the counters (the highest junction and edge EIDs
// handed out).
//
// MakeNew and OpenExisting read the rows once into in-memory indexes; every change is written through
// (in an edit session at its save), and a change that fails to be written leaves both the tables and
// the indexes as they were. Only integers enter the statements it composes; the network's name
// reaches GDB_Networks through a row buffer, and table names are delimited with the provider's
// identifier delimiters. Stored values are checked on load: an element type, EID or count out of
// range answers E_UNEXPECTED and nothing is kept.
//
// The object holds a reference to its workspace, never the reverse; the geometric network that holds
// it may have it hold the workspace weakly (IWorkspaceHold, below). One thread.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/editing.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_test_control.h"
#include "logicalnet/network_edit_journal.h"
#include "logicalnet/network_row_writer.h"
#include "logicalnet/logical_network_elements.h"
#include "ole/held_ref.h"
#include "ole/platform_object.h"

class LogicalNetworkWorkspace;

class StoredLogicalNetwork final
    : public PlatformObject<StoredLogicalNetwork, ILogicalNetwork, ILogicalNetworkEdit, ILogicalNetworkTopology,
                            ILogicalNetworkIdentity, INetworkElementAttributes, ILogicalNetworkSchemaEdit,
                            ILogicalNetworkClassInfo, IDataset, ILogicalNetworkSchemaBatch,
                            ILogicalNetworkClassRemoval, IDeletableDataset, IDatasetLifecycle, ISchemaLockControl,
                            IOptionalDatasetExtension, IEditSessionSink, IEditSessionSave, IEditSessionUndo,
                            ILogicalNetworkTestControl, ILogicalNetworkBulkLookup, INetworkElementDescriptions, ILogicalNetworkSubElements,
                            INetworkDirectEditing, ILogicalNetworkFlow, ILogicalNetworkDifferences, IWorkspaceHold> {
 public:
  // Records the logical network `name` of `networkType` (0 or 1) in GDB_Networks, makes its ten
  // tables and hands it out empty with one reference in *network. `indexType` and `normalized` are
  // integers or empty (-1 and empty store 0); a configuration keyword other than empty is kept in
  // N_<n>_Props. E_INVALIDARG for an empty name, a type other than 0
  // or 1 or a name GDB_Networks already records (nothing written); E_NOINTERFACE for a workspace
  // without table access, transactions or name rules; the provider's failure (nothing kept:
  // whatever was written is removed). *network null on failure.
  static HRESULT MakeNew(IWorkspace* workspace, BSTR name, LONG networkType, VARIANT indexType, VARIANT normalized,
                         StoredLogicalNetwork** network, BSTR keyword = nullptr);
  // Loads the logical network `name` of `networkType`. E_INVALIDARG when no network of
  // that name and type is recorded; E_UNEXPECTED for stored values out of range; the provider's
  // failure. *network null on failure.
  static HRESULT OpenExisting(IWorkspace* workspace, BSTR name, LONG networkType, StoredLogicalNetwork** network);

  // The network type (0 or 1) recorded for it.
  HRESULT NetworkType(LONG* type) const;
  // The component object to tell when this network goes (weak: see LogicalNetworkWorkspace); null
  // for none.
  void SetOwner(LogicalNetworkWorkspace* owner) noexcept { owner_ = owner; }

  // AddRef and Release: the object's count; while the holder that asked for a weak hold
  // (HoldWorkspaceWeakly) is the only one, the workspace is held weakly, else strongly.
  ULONG AddRef() override;
  ULONG Release() override;
  // IWorkspaceHold: asked by the geometric network that holds the network (one reference), which
  // takes the request back before it lets go. Held by none but that network, the network lets go of
  // its workspace and of the row writer's cursors (which hold it too); any other holder makes the
  // hold strong again.
  void HoldWorkspaceWeakly(bool weakly) override;

  // ILogicalNetwork.
  HRESULT ElementExists(LONG eid, LONG type, VARIANT_BOOL* exists) override;
  HRESULT ElementEID(LONG classId, LONG userId, LONG subId, LONG type, LONG* eid) override;
  HRESULT FeatureElementCount(LONG classId, LONG userId, LONG type, LONG* count) override;
  HRESULT FeatureElements(LONG classId, LONG userId, LONG type, IEnumNetworkEID** eids) override;
  HRESULT ElementOwner(LONG eid, LONG type, LONG* classId, LONG* userId, LONG* subId) override;
  HRESULT JunctionCount(LONG* count) override;
  HRESULT EdgeCount(LONG* count) override;
  HRESULT EnumerateElements(LONG type, IEnumNetworkEID** eids) override;
  HRESULT SetElementList(LONG type, LONG count, const LONG* eids) override;
  // ILogicalNetworkEdit (JunctionEdgeCount and JunctionEdges serve ILogicalNetworkTopology too).
  HRESULT EdgeJunctions(LONG edge, LONG* fromEid, LONG* toEid) override;
  HRESULT JunctionEdgeCount(LONG junction, LONG* count) override;
  HRESULT JunctionEdges(LONG junction, LONG count, LONG* eids, SHORT* flags) override;
  HRESULT AddJunction(INetworkElementUserIds* descriptor, LONG* eid) override;
  HRESULT AddEdge(INetworkElementUserIds* descriptor, LONG fromEid, LONG toEid, LONG* eid) override;
  // The deletes: an element already gone that descriptions still name has those descriptions
  // removed; an EID neither existing nor described is refused (E_INVALIDARG, nothing deleted). An
  // edge whose end names no junction in memory (a test-control break) can still be deleted.
  HRESULT DeleteElement(LONG eid, LONG type) override;
  HRESULT DeleteElements(LONG type, LONG count, const LONG* eids) override;
  HRESULT DeleteElementList(IEnumNetworkEID* eids, LONG type) override;
  // ILogicalNetworkTopology.
  HRESULT EdgeEnds(LONG edge, LONG* fromEid, LONG* toEid) override;
  HRESULT JunctionEdgeAt(LONG junction, LONG index, LONG* edgeEid, SHORT* atToEnd) override;
  // ILogicalNetworkIdentity.
  HRESULT ID(LONG* id) override;
  // INetworkElementAttributes. E_INVALIDARG for an element that does not exist or a weight ID the
  // network does not have.
  HRESULT SetDisabled(LONG eid, LONG type, VARIANT_BOOL disabled) override;
  HRESULT SetWeightValue(LONG eid, LONG type, LONG weightId, VARIANT value) override;
  HRESULT GetDisabled(LONG eid, LONG type, VARIANT_BOOL* disabled) override;
  HRESULT GetWeightValue(LONG eid, LONG type, LONG weightId, VARIANT* value) override;
  // ILogicalNetworkSchemaEdit: GDB_NetClasses, GDB_NetWeights and GDB_NetWeightAsocs rows of this
  // network, written through row buffers; a new weight also gets its tables "N_<n>_J<w>" and
  // "N_<n>_E<w>". E_INVALIDARG for a class not registered, an empty field or weight name, a weight
  // name taken (ignoring case), a type other than 0 to 4, a bit-gate size outside 1 to 32 for a bit
  // gate, or an unknown weight ID; nothing written then.
  HRESULT RegisterUserClass(LONG classId, IUnknown** classObject) override;
  HRESULT SetAncillaryRole(LONG classId, LONG kind, BSTR fieldName) override;
  HRESULT SetEnabledField(LONG classId, BSTR fieldName) override;
  HRESULT AddWeight(BSTR name, LONG type, LONG bitGateSize, LONG* weightId) override;
  HRESULT AddWeightAssociation(LONG weightId, BSTR tableName, BSTR fieldName) override;
  // ILogicalNetworkClassInfo: the classes in the order registered, the weights by ID. The two
  // association enumerations hand out an IEnumWeightAssociation (in the order added; the table
  // compared by its table part ignoring case; E_INVALIDARG for an unknown weight index); the reserved
  // operation answers E_NOTIMPL.
  HRESULT ElementClassCount(LONG* count) override;
  HRESULT ElementClassID(LONG index, LONG* classId) override;
  HRESULT ElementClassInfo(LONG index, LONG* role, BSTR* roleFieldName, BSTR* enabledFieldName) override;
  HRESULT WeightCount(LONG* count) override;
  HRESULT WeightInfo(LONG index, BSTR* name, LONG* type, LONG* bitGateSize) override;
  HRESULT WeightFieldAssociations(LONG weightIndex, IUnknown** associations) override;
  HRESULT WeightAssociationsOfTable(BSTR tableName, IUnknown** associations) override;
  HRESULT ReservedOperation() override;
  HRESULT AncillaryRoleField(LONG classId, LONG* role, BSTR* fieldName) override;
  HRESULT EnabledFieldName(LONG classId, BSTR* fieldName) override;
  // IDataset: the name, category "Logical Network", type 0 and the workspace; the flags
  // VARIANT_FALSE and the rest E_NOTIMPL.
  HRESULT Name(BSTR* name) override;
  HRESULT FullName(INameMoniker** name) override;
  HRESULT BrowseName(BSTR* name) override;
  HRESULT SetBrowseName(BSTR name) override;
  HRESULT Type(LONG* type) override;
  HRESULT Category(BSTR* category) override;
  HRESULT Subsets(IEnumDataset** subsets) override;
  HRESULT Workspace(IWorkspace** workspace) override;
  HRESULT PropertySet(IPropertyCollection** properties) override;
  HRESULT CanCopy(VARIANT_BOOL* can) override;
  HRESULT Copy(BSTR copyName, IWorkspace* target, IDataset** copy) override;
  HRESULT CanDelete(VARIANT_BOOL* can) override;
  HRESULT Delete() override;
  HRESULT CanRename(VARIANT_BOOL* can) override;
  HRESULT Rename(BSTR name) override;

  // The roles a geometric network forwards (stored_logical_network_roles.cpp).
  // ILogicalNetworkSchemaBatch: Begin and End bracket a batch (S_OK; End without Begin S_FALSE).
  HRESULT Begin() override;
  HRESULT End() override;
  // ILogicalNetworkClassRemoval: the class's GDB_NetClasses row goes; S_FALSE for a class not
  // registered.
  HRESULT RemoveUserClass(LONG classId) override;
  // IDeletableDataset. DeleteClassRecords removes the GDB_Networks row and this network's
  // GDB_NetClasses, GDB_NetWeights and GDB_NetWeightAsocs rows in one write and marks the network
  // deleted (its name is free again); DropDataset drops its tables (the ten and the weights'), also
  // after the records went; IsDeleted; DiscardCachedRows drops the in-memory indexes and reads them
  // again (E_UNEXPECTED and the indexes as they were for rows out of range); DatasetID the network
  // ID; MarkDeleted marks it deleted without touching the file. LOGICALNET_E_DELETED for a second
  // removal, drop or mark.
  HRESULT DeleteClassRecords() override;
  HRESULT DropDataset() override;
  HRESULT IsDeleted(VARIANT_BOOL* deleted) override;
  HRESULT DiscardCachedRows() override;
  HRESULT DatasetID(LONG* id) override;
  HRESULT MarkDeleted() override;
  // IDatasetLifecycle: StateObject the workspace; the registration flag is property 3 of N_<n>_Props
  // (absent: not registered); registering VARIANT_TRUE answers LOGICALNET_E_NOTVERSIONABLE, nothing
  // written. IsVersioned answers the same flag.
  HRESULT StateObject(IUnknown** state) override;
  HRESULT IsRegisteredAsVersioned(VARIANT_BOOL* registered) override;
  HRESULT RegisterAsVersioned(VARIANT_BOOL registered) override;
  HRESULT IsVersioned(VARIANT_BOOL* versioned) override;
  // ISchemaLockControl: the workspace's IClassSchemaLocks on the network's name.
  HRESULT ChangeSchemaLock(LONG lockType) override;
  HRESULT CurrentSchemaLocks(IEnumSchemaLockInfo** locks) override;
  // IOptionalDatasetExtension: SetExtension keeps the object (null forgets it); Extension hands it
  // out, S_FALSE and null when none is kept.
  HRESULT SetExtension(IUnknown* extension) override;
  HRESULT Extension(IUnknown** extension) override;

  // IEditSessionSink (stored_logical_network_editing.cpp): from StartEditing to StopEditing each
  // write changes the indexes at once and is logged per edit operation (NetworkEditJournal), while
  // the tables stay as last saved: StopEditing(VARIANT_TRUE) writes the finished operations in one
  // write (an operation left open is not kept). A discard, or a program that ends inside its
  // session, so leaves the tables as saved, and another workspace reads them so meanwhile.
  // AbortEditOperation drops the open operation, StopEditing(VARIANT_FALSE) everything since
  // StartEditing, Undo and Redo a finished operation (as many as the workspace's IUndoDepthSource
  // says, else 30; none after DisableUndoRedo or StartEditing(VARIANT_FALSE)): the indexes are read
  // back from the tables with the changes that stay written for the read alone. When a save, undo or
  // redo fails, the tables, the indexes and the log stay as they were. S_FALSE where there is nothing
  // to do (no session, no operation, nothing to undo or redo). A network deleted meanwhile stops
  // with nothing to write. Schema writes (classes, weights, associations) are not logged: they reach
  // the tables at once.
  // IEditSessionSave: StopEditing(VARIANT_TRUE) in two steps. WriteSavedEdits writes the finished
  // operations inside the caller's transaction and keeps the log and the indexes (a roll-back leaves
  // the session as it was); EndSavedSession ends the session (an operation left open not kept: the
  // indexes read back as saved, that read's failure answered).
  HRESULT IsBeingEdited(VARIANT_BOOL* edited) override;
  HRESULT StartEditing(VARIANT_BOOL withUndoRedo) override;
  HRESULT StopEditing(VARIANT_BOOL save) override;
  HRESULT WriteSavedEdits() override;
  HRESULT EndSavedSession() override;
  // IEditSessionUndo: Undo and Redo in two steps. WriteUndoOrRedo reads the indexes the step leaves
  // (the tables with the changes that stay written for the read alone, inside the caller's
  // transaction) into a state of their own, the indexes and the log as they were; EndUndoOrRedo then
  // takes them and moves the operation in the log, which cannot fail, or forgets them. An operation
  // started in between forgets them too.
  HRESULT WriteUndoOrRedo(VARIANT_BOOL redo) override;
  HRESULT EndUndoOrRedo(VARIANT_BOOL committed) override;
  HRESULT FlushEdits() override;
  HRESULT StartEditOperation() override;
  HRESULT FlushEditsInOperation() override;
  HRESULT StopEditOperation() override;
  HRESULT AbortEditOperation() override;
  HRESULT HasUndos(VARIANT_BOOL* has) override;
  HRESULT Undo() override;
  HRESULT HasRedos(VARIANT_BOOL* has) override;
  HRESULT Redo() override;
  HRESULT DisableUndoRedo() override;
  HRESULT EnableUndoRedo() override;

  // ILogicalNetworkTestControl (stored_logical_network_test_control.cpp; tests only).
  HRESULT DropElementOwner(LONG eid, LONG type) override;
  HRESULT ShareElement(LONG eid, LONG type, LONG classId, LONG userId, LONG subId) override;
  HRESULT SetEdgeEnd(LONG edge, VARIANT_BOOL atToEnd, LONG junction) override;
  HRESULT WriteDescription(LONG eid, LONG type, LONG classId, LONG userId, LONG subId) override;
  HRESULT KeepChainOrder(VARIANT_BOOL keep) override;
  HRESULT FailEdgeQueries(VARIANT_BOOL fail) override;
  HRESULT HideRole(LONG role, VARIANT_BOOL hidden) override;
  // What the test control switched: whether chain order is kept, whether the edge description
  // queries are to fail with E_OUTOFMEMORY.
  bool KeepsChainOrder() const noexcept { return keepsChainOrder_; }
  bool EdgeQueriesFail() const noexcept { return edgeQueriesFail_; }


  // ILogicalNetworkBulkLookup (stored_logical_network_descriptions.cpp).
  HRESULT ElementsOfFeatures(LONG classId, LONG type, LONG count, const LONG* userIds, IEnumNetworkEID** eids) override;
  // INetworkElementDescriptions. E_INVALIDARG for a type other than 1 or 2; a description delete
  // that fails to be written leaves the rows and the look-ups as they were.
  HRESULT QueryFeatureElements(LONG type, LONG classId, LONG count, const LONG* objectIds,
                               IElementDescriptionList** list) override;
  HRESULT QueryEdgeElements(LONG classId, LONG objectId, IEnumNetworkEID** eids) override;
  HRESULT QueryEdgeJunctions(LONG classId, LONG objectId, IEnumNetworkEID** eids) override;
  HRESULT DeleteFeatureDescriptions(LONG type, LONG classId, LONG objectId) override;
  HRESULT DeleteSubElementDescription(LONG type, LONG classId, LONG objectId, LONG subId) override;
  HRESULT EndClassUpdate() override;
  // ILogicalNetworkSubElements (stored_logical_network_chains.cpp). A chain is kept for a feature
  // of two edges or more that form one path (or one ring): from the end where its edge starts (the
  // end whose edge has the lower sub ID when both or neither do; a ring from its lowest sub ID).
  // Its rows in N_<n>_JTopo2: EID (the edge), POSITION (from 0), JUNCTIONEID (where the edge enters
  // the chain). A feature of one edge needs none; one whose edges form no path has none, and its
  // ordered look-ups answer kNoChainOrder. While KeepChainOrder(false) holds every ordered look-up
  // answers kNoChainOrder (the chains are still kept).
  HRESULT OrderedEdges(LONG classId, LONG userId, IEnumNetworkEID** eids, LONG* unused) override;
  HRESULT OrderedJunctions(LONG classId, LONG userId, IEnumNetworkEID** eids, LONG* unused) override;
  HRESULT SubIdBase(LONG edgeEid, LONG classId, LONG userId, LONG* base) override;
  HRESULT RefreshFeatureEntries(LONG classId, LONG type, LONG count, const LONG* userIds) override;
  HRESULT ResetSubElementCache() override;
  HRESULT DropElementEntries(LONG eid, LONG type) override;
  HRESULT DeletedElementOwner(LONG eid, LONG type, LONG* classId, LONG* userId, LONG* subId) override;
  // INetworkDirectEditing.
  HRESULT PrepareDirectEdits() override;
  // ILogicalNetworkFlow (stored_logical_network_flow.cpp). The sources and sinks (existing
  // junctions) live in memory only; EstablishFlow replaces every N_<n>_FloDir row in one write.
  // Method 1 measures nearness by edge count over enabled elements: the nearest source decides an
  // edge's direction, the nearest sink settles a tie and what no source reaches.
  HRESULT EstablishFlow(VARIANT method) override;
  HRESULT SetSourcesAndSinks(LONG sourceCount, const LONG* sources, LONG sinkCount, const LONG* sinks) override;
  // ILogicalNetworkDifferences (stored_logical_network_differences.cpp): the base is read through
  // its ILogicalNetwork and ILogicalNetworkTopology (E_NOINTERFACE without them).
  HRESULT EdgeConnectivityDifferences(IUnknown* baseNetwork, LONG reserved, IEnumEdgeDifference** differences) override;
  HRESULT ElementDifferences(IUnknown* baseNetwork, LONG type, LONG mode, IEnumElementDifference** differences) override;


  // One element slot: its owner while it exists (its former owner once deleted), and an edge's ends.
  struct Element {
    bool exists = false;
    bool disabled = false;
    LONG classId = 0;
    LONG userId = 0;
    LONG subId = 0;
    LONG from = 0;
    LONG to = 0;
  };
  // An edge at a junction: the edge and whether the junction is its to end.
  struct Incidence {
    LONG edge = 0;
    bool atToEnd = false;
  };
  // A registered user class.
  struct UserClass {
    LONG classId = 0;
    LONG role = 0;
    std::u16string roleField;
    std::u16string enabledField;
  };
  // A weight (its ID is its place) and a field that carries one.
  struct Weight {
    std::u16string name;
    LONG type = 0;
    LONG bitGateSize = 0;
  };
  struct WeightAssociation {
    LONG weightId = 0;
    std::u16string table;
    std::u16string field;
  };
  // A feature description: (class ID, user ID, sub ID, EID).
  using Description = std::tuple<LONG, LONG, LONG, LONG>;
  // A feature's chain, link by link: an edge and the junction where it enters the chain.
  struct ChainLink {
    LONG edge = 0;
    LONG junction = 0;
  };
  using Feature = std::pair<LONG, LONG>;  // (class ID, user ID)
  // Statements to run, each with the statement that undoes it.
  using Steps = std::vector<std::pair<std::u16string, std::u16string>>;
  using Chains = std::map<Feature, std::vector<ChainLink>>;
  // An edge of a feature as the chain is worked out from it.
  struct ChainEdge {
    LONG edge = 0;
    LONG subId = 0;
    LONG from = 0;
    LONG to = 0;
  };
  // The in-memory state; Elements[t][eid] for type t + 1 (slot 0 unused, so its size is the highest
  // EID handed out plus one).
  struct State {
    std::vector<Element> elements[2];
    // The element holding each owner: the newest existing one. Older existing elements of that
    // owner (a repair makes a feature's new element before its old ones go) wait in `shadowed`.
    std::map<std::tuple<LONG, LONG, LONG>, LONG> owners[2];
    std::multimap<std::tuple<LONG, LONG, LONG>, LONG> shadowed[2];
    std::vector<std::vector<Incidence>> incidences;  // by junction EID
    std::vector<UserClass> classes;
    std::vector<Weight> weights;
    std::vector<WeightAssociation> associations;
    // The weight values by weight ID and EID, per element type (held as doubles: every type fits).
    std::vector<std::map<LONG, double>> weightValues[2];
    // The feature descriptions per element type, by owner and by EID.
    std::set<Description> descriptions[2];
    std::multimap<LONG, Description> descriptionsByEid[2];
    // The chains kept (see ILogicalNetworkSubElements above).
    Chains chains;
    // The highest sub ID each feature's edges have had, deleted ones too.
    std::map<Feature, LONG> highestEdgeSubIds;
    // The flow direction of each edge by EID (0 none stored, 1 along, 2 against, 3 indeterminate).
    std::vector<LONG> flow;

    // Adds or removes a description in both indexes (Describe: E_OUTOFMEMORY, nothing added).
    HRESULT Describe(LONG type, const Description& description);
    void Undescribe(LONG type, const Description& description);
    // Records `eid` as an existing element of `owner` (throws std::bad_alloc, nothing recorded);
    // forgets it again, handing the owner to the newest element still waiting.
    void TakeOwner(LONG type, const std::tuple<LONG, LONG, LONG>& owner, LONG eid);
    void ReleaseOwner(LONG type, const std::tuple<LONG, LONG, LONG>& owner, LONG eid) noexcept;
  };

 protected:
  // The interface table less the roles the test control hides.
  void* FindInterface(REFIID iid) noexcept override;

 private:
  friend class PlatformObject<StoredLogicalNetwork, ILogicalNetwork, ILogicalNetworkEdit, ILogicalNetworkTopology,
                              ILogicalNetworkIdentity, INetworkElementAttributes, ILogicalNetworkSchemaEdit,
                              ILogicalNetworkClassInfo, IDataset, ILogicalNetworkSchemaBatch,
                              ILogicalNetworkClassRemoval, IDeletableDataset, IDatasetLifecycle, ISchemaLockControl,
                              IOptionalDatasetExtension, IEditSessionSink, IEditSessionSave, IEditSessionUndo,
                              ILogicalNetworkTestControl, ILogicalNetworkBulkLookup, INetworkElementDescriptions, ILogicalNetworkSubElements,
                              INetworkDirectEditing, ILogicalNetworkFlow, ILogicalNetworkDifferences, IWorkspaceHold>;
  StoredLogicalNetwork(IWorkspace* workspace, LONG id, LONG networkType, std::u16string name, std::u16string open,
                       std::u16string close);
  ~StoredLogicalNetwork() override;

  // The delimited name of this network's table of `suffix`.
  std::u16string Table(std::u16string_view suffix) const;
  // The delimited name of the table of weight `weightId` for elements of `type`.
  std::u16string WeightTable(LONG type, LONG weightId) const;
  // Reads this network's rows of the schema tables into *state. E_UNEXPECTED for a value out of range.
  HRESULT LoadSchema(State* state) const;
  // Writes the GDB_NetClasses row of `record`, replacing that of `previous` when given, in one write.
  HRESULT StoreClass(const UserClass& record, const UserClass* previous);
  // Applies `change(record)` to a copy of the registered class `classId` and stores it; the class
  // changes in memory only once its row is written. E_INVALIDARG for a class not registered.
  template <class Change>
  HRESULT ChangeClass(LONG classId, Change change);
  // The registered class `classId`, or null.
  UserClass* FindClass(LONG classId);
  // The registered classes, read again from the file first when a transaction has ended since a
  // class record was written or removed inside one (NoteClassChange): an abort takes the record
  // back, and so must this list. A read that fails keeps the list (asked again next time).
  std::vector<UserClass>& Classes() noexcept;
  // After a class record changed: the workspace's count of ended transactions when a transaction
  // is still open around the change (ITransactionEndCount), else nothing to follow.
  void NoteClassChange() noexcept;
  // A WeightAssociationList of the associations `keep` keeps, in *associations.
  template <class Keep>
  HRESULT HandOutAssociations(Keep keep, IUnknown** associations) const;
  // Reads every table into state_ (ReadState, then TakeState). E_UNEXPECTED for a value out of range.
  HRESULT Load();
  // Reads every table into `state`, state_ untouched. E_UNEXPECTED for a value out of range.
  HRESULT ReadState(State& state);
  // Makes `state` the network's, every chain cached anew.
  void TakeState(State&& state) noexcept;
  // Runs `body`, inside a transaction of its own when the workspace has none open; inside the
  // caller's, `undo` runs after a failed body. Without `keep` nothing stays even when the body
  // succeeds: its own transaction is aborted, or `undo` runs (a read of rows written for it alone).
  template <class Body, class Revert>
  HRESULT RunWrite(Body body, Revert undo, bool keep = true);
  // Writes `steps` (statement, statement that undoes it) in order, inside a transaction of its own
  // when the workspace has none open (RunSteps); while an edit session lasts, logs them for the
  // save instead and writes nothing.
  HRESULT Write(const std::vector<std::pair<std::u16string, std::u16string>>& steps,
                const std::vector<NetworkRowWriter::Row>* rows = nullptr);
  // Runs `steps` in order; on a failure undoes the steps run, last first. `rows`, when given, has one
  // entry per step: a step whose entry names a table is written through rows_ (statements prepared
  // once) instead of running its text; its undo text stays as it is.
  HRESULT RunSteps(const Steps& steps, const std::vector<NetworkRowWriter::Row>* rows);
  // The element slot of (eid, type), or null for an EID never handed out or a bad type.
  const Element* Find(LONG eid, LONG type) const;
  HRESULT AddElement(INetworkElementUserIds* descriptor, LONG type, LONG fromEid, LONG toEid, LONG* eid);
  // Deletes the distinct EIDs of `eids` of `type` in one write; E_INVALIDARG when one does not exist.
  HRESULT DeleteMany(LONG type, std::vector<LONG> eids);
  // Reads the Desc rows meeting `where` (all when empty) into `into`; E_UNEXPECTED for a value out
  // of range against `state`.
  HRESULT ReadDescriptions(const State& state, const std::u16string& where, std::set<Description> (&into)[2]) const;
  // Reads the JTopo2 rows meeting `where` into `into`, grouped by the owner of each edge;
  // E_UNEXPECTED for a row that names no existing edge, a junction out of range or a gap in the
  // positions.
  HRESULT ReadChains(const State& state, const std::u16string& where, Chains* into) const;
  // Reads the FloDir rows into state->flow.
  HRESULT ReadFlow(State* state) const;
  // The feature's existing edges, with their ends.
  std::vector<ChainEdge> FeatureEdges(const Feature& feature) const;
  // The chain of `edges` (empty when they are fewer than two or form no path).
  static std::vector<ChainLink> WorkOutChain(std::vector<ChainEdge> edges);
  // The kept chain of `feature` (null when none), re-read first when the cache forgot it.
  HRESULT KeptChain(const Feature& feature, const std::vector<ChainLink>** chain);
  // Appends to `steps` the statements that replace the chain rows of `feature` with those of
  // `edges`; *next receives the new chain.
  HRESULT PlanChain(const Feature& feature, const std::vector<ChainEdge>& edges, Steps* steps,
                    std::vector<ChainLink>* next);
  // The statements that remove every description of `type` with EID `eid`, and their undo.
  void DescriptionDeleteSteps(LONG type, LONG eid, Steps* steps) const;
  // The ordered look-ups: the feature's chain as edges or as junctions.
  HRESULT Ordered(LONG classId, LONG userId, bool junctions, IEnumNetworkEID** eids, LONG* unused);
  // The feature's edges as the descriptions give them, in chain order when one is kept.
  HRESULT DescribedEdges(LONG classId, LONG userId, std::vector<LONG>* edges);
  // Removes the descriptions of `type` of the feature with sub ID `subId` (any when -1) in one write.
  HRESULT DeleteDescriptions(LONG type, LONG classId, LONG userId, LONG subId);

  // Runs `body` under the write bracket of RunWrite, for the files that cannot reach the template.
  HRESULT Bracket(const std::function<HRESULT()>& body, const std::function<void()>& undo, bool keep = true);
  // The system table `table` qualified and delimited for statements of integers only.
  HRESULT DelimitedTable(const char16_t* table, std::u16string* delimited) const;
  // The integer value of property `property` of N_<n>_Props: S_FALSE and 0 when it has no row.
  HRESULT ReadProperty(LONG property, LONG* value) const;
  // Writes the weight row of (type, weightId, eid): removed, then `value` stored when it is not
  // null (no transaction, no index changed).
  HRESULT StoreWeightRow(LONG type, LONG weightId, LONG eid, const VARIANT& value);
  // Builds the journal's change for `steps` and their `rows` (as Write takes them: forward through
  // RunSteps, their undos backward) into *change, with room for it in the log. E_OUTOFMEMORY.
  HRESULT PrepareChange(const Steps& steps, const std::vector<NetworkRowWriter::Row>* rows,
                        NetworkEditJournal::Change* change);
  // As PrepareChange for a weight row going from `before` to `after` (VT_NULL: no row).
  HRESULT PrepareWeightChange(LONG type, LONG weightId, LONG eid, const VARIANT& before, const VARIANT& after,
                              NetworkEditJournal::Change* change);
  // Writes `changes` (their redos, first first) in one write that stays: the save. On failure the
  // tables are as they were.
  HRESULT SaveChanges(const std::vector<NetworkEditJournal::Change>& changes);
  // Runs `read` over the tables with `changes` written in a write of their own that never stays:
  // the tables are as they were afterwards, whatever either answered. `read`'s answer, else the
  // write's failure.
  HRESULT ReadWithChanges(const std::vector<NetworkEditJournal::Change>& changes, const std::function<HRESULT()>& read);
  // Reads the indexes from the tables with `changes` written (ReadWithChanges).
  HRESULT LoadWithChanges(const std::vector<NetworkEditJournal::Change>& changes);
  // Undo and Redo: both steps of IEditSessionUndo, the second once the first wrote.
  HRESULT StepThroughLog(bool redo);
  // Runs `read` over the tables as the edit session has them (every change it keeps, the open
  // operation's too), or as they are outside a session. E_OUTOFMEMORY.
  HRESULT ReadThroughSession(const std::function<HRESULT()>& read);
  // Marks the network deleted and no longer offered by its component.
  void SetDeleted() noexcept;

  // Holds the workspace weakly when `count` is the asking holder's reference alone, else strongly.
  void HoldWorkspaceAsNeeded(LONG count) noexcept;

  IWorkspace* workspace_;
  ole::HeldRef<IWorkspace> workspaceHold_;  // workspace_'s reference; empty while held weakly
  bool weakHoldAsked_ = false;
  LONG id_;
  LONG networkType_;
  std::u16string name_;
  LogicalNetworkWorkspace* owner_ = nullptr;
  std::u16string open_;   // the provider's identifier delimiters
  std::u16string close_;
  State state_;
  std::vector<LONG> elementLists_[2];  // SetElementList's lists
  bool hasElementList_[2] = {false, false};
  // The dataset roles: deleted, the tables dropped, the open schema batches, the kept extension.
  bool deleted_ = false;
  bool dropped_ = false;
  LONG batches_ = 0;
  ole::HeldRef<IUnknown> extension_;
  NetworkEditJournal journal_;
  // What WriteUndoOrRedo read, until EndUndoOrRedo: which way, and the indexes the step leaves.
  struct PreparedStep {
    bool redo = false;
    State state;
  };
  std::optional<PreparedStep> preparedStep_;
  NetworkRowWriter rows_;  // released before the tables are dropped
  // The test control's switches.
  bool keepsChainOrder_ = true;
  bool edgeQueriesFail_ = false;
  bool hidesSchemaLocks_ = false;
  bool hidesExtension_ = false;
  // The cache of chains: every chain forgotten, or these features' chains.
  bool chainsForgotten_ = false;
  std::set<Feature> forgottenChains_;
  std::optional<ULONG> endsAtClassChange_;  // NoteClassChange's count
  std::vector<LONG> sources_;  // SetSourcesAndSinks's junctions
  std::vector<LONG> sinks_;
};
