// RepairConnectivityProgress: the creatable sink of a connectivity repair run (CLSID
// RepairConnectivityProgress). The repair tool talks to it through IRepairProgressSink; it forwards
// status, steps and cancel questions as IRepairProgressEvents to the clients connected to its one
// connection point, keeps each message as a record in a private scratch file until GetMessages hands
// them all out once, and keeps per object class the object IDs reported, in report order, for as
// long as it lives. The geometric network's repair entry point makes one when its caller wants the
// features in error and gave no sink. Lives in its creator's apartment; no locks.
//
// Message file records: a 4-byte little-endian byte length L, then the text's L bytes of UTF-16
// (no terminator). The file is read back by these lengths, each checked against the bytes the file
// holds.
#pragma once

#include "com/base_array.h"
#include "com/connection_point.h"
#include "interfaces/network.h"
#include "system/delete_on_close_file.h"

// The object IDs one class reported; `objectIds` is owned by the progress object (BaseArray moves
// records as bytes, so the pair holds a plain pointer). Its growth rule counts it as two 4-byte fields.
struct RepairFeatureList {
  LONG classId;
  BaseArray<LONG>* objectIds;
};
template <>
inline constexpr int32_t kBaseArrayRuleSize<RepairFeatureList> = 8;

// Reads `count` message records from the start of `file` into `texts` (new BSTRs the caller owns).
// S_OK; E_FAIL at the first record that cannot be read whole (a length beyond the file's end
// included), with every text read so far freed and `texts` nulled; E_OUTOFMEMORY likewise.
HRESULT ReadRepairMessageRecords(const DeleteOnCloseFile& file, LONG count, BSTR* texts);

class RepairConnectivityProgress final
    : public ComObjectOn<ConnectionPointContainerImpl, RepairMessages, IRepairProgressSink> {
 public:
  // Stand-alone for a null `outer`. Throws std::bad_alloc when its connection point cannot be made
  // (NewComObject answers null then).
  explicit RepairConnectivityProgress(IUnknown* outer);
  ~RepairConnectivityProgress() override;

  // IRepairProgressSink. The event operations call each connected client in advise order and
  // answer S_OK: a client's answer is ignored, and an exception it throws is caught (the
  // floating-point state reset) before the next client is called.
  HRESULT SetStatus(BSTR text) override;
  // Appends one record, making the message file first when none is open. S_OK (also for an empty
  // text, which makes the file but adds no record); E_FAIL when the file cannot be made or the
  // record cannot be written (then the file holds no part of it).
  HRESULT AddMessage(BSTR text) override;
  // E_INVALIDARG for a negative ID; E_OUTOFMEMORY (the ID not recorded).
  HRESULT AddFeature(LONG classId, LONG objectId) override;
  HRESULT SetStepCount(LONG count) override;
  HRESULT SetStepSize(LONG size) override;
  HRESULT Step() override;
  // Hands the caller's pointer to every client; writes nothing itself.
  HRESULT QueryCancel(VARIANT_BOOL* cancel) override;
  // Clears *objectIds, then the class's IDs as VT_ARRAY | VT_I4 from lower bound 0 (VT_EMPTY when it
  // reported none); the list stays. E_POINTER; E_INVALIDARG for a negative ID (*objectIds untouched);
  // E_FAIL when the array cannot be made.
  HRESULT GetFeatures(LONG classId, VARIANT* objectIds) override;

  // RepairMessages. The first kMaxListedMessages messages as VT_ARRAY | VT_BSTR, and, when
  // kMaxListedMessages + 1 or more came, resource string 392 as one more element; then the file is
  // closed and the count is 0. S_OK with VT_EMPTY when no message is kept. E_POINTER; E_FAIL when
  // the array cannot be made or a record cannot be read whole (a length beyond the file's end
  // included): nothing is handed out and the messages stay kept.
  HRESULT GetMessages(VARIANT* messages) override;

  static constexpr LONG kMaxListedMessages = 99999;

 private:
  BaseArray<LONG>* FindFeatureList(LONG classId) const noexcept;

  DeleteOnCloseFile messageFile_;
  LONG messageCount_ = 0;  // records in the file
  BaseArray<RepairFeatureList> featureLists_;  // in the order of each class's first report
};

// The object map's creation function.
ComObjectBase* CreateRepairConnectivityProgress(IUnknown* outer);
