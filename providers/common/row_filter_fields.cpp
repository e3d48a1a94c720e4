/*
 * Turns what a row filter asks for into values a table reader can use: the columns to fetch, the
 * object IDs to keep and the spatial reference for shapes. Columns are identified by their
 * position in the table's field list, and the fetch flags run parallel to that list. The functions
 * share no state.
 */
#include "common/row_filter_fields.h"

#include <algorithm>

#include "com/error_codes.h"
#include "com/interface_ptr.h"
#include "common/report_failure.h"
#include "common/trimmed.h"
#include "interfaces/idsets.h"
#include "system/text.h"
#include "wendle/bstring.h"

namespace {

// The members of an ID set, ascending and without repeats.
HRESULT IdsOf(IObjectIdSet* set, std::vector<LONG>* ids) {
  HRESULT hr = set->Reset();
  LONG id = 0;
  while (SUCCEEDED(hr) && (hr = set->Next(&id)) == S_OK) ids->push_back(id);
  if (FAILED(hr)) return hr;
  // Sorted first because unique drops only neighbouring repeats: 5, 3, 5 becomes 3, 5.
  std::sort(ids->begin(), ids->end());
  ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
  return S_OK;
}

}  // namespace

LONG FieldNamed(const TableDefinition& table, std::u16string name) {
  if (name.size() >= 2 && name.front() == u'"' && name.back() == u'"') name = name.substr(1, name.size() - 2);
  // The first pass tries the whole name, the second only the part after the last dot, so "T.NAME"
  // also finds the field NAME.
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (size_t i = 0; i < table.fields.size(); ++i)
      if (CompareNoCase(table.fields[i].name, name) == 0) return LONG(i);
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos) break;
    name = name.substr(dot + 1);
  }
  return -1;
}

HRESULT FieldsNamed(const TableDefinition& table, std::u16string_view subFields, std::vector<bool>* fetched,
                    const IID& failingInterface) {
  const size_t count = table.fields.size();
  const std::u16string text = Trimmed(subFields);
  fetched->assign(count, text.empty() || text == u"*");
  // For "A,B" start runs 0, 2, 4 and the loop ends. A trailing comma gives one more, empty name,
  // which is skipped.
  for (size_t start = 0; !text.empty() && start <= text.size();) {
    const size_t comma = std::min(text.find(u',', start), text.size());
    const std::u16string name = Trimmed(std::u16string_view(text).substr(start, comma - start));
    start = comma + 1;
    if (name == u"*") {
      fetched->assign(count, true);
    } else if (!name.empty()) {
      const LONG position = FieldNamed(table, name);
      if (position < 0) return ReportFailure(kColumnNotFound, failingInterface, name);
      (*fetched)[size_t(position)] = true;
    }
  }
  // The object ID is fetched even when the list does not name it.
  if (table.oidField >= 0) (*fetched)[size_t(table.oidField)] = true;
  return S_OK;
}

HRESULT FilterIds(IRowFilter* filter, bool* restricted, std::vector<LONG>* ids, const IID& failingInterface) {
  *restricted = false;
  auto idFilter = InterfacePtr<IQueryFilterIdSet>::ConstructQuery(filter);
  InterfacePtr<IObjectIdSet> set;
  // Without an ID set the filter does not restrict. An empty set does, with no IDs, so callers
  // must test *restricted and not whether `ids` is empty.
  if (!idFilter || FAILED(idFilter->IdSet(set.Reset())) || !set) return S_OK;
  *restricted = true;
  const HRESULT hr = IdsOf(set.Get(), ids);
  return FAILED(hr) ? ReportFailure(hr, failingInterface, u"the filter's ID set cannot be read") : S_OK;
}

InterfacePtr<ISpatialReference> FilterShapeOutput(IRowFilter* filter, const TableDefinition& table) {
  InterfacePtr<ISpatialReference> output;
  if (!filter || table.shapeField < 0) return output;
  const BString name(table.fields[size_t(table.shapeField)].name.c_str());
  // A failed call counts as no output reference, and null is returned.
  if (FAILED(filter->OutputSpatialReference(name, output.Reset()))) output.Release();
  return output;
}
