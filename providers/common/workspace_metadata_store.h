// WorkspaceMetadataStore: the metadata documents of one workspace's datasets
// (IWorkspaceMetadataStore, which the providers' workspaces answer through it): one document per
// dataset type and qualified name, kept in the geodatabase's GDB_UserMetadata through the
// dictionary's user-metadata functions (dictionary/user_metadata_records.h), so that the
// dictionary's renames, copies and deletions of a dataset's document and this store see the same
// rows. Stateless; the workspace's thread.
#pragma once

#include "interfaces/properties.h"
#include "interfaces/workspace.h"

class WorkspaceMetadataStore {
 public:
  // The document of `name` and `datasetType` in `workspace`: the stored one loaded, or a new empty
  // one (ReadUserMetadata's answers; *document null first).
  static HRESULT Get(IWorkspace* workspace, LONG datasetType, BSTR name, IPropertyCollection** document) noexcept;
  // Replaces the stored document of `name` and `datasetType` with `document` (WriteUserMetadata's
  // answers). E_POINTER for a null document.
  static HRESULT Put(IWorkspace* workspace, LONG datasetType, BSTR name, IPropertyCollection* document) noexcept;
  // A synchronisation of the document needs nothing further here: S_OK.
  static HRESULT NotifySynchronize(LONG /*datasetType*/, BSTR /*name*/, LONG /*action*/, LONG /*interval*/) noexcept {
    return S_OK;
  }
};
