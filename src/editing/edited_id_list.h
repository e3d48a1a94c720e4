// EditedIdList: the base-row IDs an edit session's delta table holds, ascending, as a full search of
// the session reads them to pass over the base rows it edited (EditSubquerySearchCursor). The
// session keeps one for its delta table, so that searches without an edit between them read the IDs
// once: the list is read when first asked and read again once the delta table's workspace answers
// another change stamp (IWorkspaceChangeStamp), which moves with every row written and every commit
// or rollback, undo, abort and failed step alike. So the list never disagrees with the table. A
// workspace without the stamp has it read at each search. Not copyable; one thread.
#pragma once

#include <memory>
#include <vector>

#include "ole/types.h"
#include "wendle/bstring.h"

struct IRowTable;

class EditedIdList {
 public:
  EditedIdList() = default;
  EditedIdList(const EditedIdList&) = delete;
  EditedIdList& operator=(const EditedIdList&) = delete;

  // The IDs in `deltaTable`'s column named `oidName` (the base object ID each delta row copies),
  // ascending, into *ids: the list kept when the table's workspace answers the stamp it had at the
  // last read, else read anew and kept. The caller may hold the list past later reads. S_OK; E_FAIL
  // (nothing kept, *ids unchanged).
  HRESULT Ids(IRowTable* deltaTable, const BString& oidName, std::shared_ptr<const std::vector<LONG>>* ids) noexcept;
  // Lets go of the list (the session's delta table goes).
  void Forget() noexcept;
  // Reads the IDs of `deltaTable` (as Ids does) into a new list, keeping nothing. S_OK; E_FAIL; the
  // cursor's failure. Throws std::bad_alloc.
  static HRESULT Read(IRowTable* deltaTable, const BString& oidName, std::shared_ptr<const std::vector<LONG>>* ids);

 private:

  std::shared_ptr<const std::vector<LONG>> ids_;  // null: nothing kept
  IRowTable* table_ = nullptr;                    // the table ids_ was read from; only compared
  ULONGLONG stamp_ = 0;                           // its workspace's change stamp then
};
