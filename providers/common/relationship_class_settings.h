// RelationshipClassSettings: the settings of a new relationship class, as
// IWorkspaceTableAccess::CreateRelationshipClass takes them in a property set named like the
// GDB_RelClasses columns: ForwardLabel, BackwardLabel, Cardinality, Notification, IsComposite,
// IsAttributed, OriginPrimaryKey, DestPrimaryKey, OriginForeignKey, DestForeignKey. A property that
// is missing takes its default (no label, one to many, no notification, neither composite nor
// attributed, no key). Plain data.
#pragma once

#include "interfaces/properties.h"
#include "interfaces/relationships.h"
#include "wendle/bstring.h"

struct RelationshipClassSettings {
  BString forwardLabel;
  BString backwardLabel;
  LONG cardinality = kCardinalityOneToMany;
  LONG notification = kNotificationNone;
  VARIANT_BOOL isComposite = VARIANT_FALSE;
  VARIANT_BOOL isAttributed = VARIANT_FALSE;
  BString originPrimaryKey;
  BString destPrimaryKey;
  BString originForeignKey;
  BString destForeignKey;

  // Reads `settings` (null: every default). S_OK; E_INVALIDARG for a value of another kind
  // (numbers and flags convert from any number, keys and labels must be text); E_OUTOFMEMORY.
  HRESULT Read(IPropertyCollection* settings);
};
