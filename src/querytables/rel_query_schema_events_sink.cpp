/*
 * Relays one member table's schema events to the join that owns the sink. The constructor connects
 * through the events helper, and FinalRelease disconnects the same member. In between, a field
 * event has the owner rebuild its fields and then goes out under the qualified name, while a
 * schema change goes straight out.
 */
#include "querytables/rel_query_schema_events_sink.h"

#include "com/class_ids.h"
#include "querytables/rel_query_table.h"
#include "querytables/rel_query_table_helpers.h"
#include "system/memory.h"
#include "wendle/bstring.h"

RelQuerySchemaEventsSink::RelQuerySchemaEventsSink(IRowTable* member, RelQueryTable* owner, IUnknown* outer)
    : ComObjectOn(outer), owner_(owner), member_(member) {
  if (!member || !owner) throw 1;
  helper_.CreateInstance(CLSID_ObjectClassSchemaEventsHelper, nullptr, CLSCTX_SERVER_CONTEXTS);
  if (!helper_) throw 1;
  helper_->Connect(static_cast<IClassSchemaEvents*>(this), &IID_IClassSchemaEvents, member);
}

void RelQuerySchemaEventsSink::FinalRelease() noexcept {
  if (helper_ && member_) helper_->Disconnect(member_.Get());
}

HRESULT RelQuerySchemaEventsSink::OnFieldAdded(BSTR name) {
  // The rebuild comes before the event, so a subscriber that reads the join's fields in its
  // handler already finds the new list.
  owner_->BuildJoinFields();
  BString qualified;
  QualifyFieldName(member_.Get(), name, &qualified);
  return owner_->FireFieldAdded(qualified), S_OK;
}

HRESULT RelQuerySchemaEventsSink::OnFieldDeleted(BSTR name) {
  owner_->BuildJoinFields();
  BString qualified;
  QualifyFieldName(member_.Get(), name, &qualified);
  return owner_->FireFieldDeleted(qualified), S_OK;
}

HRESULT RelQuerySchemaEventsSink::OnSchemaChanged() { return owner_->FireSchemaChanged(), S_OK; }

void MakeSchemaSink(IRowTable* member, RelQueryTable* owner, IUnknown** sink) noexcept {
  if (!sink) return;
  *sink = nullptr;
  if (!member) return;
  try {
    auto* made = new RelQuerySchemaEventsSink(member, owner, nullptr);
    *sink = made->InnerUnknown();
  } catch (...) {
    _fpreset();
  }
}
