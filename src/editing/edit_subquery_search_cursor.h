// EditSubquerySearchCursor: the search cursor of an edit session in the database variant (a
// workspace with system tables), made by OpenEditSearchCursor (edit_cursor_base.h). It lets the
// database merge: first the base rows whose object IDs the delta table does not hold (the filter's
// where clause joined with EditCursorBase::ExclusionClause; a recycling search of every row instead
// takes the delta's IDs from the session's EditedIdList and passes over those rows), then the delta
// rows not marked deleted and not handed out by the base phase already (a row its caller stored
// during the walk); when the where clause ends in ORDER BY, both at once, merged by EditRowOrder,
// read through the base class itself while the class's derived-class reference is a query
// definition over the delta table (the provider's StorageSearch then reads that table and hands out
// rows of the class). Rows of both phases are row objects of the base class made by its own search.
// The search modes are EditCursorBase's.
//
// The caller's filter is never changed: every rewrite is made on a copy. For the delta phase the
// copy's qualified sub-fields name the delta table, and its where clause loses the qualifiers of its
// column names (found by the where-clause parser's scanner, so a text literal is never touched);
// the class's own derived-class reference is put back once the delta search is open, even when it
// failed. Not copyable; one thread.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "editing/edit_cursor_base.h"
#include "editing/edit_row_order.h"
#include "editing/edited_id_list.h"
#include "wendle/string.h"

struct IQueryDefinition;
struct ISqlNameRules;
struct IWorkspace;

class EditSubquerySearchCursor final : public EditCursorBase {
 public:
  EditSubquerySearchCursor() = default;

  // Construction: the base's, then the base phase opened (modes other than 3 and 4) or the delta
  // phase (modes 3 and 4, with a delta table; without one nothing is opened). A full recycling
  // search takes the edited IDs from `deltaIds` (the session's, used while Init runs; null: read
  // for this cursor alone). S_OK; E_FAIL; E_ACCESSDENIED when the database refuses a search for want
  // of rights (FlattenedFailure).
  HRESULT Init(IDeltaEditSession* session, IRowTable* baseClass, IRowTable* deltaTable, IRowFilter* filter,
               VARIANT_BOOL recycling, LONG mode, EditedIdList* deltaIds) noexcept;

  // *row null first. S_OK with the next row; S_FALSE at the end (and after); E_POINTER; E_FAIL when
  // the delta phase cannot open (E_ACCESSDENIED for want of rights, FlattenedFailure); the inner
  // cursor's failure as it is.
  HRESULT NextRow(IStoredRow** row) override;
  // E_FAIL: the cursor only reads.
  HRESULT UpdateRow(IStoredRow* row) override;
  HRESULT DeleteRow() override;
  HRESULT InsertRow(IRowValues* buffer, VARIANT* newId) override;

  // The sub-field list `subFields` re-targeted to the delta table `deltaName`: each item split by
  // `rules` (the provider's name rules); a qualified one becomes the rules' qualified column of the
  // delta table, any other its column part; the items joined by "," ("T.NAME, VALUE" gives
  // "DELTA_T.NAME,VALUE"). S_OK; the rules' failure. Throws std::bad_alloc.
  static HRESULT DeltaSubFields(ISqlNameRules* rules, const String& subFields, const String& deltaName, String* out);

 private:
  // Reads the ORDER BY tail of the filter's where clause; a search of every row (mode 1) of a
  // session with a delta table then merges its phases, and its filter becomes a copy that fetches
  // the keys. S_OK; EditRowOrder::Read's failures; E_FAIL.
  HRESULT ReadOrder() noexcept;
  HRESULT OpenBasePhase(EditedIdList& deltaIds) noexcept;
  // Opens the search of the delta rows into `cursor`. S_OK; E_FAIL, or E_ACCESSDENIED
  // (FlattenedFailure).
  HRESULT OpenDeltaPhase(InterfacePtr<IRowCursor>& cursor) noexcept;
  // The next row of the delta search `cursor` that the base phase did not hand out.
  HRESULT NextDeltaRow(IRowCursor* cursor, IStoredRow** row) noexcept;
  // NextRow of a merging cursor: the first by the order of the two phases' next rows.
  HRESULT NextMergedRow(IStoredRow** row) noexcept;
  // The query definition over the delta table that the class reads while the delta phase opens:
  // the delta table, DeltaCondition(mode), and the sub-fields of `current` (the class's own query
  // definition, may be null) when it names fields, else every base field. S_OK; E_FAIL.
  HRESULT DeltaDefinition(IWorkspace* workspace, IUnknown* current, InterfacePtr<IQueryDefinition>& definition) const;
  // The filter of the delta search: a copy re-targeted to the delta table when the workspace answers
  // ISqlNameRules, else the filter itself. S_OK; E_FAIL.
  HRESULT DeltaSearchFilter(IWorkspace* workspace, InterfacePtr<IRowFilter>& filter) const;

  // The base-row IDs of every delta row, ascending, from `deltaIds` into editedIds_. S_OK; E_FAIL.
  HRESULT TakeEditedIds(EditedIdList& deltaIds) noexcept;
  // Whether the base row `row` is among editedIds_ (nextEdited_ moves to it).
  bool Edited(IStoredRow* row) noexcept;

  InterfacePtr<IRowCursor> inner_;  // the cursor of the phase in progress (merging: of the base rows)
  InterfacePtr<IRowCursor> deltaInner_;               // merging: the cursor of the delta rows
  EditRowOrder order_;                                // the where clause's ORDER BY keys
  EditPhaseMerge merge_;                              // merging: the rows waiting from each phase
  bool merging_ = false;  // both phases are open at once and merged by order_
  std::shared_ptr<const std::vector<LONG>> editedIds_;  // excludeInMemory_: the rows the base phase passes over
  size_t nextEdited_ = 0;           // the first of editedIds_ not below the last base row's ID
  bool excludeInMemory_ = false;    // the base phase passes over editedIds_ (else SQL leaves them out)
  bool basePhase_ = true;
  LONG mode_ = kEditSearchAll;
};
