// JoinKeyIndex and TrackedJoinKeyIndex: the in-memory join of a source table to a related table by
// equal key values, for a relationship query table that cannot let the database join. For every
// object ID of the source table the index records which related row has the same key text, so a
// joined row's related row is found in constant time. JoinKeyIndex keeps the related rows
// themselves (IJoinKeyRowLookup); TrackedJoinKeyIndex keeps only their object IDs
// (IJoinKeyIdLookup) and its user reads the row. Both keep themselves current through the object
// events of both tables and the change notifications of their workspaces (IObjectEventsSink and
// IWorkspaceChangeSink, connected through event helpers, which hold no reference on the index).
//
// Made by its user with Create, then set up once by IJoinKeyIndexSetup::Initialize. The sides
// follow the relationship class: forward, the origin class is the source (key OriginPrimaryKey)
// and the destination class the related table (key OriginForeignKey); backward, the reverse. Only
// an origin class whose workspace reports type 0 is taken. Keys compare as exact texts (a text key
// with its apostrophes doubled, any other value converted to text); the first related row met
// with a key wins it. The object-ID map is an array of related entries indexed by source object
// ID, -1 for a source row without a related row, sized from the source row count plus 100 in steps
// of 2048 entries with one spare step and grown to hold every object ID entered (a full build, a
// per-key refresh, a changed source row).
//
// Holds both tables, their workspaces, the relationship class and the event helpers; disconnects
// the helpers when it goes. Not thread-safe: the creator's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "com/string_hash.h"
#include "interfaces/editing.h"
#include "interfaces/events.h"
#include "interfaces/filters.h"
#include "interfaces/querytables.h"
#include "interfaces/relationships.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "wendle/string.h"

class JoinKeyIndexBase : public ComObject<IJoinKeyIndexSetup, IObjectEventsSink, IWorkspaceChangeSink> {
 public:
  JoinKeyIndexBase(const JoinKeyIndexBase&) = delete;
  JoinKeyIndexBase& operator=(const JoinKeyIndexBase&) = delete;

  // IJoinKeyIndexSetup: sets up the sides, loads the related keys, maps the source rows and
  // connects the notifications. S_OK; E_FAIL a second time, for a key field missing from its class,
  // for a JoinKeyIndex over a source without object IDs and for an origin workspace whose type is
  // not 0; a failing search's code. A failure leaves what was built; the caller drops the index.
  HRESULT Initialize(IRelationshipClassAccess* relationshipClass, VARIANT_BOOL forward,
                     IRowFilter* relatedFilter) override;

  // IObjectEventsSink: an object of the source table (by COM identity of its table) goes to the
  // source operation, any other to the related one; a success marks that side changed (a deleted
  // source row marks nothing). An object that is no stored row is passed over (S_OK).
  HRESULT OnObjectCreated(IObjectRow* object) override;
  HRESULT OnObjectDeleted(IObjectRow* object) override;
  HRESULT OnObjectChanged(IObjectRow* object) override;

  // IWorkspaceChangeSink, by position: 1 clears both change marks; 2 brings the marked sides up to
  // date as a whole; 3 to 5 do nothing; 6 and 7 replay the deleted and changed rows of both tables'
  // active edit sessions, or refresh the marked sides when either has none. S_OK.
  HRESULT WorkspaceChange1(LONG value) override;
  HRESULT WorkspaceChange2(LONG value) override;
  HRESULT WorkspaceChange3() override;
  HRESULT WorkspaceChange4() override;
  HRESULT WorkspaceChange5() override;
  HRESULT WorkspaceChange6() override;
  HRESULT WorkspaceChange7() override;

  // The row operations the sinks reach, in this order. Added: read the key (S_FALSE when it cannot
  // be read) and map the source row or enter the related row (the first with a key wins it; then
  // the source rows with that key join to it). Changed: re-map the source row, or move the related
  // row to its new key (the rows that joined to it under the old key lose it). Deleted: nothing for
  // a source row; a related row entered under its key is removed and its source rows unmapped
  // (S_FALSE when the row is not the one holding its key). Replay: the rows of the first (deleted)
  // or second (changed) ID list of `state` passed to this index's deleted or changed call; S_FALSE
  // for an empty list.
  virtual HRESULT SourceRowAdded(IStoredRow* row);
  virtual HRESULT RelatedRowAdded(IStoredRow* row);
  virtual HRESULT SourceRowChanged(IStoredRow* row);
  virtual HRESULT RelatedRowChanged(IStoredRow* row);
  virtual HRESULT SourceRowDeleted(IStoredRow* row);
  virtual HRESULT RelatedRowDeleted(IStoredRow* row);
  virtual HRESULT ReplayDeletedRows(IEditSessionState* state);
  virtual HRESULT ReplayChangedRows(IEditSessionState* state);

  // What the sizing chose, for tests and diagnostics: the map's capacity in entries, the expected
  // source row count, and the bucket counts of the key table and the ID table.
  int32_t MapCapacity() const noexcept { return int32_t(map_.size()); }
  int32_t ExpectedCount() const noexcept { return expectedCount_; }
  int32_t KeyBuckets() const noexcept { return keys_ ? keys_->BucketCount() : 0; }
  int32_t IdBuckets() const noexcept { return ids_ ? ids_->BucketCount() : 0; }

 protected:
  // `tracked`: the kind that keeps related object IDs instead of rows.
  JoinKeyIndexBase(IUnknown* outer, bool tracked) noexcept;
  // Ends the table hints and disconnects the event helpers.
  void FinalRelease() noexcept override;

