// RelQuerySchemaEventsSink: the listener a relationship query table keeps on each of its two
// members for their schema events. A field added to or deleted from the member rebuilds the join's
// field list and reaches the join's subscribers with the name qualified by the member's name; a
// schema change is passed on as it is. Made only by the join (MakeSchemaSink), which holds its only
// reference; the sink holds its member and an ObjectClassSchemaEventsHelper connecting it there, and
// knows the join without a reference (the join owns it). It disconnects from the member as it goes.
// Not creatable; the join's thread.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/events.h"
#include "interfaces/tables.h"

class RelQueryTable;

class RelQuerySchemaEventsSink final : public ComObject<IClassSchemaEvents> {
 public:
  // Over `member`, reporting to `owner`; throws the value 1 when either is null or the events
  // helper cannot be had (MakeSchemaSink catches it).
  RelQuerySchemaEventsSink(IRowTable* member, RelQueryTable* owner, IUnknown* outer);
  RelQuerySchemaEventsSink(const RelQuerySchemaEventsSink&) = delete;
  RelQuerySchemaEventsSink& operator=(const RelQuerySchemaEventsSink&) = delete;

  // IClassSchemaEvents: the owner rebuilds its fields and sends the event with the qualified field
  // name; OnSchemaChanged is passed on without a rebuild. S_OK each.
  HRESULT OnFieldAdded(BSTR name) override;
  HRESULT OnFieldDeleted(BSTR name) override;
  HRESULT OnSchemaChanged() override;

 protected:
  void FinalRelease() noexcept override;

 private:
  RelQueryTable* owner_;  // not held: the owner holds this sink
  InterfacePtr<IRowTable> member_;
  InterfacePtr<IEventsHelper> helper_;
};

// *sink = the IUnknown of a new RelQuerySchemaEventsSink on `member` for `owner` (its only
// reference); null when `member` is null or the sink cannot be made (the floating-point state is
// reset after a failure). Nothing for a null `sink`.
void MakeSchemaSink(IRowTable* member, RelQueryTable* owner, IUnknown** sink) noexcept;
