/*
 * Passes metadata reads and writes on to the dictionary's functions, which take the name before
 * the dataset type.
 */
#include "common/workspace_metadata_store.h"

#include "dictionary/user_metadata_records.h"

HRESULT WorkspaceMetadataStore::Get(IWorkspace* workspace, LONG datasetType, BSTR name,
                                    IPropertyCollection** document) noexcept {
  return ReadUserMetadata(workspace, name, datasetType, document);
}

HRESULT WorkspaceMetadataStore::Put(IWorkspace* workspace, LONG datasetType, BSTR name,
                                    IPropertyCollection* document) noexcept {
  // Refused before the write, so the stored document stays as it was.
  if (!document) return E_POINTER;
  return WriteUserMetadata(workspace, name, datasetType, document);
}
