// RelQueryCursor::NextRow and its three roads: source only, key index, relationship class in batches.
#include "com/class_ids.h"
#include "ole/object_creation.h"
#include "querytables/rel_query_cursor.h"
#include "wendle/bstring.h"
#include "wendle/object_set.h"

namespace {

// Whether `row` passes the where clause of `where`: its referenced values are read from the row into
// the value cells, then evaluated. True without an evaluator; false for no row or an unreadable value.
bool RowMatches(const JoinWhereClause& where, IRowValues* row) {
  WhereClauseEvaluator* evaluator = where.Evaluator();
  if (!evaluator) return true;
  if (!row) return false;
  const std::vector<LONG>& fields = where.ReferencedFields();
  const BaseArray<Variant*>& cells = where.ValueCells();
  // The two lists run in parallel: the value of fields[i] goes into cell i, where the evaluator
  // reads it. The cells are reused, so each row must fill them anew before Matches.
  for (size_t i = 0; i < fields.size(); ++i) {
    Variant value;
    if (FAILED(row->GetValue(fields[i], &value))) return false;
    *cells[LONG(i)] = std::move(value);
  }
  return evaluator->Matches(cells);
}

// A new object of class `clsid` (made in any server context), started, as `I`.
template <class I>
HRESULT CreateStarted(REFCLSID clsid, InterfacePtr<I>* out) {
  InterfacePtr<IUnknown> made;
  HRESULT hr = made.CreateInstance(clsid, nullptr, CLSCTX_SERVER_CONTEXTS);
  if (SUCCEEDED(hr)) hr = OleRun(made.Get());
  if (SUCCEEDED(hr)) hr = out->QueryFrom(made);
  return hr;
}

}  // namespace

