// EditInsertCursor: the insert cursor an edit session hands out (its IRowTable Insert). It has no
// insert logic of its own: each InsertRow goes to the session's InsertCreatedRow with the two
// insert cursors it opened once, over the base class and over the delta table. Around that call it
// does what a class does for a new row: it reports the new object ID, grows the class's extent by
// the new shape, tells the class's topology about the new object once notifications were started
// (ICursorNotifyControl::StartClassNotifications), and feeds the new IDs to the class's spatial cache
// (IClassSearchImpl) when that cache is filled: in batches of 200 with buffering, after every insert
// without. Destruction hands the IDs still collected to the cache before it lets go.
//
// Made by Open only; holds the session, the class and both insert cursors. Not copyable; one
// thread.
#pragma once

#include <vector>

#include "editing/edit_cursor_base.h"
#include "interfaces/classes.h"

class EditInsertCursor final : public ComObjectOn<EditCursorBase, ICursorNotifyControl> {
 public:
  // An insert cursor over `baseClass` as edited in `session`, whose delta table is `deltaTable`.
  // `buffering`: the caller asked for buffering (exactly VARIANT_TRUE); the session's own history
  // flag decides the undo states of the inserted rows. An insert cursor that cannot be opened stays
  // null and the inserts fail.
  // S_OK with the cursor's IRowCursor in *cursor; E_POINTER; E_FAIL when the base construction fails
  // (*cursor null).
  static HRESULT Open(IDeltaEditSession* session, IRowTable* baseClass, IRowTable* deltaTable, bool buffering,
                      IRowCursor** cursor) noexcept;

  // E_FAIL: the cursor only inserts.
  HRESULT NextRow(IStoredRow** row) override;
  HRESULT UpdateRow(IStoredRow* row) override;
  HRESULT DeleteRow() override;
  // Inserts `buffer` through the session: S_OK with the new object ID in *newId (VT_I4; `newId` may
  // be null); the session's failure as it is. Then the extent, the topology's notice and the
  // spatial cache; their failures are answered as they are, the row staying inserted.
  HRESULT InsertRow(IRowValues* buffer, VARIANT* newId) override;
  // Without buffering S_FALSE. With it, hands the collected IDs to the spatial cache and tells the
  // topology to flush (once notifications were started). S_OK; the cache's failure.
  HRESULT Flush() override;

  // ICursorNotifyControl. InsertWithPresetId: E_NOTIMPL. StartClassNotifications: the first call
  // tells the class's topology that notices begin (E_FAIL when it refuses); later calls S_OK.
  HRESULT InsertWithPresetId(IRowValues* buffer) override;
  HRESULT StartClassNotifications() override;

  // The IDs collected for the spatial cache and not yet handed over (0 when the cache is not
  // tracked).
  size_t PendingCacheIds() const noexcept { return trackedIds_.size(); }

  EditInsertCursor() = default;
  ~EditInsertCursor() override;

 private:
  // The construction after InitBase: both insert cursors, the feature flag, the search aid and the
  // topology notifier of the class, ID tracking.
  void OpenInserters() noexcept;
  // Hands the collected IDs to the search aid as one VT_ARRAY|VT_I4 and forgets them. S_OK; its
  // failure (the IDs forgotten all the same).
  HRESULT HandOverIds() noexcept;

  // The largest batch of IDs held back with buffering.
  static constexpr size_t kBufferedIdBatch = 200;

  InterfacePtr<IRowCursor> baseInsert_;
  InterfacePtr<IRowCursor> deltaInsert_;
  bool buffering_ = false;
  InterfacePtr<IClassSearchImpl> searchAid_;
  bool trackingIds_ = false;
  size_t trackingCapacity_ = 1;
  std::vector<LONG> trackedIds_;
  InterfacePtr<ITopologyMemberForward> classNotifier_;
  bool notifying_ = false;
};