  // The map entry of source row `sourceOid`: -1 when it has none or the ID lies beyond the map.
  LONG EntryOf(LONG sourceOid) const noexcept;
  // The cached related row at `entry`, or null.
  IStoredRow* CachedRow(LONG entry) const noexcept;

 private:
  enum Side { kSource, kRelated };

  // The steps of Initialize: the sides, tables, key fields, hints and workspaces; the hash tables
  // sized from the row counts (false when they cannot be made); the event helpers.
  HRESULT SetUpSides();
  bool SourceHasOids() const;
  void BeginHints();
  bool CreateHashTables();
  LONG RowCountOf(IRowTable* table, bool mayAssume);
  void ConnectNotifications();

  // The map: sized from the source row count; grown to `entries`; one entry written (grown to
  // hold the ID); every entry equal to `entry` cleared; the entry of a key (-1 for none).
  HRESULT GrowObjectIdMap();
  HRESULT GrowTo(int32_t entries);
  HRESULT SetEntry(LONG sourceOid, LONG entry);
  void UnmapEntry(LONG entry) noexcept;
  LONG EntryForKey(HRESULT keyResult, const String& key) const noexcept;
  // Every source row mapped anew; the rows of `cursor` mapped by their keys, or all to `*entry`;
  // the source rows whose key is `key` mapped to `entry`.
  HRESULT BuildSourceMap();
  HRESULT MapSourceRows();
  HRESULT MapRowsOf(IRowCursor* cursor, const LONG* entry);
  // A new or changed related key refreshes its source rows by one search: a text key field compared
  // with the key as an escaped literal (SqlTextLiteral), a numeric one only when the key text is a
  // plain number (no other row could match); other field types wait for the next full build.
  HRESULT MapSourceRowsWithKey(const String& key, LONG entry);
  // One source row mapped by its key; an `added` row counts towards the expected rows first.
  HRESULT MapSourceRow(IStoredRow* row, bool added);

  // The related side: every row loaded anew; a row entered under its key; the row of related
  // object ID `oid` removed with its key (S_FALSE when it holds none); a cached row replaced.
  HRESULT LoadRelatedKeys(IRowFilter* filter);
  LONG Enter(IStoredRow* row, LONG oid, const String& key);
  HRESULT RemoveRelated(LONG oid);
  void ReplaceCachedRow(LONG entry, IStoredRow* row);
  // The key text of `row` on `side`: S_OK; S_FALSE for a null key; E_FAIL when it cannot be read;
  // E_OUTOFMEMORY.
  HRESULT ReadKey(IStoredRow* row, Side side, String* key) const;

  HRESULT RefreshMarkedSides();
  HRESULT ReplayEditSession();
  HRESULT ReplayRows(IEditSessionState* state, bool deleted);
  HRESULT Dispatch(IObjectRow* object, int event);

  const bool tracked_;
  InterfacePtr<IEventsHelper> relatedEvents_, sourceEvents_, originEvents_, destinationEvents_;
  InterfacePtr<IRowFilter> relatedFilter_;
  std::vector<int32_t> map_;  // entries by source object ID; -1: no related row
  int32_t expectedCount_ = 0;
  std::vector<InterfacePtr<IStoredRow>> cache_;  // JoinKeyIndex: the related rows; null once deleted
  std::unique_ptr<StringHash<LONG>> keys_;        // key text -> entry
  std::unique_ptr<IntHash<String>> ids_;          // related object ID -> key text
  bool sourceChanged_ = false, relatedChanged_ = false;
  InterfacePtr<IRelationshipClassAccess> relationshipClass_;
  VARIANT_BOOL forward_ = VARIANT_FALSE;
  LONG sourceKeyField_ = -1, relatedKeyField_ = -1;
  InterfacePtr<IRowTable> sourceTable_, relatedTable_;
  InterfacePtr<IWorkspace> originWorkspace_, destinationWorkspace_;
  InterfacePtr<IRowFilter> sourceFilter_;
  bool busy_ = false, initialised_ = false;
  InterfacePtr<ITableAccessHint> sourceHint_, relatedHint_;
};

// The index that keeps the related rows (a cache of row objects, held).
class JoinKeyIndex final : public ComObjectOn<JoinKeyIndexBase, IJoinKeyRowLookup> {
 public:
  // A new index, not yet set up, with one reference. S_OK; E_POINTER; E_OUTOFMEMORY.
  static HRESULT Create(IJoinKeyIndexSetup** index);

  // IJoinKeyRowLookup: S_OK with the cached row; S_FALSE with null when the source row has no
  // related row (also an ID beyond the map, and a related row since deleted); E_FAIL for a negative
  // ID; E_POINTER.
  HRESULT RelatedRow(LONG sourceOid, IStoredRow** row) override;

  explicit JoinKeyIndex(IUnknown* outer) noexcept : ComObjectOn(outer, false) {}
};

// The index that keeps the related rows' object IDs.
class TrackedJoinKeyIndex final : public ComObjectOn<JoinKeyIndexBase, IJoinKeyIdLookup> {
 public:
  // A new index, not yet set up, with one reference. S_OK; E_POINTER; E_OUTOFMEMORY.
  static HRESULT Create(IJoinKeyIndexSetup** index);

  // IJoinKeyIdLookup: S_OK with the related object ID, -1 when the source row has none (also an ID
  // beyond the map); E_FAIL for a negative ID; E_POINTER.
  HRESULT RelatedObjectID(LONG sourceOid, LONG* relatedOid) override;

  explicit TrackedJoinKeyIndex(IUnknown* outer) noexcept : ComObjectOn(outer, true) {}
};