HRESULT RelQueryCursor::NextRow(IStoredRow** row) {
  if (!row) return E_POINTER;
  *row = nullptr;
  try {
    const WhereScope scope = Scope();
    // The destination can stay unread only if it cannot change the result: no destination field is
    // needed, unmatched sources are kept anyway and the where clause does not span both sides.
    // This road gives one row per source, where the relationship class road repeats a source with
    // several related rows.
    if (!destinationNeeded_ && keepUnmatched_ && scope != kScopeBoth) return NextSourceOnlyRow(row);
    if (keyIndex_) return NextKeyIndexRow(row);
    return NextRelatedRow(row);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT RelQueryCursor::OpenSourceCursor(bool recycling) {
  // The source is opened once, whatever the outcome: later calls get the remembered result, so a
  // failed open is not retried and only the first call's recycling flag counts.
  if (sourceOpened_) return lastSourceResult_;
  sourceOpened_ = true;
  if (!source_) return lastSourceResult_ = E_POINTER;
  const VARIANT_BOOL flag = recycling ? VARIANT_TRUE : VARIANT_FALSE;
  // VT_NULL stands for no ID list, so the filter selects the rows; otherwise the list does.
  lastSourceResult_ = idList_.vt == VT_NULL ? source_->Search(sourceFilter_.Get(), flag, sourceCursor_.Reset())
                                            : source_->GetRows(idList_, flag, sourceCursor_.Reset());
  return lastSourceResult_;
}

HRESULT RelQueryCursor::NewJoinedRow(InterfacePtr<IRelQueryRowSetup>* row) {
  return CreateStarted(CLSID_RelQueryRow, row);
}

HRESULT RelQueryCursor::JoinRows(IStoredRow* source, IStoredRow* related, bool relatedLookedUp,
                                 InterfacePtr<IStoredRow>* row) {
  // With a recycled row, Init only swaps the two rows underneath it, so the row handed out before
  // changes with it. Without one, each join gets a new row.
  InterfacePtr<IRelQueryRowSetup> setup = recycledRow_;
  HRESULT hr = setup ? S_OK : NewJoinedRow(&setup);
  if (SUCCEEDED(hr))
    hr = setup->Init(source, related, relatedLookedUp ? VARIANT_TRUE : VARIANT_FALSE, outputFields_.Get(),
                     destinationFields_.Get(), hasOid_, fieldMap_.data(), LONG(fieldMap_.size()), joined_.Get());
  if (SUCCEEDED(hr)) hr = row->QueryFrom(setup);
  return hr;
}

bool RelQueryCursor::RowPassesFilter(IStoredRow* row) {
  if (!where_ || !where_->Evaluator()) return true;
  if (!RowMatches(*where_, row)) return false;
  if (!spatial_) return true;
  auto feature = InterfacePtr<IFeatureRow>::ConstructQuery(row);
  // A joined row that does not answer IFeatureRow has no shape to test and passes on its where
  // clause alone.
  return !feature || spatial_->TestFeature(feature.Get());
}

// ---- source only ----

HRESULT RelQueryCursor::NextSourceOnlyRow(IStoredRow** row) {
  // A failed open ends the rows with S_FALSE; its code stays in lastSourceResult_.
  if (FAILED(OpenSourceCursor(recycling_)) || !sourceCursor_) return S_FALSE;
  InterfacePtr<IStoredRow> source, joined;
  if (sourceCursor_->NextRow(source.Reset()) != S_OK || !source) return S_FALSE;
  const HRESULT hr = JoinRows(source.Get(), nullptr, false, &joined);
  if (FAILED(hr)) return hr;
  *row = joined.Detach();
  return S_OK;
}

// ---- key index ----

HRESULT RelQueryCursor::NextKeyIndexRow(IStoredRow** row) {
  if (FAILED(OpenSourceCursor(recycling_)) || !sourceCursor_) return S_FALSE;
  for (;;) {
    InterfacePtr<IStoredRow> source, related, joined;
    if (sourceCursor_->NextRow(source.Reset()) != S_OK || !source) return S_FALSE;
    LONG oid = -1;
    source->OID(&oid);
    // A row lookup goes from source ID to related row in one step. Otherwise the ID is looked up
    // first and then read, with -1 meaning that the source has no related row.
    if (rowLookup_) {
      rowLookup_->RelatedRow(oid, related.Reset());
    } else {
      LONG relatedOid = -1;
      if (SUCCEEDED(idLookup_->RelatedObjectID(oid, &relatedOid)) && relatedOid != -1)
        rowReader_->ReadRow(relatedOid, related.Reset());
    }
    // Without a related row the source is dropped, unless unmatched sources are kept; then it is
    // joined to null and its destination fields read VT_NULL.
    if (!related && !keepUnmatched_) continue;
    const HRESULT hr = JoinRows(source.Get(), related.Get(), true, &joined);
    if (FAILED(hr)) return hr;
    // The lookups above take no filter, so a clause of any scope but kScopeSource has to be tested
    // on the joined row.
    if (Scope() == kScopeSource || RowPassesFilter(joined.Get())) {
      *row = joined.Detach();
      return S_OK;
    }
  }
}

// ---- relationship class ----

HRESULT RelQueryCursor::NextRelatedRow(IStoredRow** row) {
  for (;;) {
    InterfacePtr<IObjectRow> pairSource, related;
    InterfacePtr<IStoredRow> source;
    HRESULT result = pairs_ ? NextPair(&pairSource, &related) : S_FALSE;
    if (result != S_OK && result != S_FALSE) return result;
    if (result == S_FALSE) {
      result = NextUnpairedSource(&pairSource, &related, &source);
      if (result != S_OK) return result;
    }
    if (!source) source.QueryFrom(pairSource);
    // Removing each source as it is handled leaves the unmatched ones in the batch. With batch A,
    // B, C and pairs (A,x), (A,y), (C,z), only B remains and comes out last without a related row;
    // the second removal of A finds nothing. It also keeps FirstOfBatch from giving B again. It
    // precedes the filter test, so a source whose joined row is rejected does not return as
    // unmatched.
    if (keepUnmatched_) RemoveFromBatch(source.Get());
    InterfacePtr<IStoredRow> joined;
    const HRESULT hr = JoinRows(source.Get(), related.Get(), true, &joined);
    if (FAILED(hr)) return hr;
    // Only kScopeBoth needs a test here, as relatedFilter_ already took part in finding the pairs.
    if (Scope() != kScopeBoth || RowPassesFilter(joined.Get())) {
      *row = joined.Detach();
      return S_OK;
    }
  }
}

HRESULT RelQueryCursor::NextUnpairedSource(InterfacePtr<IObjectRow>* pairSource, InterfacePtr<IObjectRow>* related,
                                           InterfacePtr<IStoredRow>* source) {
  // The pairs of the current batch are used up, so what is left in it is unmatched and must go out
  // before the next batch replaces it.
  if (keepUnmatched_ && FirstOfBatch(source)) return S_OK;
  for (;;) {
    batch_ = nullptr;
    pairs_ = nullptr;
    if (FetchSourceBatch() != S_OK) return S_FALSE;
    HRESULT result = S_FALSE;
    // A pair cursor that cannot be opened counts as a batch without pairs: its sources come out
    // unmatched or are dropped. A failure while reading pairs is returned instead.
    if (SUCCEEDED(OpenPairCursor())) result = NextPair(pairSource, related);
    if (result != S_OK && result != S_FALSE) return result;
    if (result == S_OK) return S_OK;
    if (keepUnmatched_) {
      if (FirstOfBatch(source)) return S_OK;
    } else {
      batch_->RemoveAll();
    }
  }
}

// Element 0 stays in the batch; NextRelatedRow removes it once it has been taken. False means that
// the batch is missing, empty or unreadable.
bool RelQueryCursor::FirstOfBatch(InterfacePtr<IStoredRow>* source) {
  LONG count = 0;
  InterfacePtr<IUnknown> first;
  if (!batch_ || FAILED(batch_->Count(&count)) || count == 0 || FAILED(batch_->Element(0, first.Reset()))) return false;
  return SUCCEEDED(source->QueryFrom(first)) && *source;
}

HRESULT RelQueryCursor::FetchSourceBatch() {
  // The batch holds many source rows at once, so the cursor must not recycle: it could refill one
  // row object for all of them.
  HRESULT hr = OpenSourceCursor(false);
  if (FAILED(hr)) return hr;
  if (!sourceCursor_) return S_FALSE;
  InterfacePtr<IObjectArray> batch;
  if (FAILED(hr = CreateStarted(CLSID_ObjectArrayHelper, &batch))) return hr;
  // A batch holds up to the limit + 1 rows; with the limit 500 the first two hold 151.
  const LONG limit = batchLimit_ == 500 && batchesFetched_ < 2 ? 150 : batchLimit_;
  LONG count = 0;
  for (;;) {
    InterfacePtr<IStoredRow> source;
    if (sourceCursor_->NextRow(source.Reset()) != S_OK || !source) break;
    if (FAILED(hr = batch->Add(source.Get()))) return hr;
    if (count++ >= limit) break;
  }
  // A short last batch still goes out; the following fetch then finds no row and reports the end.
  if (count == 0) return S_FALSE;
  ++batchesFetched_;
  batch_ = batch;
  return S_OK;
}

HRESULT RelQueryCursor::OpenPairCursor() {
  pairs_ = nullptr;
  pairsFromSet_ = false;
  if (!relationshipClass_) return E_POINTER;
  // Every related row of a source is paired with it (keep-all), so a source with two comes twice.
  HRESULT hr = relationshipClass_->OpenRelatedObjectsForArray(batch_.Get(), relatedFilter_.Get(), VARIANT_TRUE,
                                                               pairs_.Reset());
  // E_NOTIMPL alone leads to the set road below; success and other failures are final.
  if (hr != E_NOTIMPL) return hr;
  // A class that relates through rows of its own takes the batch as a set, without a filter: the
  // related rows are tested against the related search's where clause here.
  if (FAILED(hr = PrepareRelatedTest())) return hr;
  InterfacePtr<IObjectSet> set;
  LONG count = 0;
  if (FAILED(hr = CreateStarted(CLSID_ObjectSet, &set)) || FAILED(hr = batch_->Count(&count))) return hr;
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IUnknown> element;
    if (FAILED(hr = batch_->Element(i, element.Reset())) || FAILED(hr = set->Add(element.Get()))) return hr;
  }
  if (FAILED(hr = relationshipClass_->OpenRelatedObjectsOfSet(set.Get(), pairs_.Reset()))) return hr;
  // Set only once the set cursor is open, since this flag makes NextPair test the related rows
  // itself.
  pairsFromSet_ = true;
  return S_OK;
}

HRESULT RelQueryCursor::PrepareRelatedTest() {
  if (relatedWhere_ || !relatedFilter_) return S_OK;
  // The destination stands in for all three tables, so the clause is analyzed against its fields
  // alone. The test is kept for later batches, but only after a successful analysis; a failed one
  // is tried again with the next batch.
  auto test = std::make_unique<JoinWhereClause>(destination_.Get(), destination_.Get(), destination_.Get(),
                                                destinationFields_.Get(), false, false);
  const HRESULT hr = test->AnalyzeWhereClause(relatedFilter_.Get());
  if (FAILED(hr)) return hr;
  relatedWhere_ = std::move(test);
  return S_OK;
}

HRESULT RelQueryCursor::NextPair(InterfacePtr<IObjectRow>* source, InterfacePtr<IObjectRow>* related) {
  for (;;) {
    const HRESULT hr = pairs_->Next(source->Reset(), related->Reset());
    // A rejected pair is skipped before its source leaves the batch. A source whose pairs all fail
    // therefore still counts as unmatched, just as if the filter had been part of the search.
    if (hr != S_OK || !pairsFromSet_ || !relatedWhere_ || RowMatches(*relatedWhere_, related->Get())) return hr;
  }
}

void RelQueryCursor::RemoveFromBatch(IUnknown* source) {
  LONG count = 0;
  if (!batch_ || FAILED(batch_->Count(&count))) return;
  // The pair's source and the batch element may be different interface pointers to one object, so
  // COM identity is compared rather than the pointers.
  const InterfacePtr<IUnknown> wanted(source);
  for (LONG i = 0; i < count; ++i) {
    InterfacePtr<IUnknown> element;
    if (SUCCEEDED(batch_->Element(i, element.Reset())) && wanted.EqualIdentity(element)) {
      batch_->Remove(i);
      return;
    }
  }
}
