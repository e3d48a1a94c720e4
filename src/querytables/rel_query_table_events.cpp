// RelQueryTable: the member object events re-fired for joined rows, and the schema events sent to
// the join's subscribers.
#include "querytables/rel_query_table.h"

// The three object handlers differ only in the sink method they pass on; RefireObjectEvent calls
// it through the member pointer.
HRESULT RelQueryTable::OnObjectCreated(IObjectRow* object) {
  return RefireObjectEvent(object, &IObjectEventsSink::OnObjectCreated);
}
HRESULT RelQueryTable::OnObjectDeleted(IObjectRow* object) {
  return RefireObjectEvent(object, &IObjectEventsSink::OnObjectDeleted);
}
HRESULT RelQueryTable::OnObjectChanged(IObjectRow* object) {
  return RefireObjectEvent(object, &IObjectEventsSink::OnObjectChanged);
}

// Subscribers of the join must see a joined row, not the member's own, so JoinRow builds one
// first. Its code is the result in every case.
HRESULT RelQueryTable::RefireObjectEvent(IObjectRow* object, ObjectEvent event) {
  InterfacePtr<IStoredRow> joined;
  const HRESULT hr = JoinRow(InterfacePtr<IStoredRow>::ConstructQuery(object).Get(), joined.Reset());
  auto row = InterfacePtr<IObjectRow>::ConstructQuery(joined);
  // Without a joined row that answers IObjectRow there is nothing to announce: no sink is called,
  // and the caller gets JoinRow's code, which may be a success.
  if (!row) return hr;
  FireConnectedSinks<IObjectEventsSink>(this, SinkFailures::kIgnored,
                                        [&](IObjectEventsSink* sink) { return (sink->*event)(row.Get()); });
  return hr;
}

// Unlike the object events, the schema events need no row and go straight to the sinks, returning
// what FireConnectedSinks answers.
HRESULT RelQueryTable::FireFieldAdded(BSTR name) {
  return FireConnectedSinks<IClassSchemaEvents>(this, SinkFailures::kIgnored,
                                                [&](IClassSchemaEvents* sink) { return sink->OnFieldAdded(name); });
}

HRESULT RelQueryTable::FireFieldDeleted(BSTR name) {
  return FireConnectedSinks<IClassSchemaEvents>(this, SinkFailures::kIgnored,
                                                [&](IClassSchemaEvents* sink) { return sink->OnFieldDeleted(name); });
}

HRESULT RelQueryTable::FireSchemaChanged() {
  return FireConnectedSinks<IClassSchemaEvents>(this, SinkFailures::kIgnored,
                                                [](IClassSchemaEvents* sink) { return sink->OnSchemaChanged(); });
}
