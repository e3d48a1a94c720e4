/*
 * Follows a table down through its join sources, asks the innermost one as a dataset for its
 * workspace, and asks that workspace for a numbered property. Each of these steps can fail, and
 * every failure ends in the same empty optional, so callers cannot tell them apart. Only the last
 * function replaces the empty answer with a number.
 */
#include "schema/workspace_fetch_property.h"

#include "com/interface_ptr.h"
#include "interfaces/provider.h"
#include "interfaces/querytables.h"
#include "interfaces/workspace.h"
#include "wendle/variant.h"

InterfacePtr<IUnknown> InnermostJoinSource(IUnknown* table) noexcept {
  InterfacePtr<IUnknown> current(table);
  // The loop ends at the first table that does not answer the join interface; after 64 steps the
  // table reached by then is answered.
  InterfacePtr<IRelQueryTableSource> join;
  // A join cannot nest deeper than this without a cycle; a cycle is cut rather than followed for ever.
  for (int depth = 0; depth < 64 && SUCCEEDED(join.QueryFrom(current)); ++depth) {
    InterfacePtr<IUnknown> source;
    if (FAILED(join->GetSourceTable(source.Reset())) || !source) return nullptr;
    current = std::move(source);
  }
  return current;
}

std::optional<LONG> SupportedWorkspaceProperty(IWorkspace* workspace, LONG group, LONG code) noexcept {
  auto properties = InterfacePtr<IWorkspaceProperties>::ConstructQuery(workspace);
  InterfacePtr<IWorkspaceProperty> property;
  if (!properties || FAILED(properties->Property(group, code, property.Reset())) || !property) return std::nullopt;
  VARIANT_BOOL supported = VARIANT_FALSE;
  if (FAILED(property->IsSupported(&supported)) || !supported) return std::nullopt;
  Variant value;
  if (FAILED(property->Value(&value))) return std::nullopt;
  // A value of another type is converted in place, so a text "400" gives 400.
  if (value.vt != VT_I4 && FAILED(VariantChangeType(&value, &value, 0, VT_I4))) return std::nullopt;
  return value.lVal;
}

std::optional<LONG> WorkspaceFetchProperty(IRowTable* table) noexcept {
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(InnermostJoinSource(table));
  InterfacePtr<IWorkspace> workspace;
  if (!dataset || FAILED(dataset->Workspace(workspace.Reset())) || !workspace) return std::nullopt;
  return SupportedWorkspaceProperty(workspace.Get(), 1, 8);
}

// The fallback is the largest LONG, so a table without the property never falls below a caller's
// limit such as 400.
LONG FetchByIdArrayLimit(IRowTable* table) noexcept { return WorkspaceFetchProperty(table).value_or(0x7FFFFFFF); }
