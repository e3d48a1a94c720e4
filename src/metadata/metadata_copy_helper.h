// MetadataCopyHelper: renews the metadata document of a dataset that a client application copied or
// moved. A copy gets a new identity; the new location goes to the shared MetadataSynchronizer; a
// lineage process step ("dataqual/lineage/procstep") records what happened, where from and when;
// the document is stored where the copy keeps it. Three kinds of copies: datasets named by dataset
// names, files with a metadata file beside them (named "*.xml"), whole workspaces. Made by class ID
// (CLSID_MetadataCopyHelper); keeps nothing between calls. Location texts never carry a password.
// Failures raise no error information. One thread.
#pragma once

#include <string>

#include "com/object_base.h"
#include "interfaces/metadata.h"

class MetadataCopyHelper final : public ComObject<IMetadataCopy> {
 public:
  explicit MetadataCopyHelper(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  const OLECHAR* ErrorSource() const noexcept override { return u"\"vorn.MetadataCopyHelper\""; }

  // S_OK; S_FALSE (nothing changed) for a target dataset name without a metadata holder, a target
  // file not ending in ".xml", a workspace without a metadata store or no document; E_INVALIDARG
  // for names of no kind handled; E_FAIL when the document, a stream or the target file cannot be
  // made; E_NOINTERFACE for a document without IMetadataElementsEx; any other failure (elements
  // written before stay in the document, which is then not stored).
  HRESULT CopyMetadata(INameMoniker* source, INameMoniker* target, VARIANT_BOOL moved) override;
  // Renews the identity of `document`; with a target, sends its connection text as the location;
  // with a source, adds a "Dataset copied." step from its connection text. The caller stores the
  // document. E_NOINTERFACE without IMetadataElementsEx; the first failing write.
  HRESULT UpdateMetadata(IUnknown* document, IDatasetMoniker* source, IDatasetMoniker* target) override;
};

namespace metadata_copy {
// Deletes "Vorn/MetaID" and "Vorn/PublishedDocID" (none is no failure), then stamps the document as
// new (a new identifier and creation stamps).
HRESULT RenewIdentity(IMetadataElementsEx* document);
// Appends a lineage process step: "Dataset moved." or "Dataset copied.", where from, date and time,
// as marked synchroniser writes. The first failure.
HRESULT AddProcessStep(IMetadataElements* document, bool moved, const std::u16string& sourceText);
// The connection text of a dataset name: the UNC name of a file-held database's DATABASE, the server
// connection text, or empty (no text) for anything else or a failed read.
std::u16string LocationText(IDatasetMoniker* name);
}  // namespace metadata_copy
