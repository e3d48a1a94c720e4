// The GDB_ReplicaDatasets rows: one row per dataset a replica covers (ReplicaID, DatasetType,
// DatasetID the dataset's ID in the geodatabase holding the row, ParentOwner and ParentDB the owner
// and database parts of its name in the parent geodatabase). The dataset's own name is not stored:
// readers join DatasetID with the dataset's system table. The exported functions of
// GDBReplicationUtil write rows from a replica's datasets and delete a replica's rows; the record
// fillers resolve a dataset's type and ID on the parent side (from the opened dataset) and on the
// child side (from the output name in the child workspace). Stateless; no transaction is opened (a
// failure part-way leaves the rows inserted before it); no error information is recorded. The
// caller's thread.
//
// Dataset types and their IDs: 4 feature dataset (its dataset ID; on the child side looked up by
// name, -1 when not found), 5 feature class and 10 table (the object-class ID), 7 geometric network
// (the ID of its logical network; on the child side the network of that name in the child feature
// dataset that bears the parent feature dataset's name, E_FAIL when there is none), 8 topology
// (looked up by name, -1 when not found), 11 relationship class (its ID); any other type -1.
#pragma once

#include "com/base_array.h"
#include "com/interface_ptr.h"
#include "interfaces/names.h"
#include "interfaces/replication.h"
#include "interfaces/workspace.h"
#include "wendle/bstring.h"
#include "wendle/string_array.h"

// The in-memory form of one GDB_ReplicaDatasets row. Name is the table part of the dataset's name,
// not stored (replica generation hands it to ReplicaDataset objects).
struct ReplicaDatasetRecord {
  LONG datasetType = 0;
  LONG datasetId = -1;
  BString name;
  BString parentOwner;
  BString parentDb;
  LONG replicaId = -1;
};

namespace GDBReplicationUtil {

// The names of a name mapping split apart: entry i of `inputs` (a dataset's name object, one
// reference held) is copied as entry i of `outputs`. Releases its references when it goes.
struct InputOutputNames {
  InputOutputNames() = default;
  InputOutputNames(const InputOutputNames&) = delete;
  InputOutputNames& operator=(const InputOutputNames&) = delete;
  ~InputOutputNames() { ReleaseAll(inputs); }

  BaseArray<INameMoniker*> inputs;
  StringArray outputs;
};

// Appends the names of `mappings` (walked from its start) to `names`: each item's child mappings
// first, then the item's own source name, when it answers INameMoniker, with its target name. S_OK;
// E_POINTER for null mappings; E_OUTOFMEMORY. A child walk's failure is not answered.
LONG GetInputOutputNames(IEnumNameMapping* mappings, InputOutputNames& names);

// One row per input name of `mappings` (GetInputOutputNames' order) with the replica ID `replicaId`:
// the named dataset opened in `parentWorkspace` and filled by FillParentReplicaDatasetRecord. S_OK;
// E_POINTER; the first failure of opening, filling or inserting (the rows before it stay).
LONG WriteParentReplicaDatasetRecords(IWorkspace* parentWorkspace, IEnumNameMapping* mappings, LONG replicaId);

// The same into `childWorkspace`, each record filled by FillChildReplicaDatasetRecord with the input
// dataset (opened from its name) and the output name of the same index.
LONG WriteChildReplicaDatasetRecords(IWorkspace* childWorkspace, IEnumNameMapping* mappings, LONG replicaId,
                                     IWorkspace* parentWorkspace);

// One row per dataset of `datasets` (walked from its start until a fetch gives no dataset), from the
// datasets' getters. S_OK (also for none); E_POINTER for a null enumerator; E_NOINTERFACE;
// kFieldNotFound; the first failure of a getter or of the provider (the rows before it stay).
LONG WriteReplicaDatasetsRecords(IWorkspace* workspace, IEnumReplicaDataset* datasets);

// Deletes every row of replica `replicaId`. S_OK; E_UNEXPECTED for a negative ID, before the database
// is touched; E_NOINTERFACE; the statement's failure.
LONG DeleteReplicaDatasetsRecords(IWorkspace* workspace, LONG replicaId);

// DatasetType and DatasetID of the opened `dataset` on the parent side; a topology is looked up by
// the dataset's name in `workspace`. S_OK; E_FAIL for an object without IDataset or a dataset
// without the interface its type needs; the failure of reading the ID.
HRESULT ReadDatasetTypeAndID(IUnknown* dataset, IWorkspace* workspace, ReplicaDatasetRecord* record);

// The record of the opened `dataset` on the parent side: its name split by `workspace`'s name rules
// into ParentDB, ParentOwner and Name, then ReadDatasetTypeAndID. S_OK; E_FAIL for an object without
// IDataset; E_NOINTERFACE for a workspace without name rules; the failure of the split or of
// ReadDatasetTypeAndID.
HRESULT FillParentReplicaDatasetRecord(IUnknown* dataset, IWorkspace* workspace, ReplicaDatasetRecord* record);

// The record of the input `dataset` (in `parentWorkspace`) copied as `outputName` into
// `childWorkspace`: name parts split by the parent's rules, the input's type, the ID of the output
// dataset in the child. S_OK; E_FAIL for an input without IDataset or a child network that cannot be
// found; E_NOINTERFACE; every failure of opening or finding the output dataset.
HRESULT FillChildReplicaDatasetRecord(IUnknown* dataset, BSTR outputName, IWorkspace* parentWorkspace,
                                      IWorkspace* childWorkspace, ReplicaDatasetRecord* record);

}  // namespace GDBReplicationUtil
