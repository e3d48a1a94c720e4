// PgWorkspace's metadata store: the datasets' documents in GDB_UserMetadata, as on every provider.
#include "common/workspace_metadata_store.h"
#include "postgres/pg_workspace.h"

// Passes metadata reads, writes and synchronize notices to WorkspaceMetadataStore and returns its
// answers unchanged. Reads and writes are given this workspace to work on, while a notice carries
// only its own arguments.
HRESULT PgWorkspace::GetMetadata(LONG datasetType, BSTR name, IPropertyCollection** document) {
  return WorkspaceMetadataStore::Get(this, datasetType, name, document);
}
HRESULT PgWorkspace::PutMetadata(LONG datasetType, BSTR name, IPropertyCollection* document) {
  return WorkspaceMetadataStore::Put(this, datasetType, name, document);
}
HRESULT PgWorkspace::NotifySynchronize(LONG datasetType, BSTR name, LONG action, LONG interval) {
  return WorkspaceMetadataStore::NotifySynchronize(datasetType, name, action, interval);
}
