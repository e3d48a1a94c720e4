// ReplicaDatasetEntry: one dataset of a replica description (replica_description.h) with its
// settings. The description owns its entries; the flags keep the 16-bit boolean values given.
#pragma once

#include "com/interface_ptr.h"
#include "interfaces/idsets.h"
#include "interfaces/names.h"
#include "interfaces/selections.h"
#include "wendle/string.h"

// Row-filter modes: 2 the row filter is persisted; 0 it is not (tables and relationship classes).
inline constexpr LONG kRowFilterPersisted = 2;
inline constexpr LONG kRowFilterNone = 0;

struct ReplicaDatasetEntry {
  InterfacePtr<INameMoniker> name;        // answers IDatasetMoniker
  VARIANT_BOOL excluded = VARIANT_FALSE;  // TRUE leaves the entry out of the stream
  VARIANT_BOOL datasetFlag = VARIANT_FALSE;
  LONG datasetId = -1;
  VARIANT_BOOL rowFlag = VARIANT_TRUE;
  VARIANT_BOOL useSelection = VARIANT_FALSE;
  VARIANT_BOOL useWhereClause = VARIANT_FALSE;
  bool selectionPresent = false;  // `selection` is current
  InterfacePtr<IObjectIdSelection> selection;
  InterfacePtr<IObjectIdSet> savedIds;  // read from a stream, made a selection on first use
  String whereClause;
  LONG rowFilterMode = kRowFilterPersisted;
};
