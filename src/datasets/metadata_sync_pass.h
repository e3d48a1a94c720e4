// MetadataSyncPass: the opening of one synchronisation pass of a dataset's metadata document, shared
// by the datasets that synchronise theirs (object classes, feature datasets): the document, its
// element interface, a new FGDCSynchronizationHelper that says whether to go on, the
// MetadataSynchronizer and the environment items written. The caller then writes its own items and
// puts the document back. Holds one reference on each object; the caller's thread.
#pragma once

#include "com/interface_ptr.h"
#include "interfaces/classes.h"
#include "interfaces/metadata.h"
#include "interfaces/properties.h"

struct MetadataSyncPass {
  InterfacePtr<IPropertyCollection> document;
  InterfacePtr<IXmlDocumentProperties> elements;
  InterfacePtr<ISyncItemWriter> writer;
  InterfacePtr<IMetadataSyncAgent> synchronizer;
};

// Opens a pass over `holder`'s document with `action` and `interval`. S_OK: `pass` is filled and
// the environment items are written. S_FALSE: the helper says not now. GetMetadata's failure;
// E_NOINTERFACE for a document without IXmlDocumentProperties; E_FAIL when the helper cannot be
// made; the helper's refusal; the synchroniser's creation failure (E_FAIL when it gives none); the
// environment step's failure.
HRESULT BeginMetadataSyncPass(IMetadataHolder* holder, LONG action, LONG interval, MetadataSyncPass& pass) noexcept;
