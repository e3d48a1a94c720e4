// The creating functions of the walkers over the members of a selection, which the selection
// classes (FileSelection, Selection) hand out from Search, Update and IdEnumerator: a row cursor
// over the rows held in memory (IdListCursor), row cursors over a stored selection fetched by
// batches of IDs (StoredSelectionCursor) or by one sub-query on "SelectedObjects"
// (SelectionSubqueryCursor), and ID enumerators over the held rows (IdListEnumerator) or the stored
// IDs (StoredSelectionIdEnumerator). Each walker holds its selection and calls back into it through
// IObjectIdSelection and ISelectionSetControl. Each function answers S_OK with the walker's interface
// in the out-pointer, or E_FAIL with null when the walker cannot be made; E_POINTER for a null
// out-pointer. The walkers live in their creator's apartment.
#pragma once

#include "interfaces/idsets.h"
#include "interfaces/selections.h"
#include "interfaces/tables.h"

// A cursor over the first `rowCount` rows `selection` holds that satisfy `filter` (may be null).
// `update` non-zero makes it an update cursor; `classUpdate` asks for the class's own update cursor.
HRESULT CreateIdListCursor(IObjectIdSelection* selection, IRowFilter* filter, LONG rowCount, VARIANT_BOOL recycling,
                           VARIANT_BOOL update, VARIANT_BOOL classUpdate, IRowCursor** cursor);
// A cursor over the rows of a stored selection that satisfy `filter`, read by batches of IDs.
HRESULT CreateStoredSelectionCursor(IObjectIdSelection* selection, IRowFilter* filter, VARIANT_BOOL recycling,
                                    VARIANT_BOOL update, VARIANT_BOOL classUpdate, IRowCursor** cursor);
// The same in one search of the table with a sub-query on the selection's "SelectedObjects" rows
// (the table and the stored IDs share one workspace).
HRESULT CreateSelectionSubqueryCursor(IObjectIdSelection* selection, IRowFilter* filter, VARIANT_BOOL recycling,
                                      VARIANT_BOOL update, VARIANT_BOOL classUpdate, IRowCursor** cursor);
// The IDs of the first `rowCount` rows `selection` holds, in their order.
HRESULT CreateIdListEnumerator(IObjectIdSelection* selection, LONG rowCount, IObjectIdEnumerator** ids);
// The stored IDs of `selection`.
HRESULT CreateStoredSelectionIdEnumerator(IObjectIdSelection* selection, IObjectIdEnumerator** ids);
