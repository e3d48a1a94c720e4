// The metadata document of a dataset: XmlPropertySet (class ID in com/class_ids.h) holds one XML
// document and answers IPersistStreamInit (its saved form is the document's own bytes),
// IPropertyCollection (values by element path), IMetadataElements and IMetadataElementsEx (the
// element-path operations every synchroniser writes through) and IDuplicable. The dictionary keeps a
// dataset's document in GDB_UserMetadata (dictionary/user_metadata_records.h); class metadata
// synchronises a document only when it answers IMetadataElements. Paths are relative to the root
// element unless they begin with "/". Texts handed out are new BSTRs the caller frees. One thread.
// Declarations only.
#pragma once

#include "ole/unknown.h"
#include "ole/variant.h"

KES_INTERFACE(IMetadataElements, "d15577a2-b272-4b8f-bcd5-4cf14d444f13");
struct IMetadataElements : IUnknown {
  // The number of elements `path` selects.
  virtual HRESULT CountElements(BSTR path, LONG* count) = 0;
  // The elements carrying the attribute (with that value when one is given): their paths and values.
  virtual HRESULT FindByAttribute(BSTR attributeName, BSTR attributeValue, VARIANT_BOOL namesOnly, VARIANT* paths,
                                  VARIANT* values) = 0;
  // Writes `value` into the elements `path` selects; `kind` 0 plain, 1 file, 2 link, 3 picture,
  // 4 image; `mode` 0 to 3 decides between selected and created elements.
  virtual HRESULT SetElement(BSTR path, VARIANT value, LONG kind, LONG mode, VARIANT_BOOL synchronizerWrite) = 0;
  virtual HRESULT DeleteElements(BSTR path) = 0;
  virtual HRESULT DeleteByAttribute(BSTR attributeName, BSTR attributeValue, VARIANT_BOOL deleteParent) = 0;
  virtual HRESULT GetElementText(BSTR path, BSTR* text) = 0;
  // Writes the document (through a stylesheet when one is given) to the file *filePath, which an
  // HTML document's write may rename.
  virtual HRESULT WriteToFile(BSTR stylesheetPath, BSTR header, VARIANT_BOOL toAnsi, BSTR* filePath) = 0;
  // VARIANT_TRUE when the document was created new rather than loaded.
  virtual HRESULT WasCreatedNew(VARIANT_BOOL* isNew) = 0;
  virtual HRESULT SetElementAttribute(BSTR path, BSTR attributeName, VARIANT value, LONG mode) = 0;
  virtual HRESULT ExportPictures(BSTR fileTemplate, VARIANT* fileList) = 0;
  // Gives a new document its identifier and creation stamps.
  virtual HRESULT StampNewDocument() = 0;
};
// The name the class-metadata services give the document's element interface.
using IXmlDocumentProperties = IMetadataElements;

// IMetadataElements with the same eleven operations first, then the document-level ones.
KES_INTERFACE(IMetadataElementsEx, "80d0eb38-d7ac-463a-9d3b-32ef21afb07b");
struct IMetadataElementsEx : IMetadataElements {
  // A new empty document whose root element is `rootName`.
  virtual HRESULT CreateDocument(BSTR rootName) = 0;
  virtual HRESULT GetNodeXml(BSTR path, BSTR* xml) = 0;
  virtual HRESULT LoadFromText(BSTR text) = 0;
  virtual HRESULT DeleteWithAttribute(BSTR path, BSTR attributeName, BSTR attributeValue,
                                      VARIANT_BOOL deleteParent) = 0;
  // The attribute's text of every element `path` selects (null where absent), as VT_ARRAY|VT_VARIANT.
  virtual HRESULT GetAttributeValues(BSTR path, BSTR attributeName, VARIANT* values) = 0;
  // Whether writes of synchronisers overwrite only the elements they marked.
  virtual HRESULT SetSyncMarking(VARIANT_BOOL marking) = 0;
  virtual HRESULT GetSyncMarking(VARIANT_BOOL* marking) = 0;
};

struct IPropertyCollection;   // interfaces/properties.h
struct ISpatialExtentSource;  // interfaces/classes.h
struct IDataset;              // interfaces/workspace.h
struct IUID;                  // wendle/uid.h

// One synchronisation pass of a dataset's metadata document (FGDCSynchronizationHelper, a new
// object per pass): whether to synchronise, the shared items, the list items of member and
// relationship classes (by running index) and the closing stamps. `document` is the document's
// IPropertyCollection. Each answers S_OK or the failure that ends the pass.
KES_INTERFACE(ISyncItemWriter, "b589dbd2-2c7d-4672-b9ec-9de19556cfb0");
struct ISyncItemWriter : IUnknown {
  // *proceed VARIANT_TRUE (S_OK) when the document is to be synchronised now, else VARIANT_FALSE.
  virtual HRESULT BeginSync(IPropertyCollection* document, LONG mode, LONG interval, VARIANT_BOOL* proceed) = 0;
  virtual HRESULT EndSync(IPropertyCollection* document) = 0;
  virtual HRESULT WriteEnvironmentItems(IPropertyCollection* document) = 0;
  virtual HRESULT WriteGeometryItems(ISpatialExtentSource* dataset, IPropertyCollection* document) = 0;
  virtual HRESULT WriteFeatureClassItem(IUnknown* featureClass, LONG index, IPropertyCollection* document) = 0;
  virtual HRESULT WriteEntityItem(IUnknown* objectClass, LONG index, IPropertyCollection* document) = 0;
  virtual HRESULT WriteRelationshipItem(IUnknown* relationshipClass, LONG index, IPropertyCollection* document) = 0;
  virtual HRESULT WriteFileLocationItems(BSTR path, LONG reserved, IPropertyCollection* document) = 0;
  // `dataset` may be null.
  virtual HRESULT WriteWorkspaceLocationItem(IDataset* dataset, IPropertyCollection* document) = 0;
  virtual HRESULT WriteEntityBriefItem(IUnknown* objectClass, LONG index, IPropertyCollection* document) = 0;
  virtual HRESULT WriteRelationshipBriefItem(IUnknown* relationshipClass, LONG index,
                                             IPropertyCollection* document) = 0;
};
using IMetadataSyncHelper = ISyncItemWriter;

// A metadata synchroniser: writes named items into a document in its own standard
// (MetadataSynchronizer hands each item to every synchroniser switched on).
KES_INTERFACE(IMetadataSyncAgent, "30d12638-710a-462a-9f3d-64fc35581a67");
struct IMetadataSyncAgent : IUnknown {
  virtual HRESULT GetName(BSTR* name) = 0;
  virtual HRESULT GetClassIdentifier(IUID** classId) = 0;
  // S_OK when the item was written; S_FALSE when the synchroniser does not handle it; a write's failure.
  virtual HRESULT SynchronizeItem(IMetadataElements* document, BSTR item, VARIANT value) = 0;
};

// Editing a dataset's metadata document (XmlPropertySetEdit): Attach takes the dataset's document
// (committing the one attached before), ReadItem and WriteItem go to the document in memory, and the
// next Attach or the object's end stamps the modification date and time and stores the document
// back through the dataset's IMetadataHolder.
KES_INTERFACE(IMetadataStamping, "7f088c29-7a6e-4bba-bc20-b93b9f6665a9");
struct IMetadataStamping : IUnknown {
  // Commits a document attached before (its result is not passed on), then attaches `dataset`'s.
  // S_OK; E_FAIL for a dataset without IMetadataHolder or a document without IMetadataElements
  // (then nothing is attached); the holder's failure.
  virtual HRESULT Attach(IUnknown* dataset) = 0;
  // GetProperty of the attached document. E_FAIL when nothing is attached.
  virtual HRESULT ReadItem(BSTR name, VARIANT* value) = 0;
  // SetElement(path, value, kind, mode, not a synchroniser write). E_FAIL when nothing is attached.
  virtual HRESULT WriteItem(BSTR path, VARIANT value, LONG kind, LONG mode) = 0;
};

// Synchronisation: the list of synchronisers the shared MetadataSynchronizer runs, and the renewal of
// a copied or moved dataset's document (MetadataCopyHelper). The name object of a file,
// IFilePathName, is the core library's (wendle/file_path_name.h).
struct INameMoniker;     // interfaces/names.h
struct IDatasetMoniker;  // interfaces/names.h

// The registered synchronisers, counted from 0 in registration order, with their per-user switches.
KES_INTERFACE(ISynchronizerList, "0f34af73-61b7-4479-8e37-18c80c467ce8");
struct ISynchronizerList : IUnknown {
  // The number of synchronisers. S_OK; E_POINTER.
  virtual HRESULT SynchronizerCount(LONG* count) = 0;
  // Synchroniser `index`, made when first needed (null with S_OK when it cannot be made). S_OK;
  // E_POINTER; E_INVALIDARG for an index outside the list.
  virtual HRESULT GetSynchronizer(LONG index, IMetadataSyncAgent** synchronizer) = 0;
  // Switches synchroniser `index` on for VARIANT_TRUE, off for any other value, in memory and in the
  // registry. S_OK; E_INVALIDARG; E_FAIL when the registry key cannot be opened (memory changed).
  virtual HRESULT SetEnabled(LONG index, VARIANT_BOOL on) = 0;
  // S_OK; E_POINTER; E_INVALIDARG.
  virtual HRESULT GetEnabled(LONG index, VARIANT_BOOL* on) = 0;
};

// Renews the metadata document of a dataset that was copied or moved: a new identity for a copy,
// the new location, and a lineage step recording what happened.
KES_INTERFACE(IMetadataCopy, "cd4c4ba9-6abf-4f4e-8ff7-0b3210294b24");
struct IMetadataCopy : IUnknown {
  // Source and target name datasets, metadata files or workspaces; the document is stored where the
  // target keeps it. S_OK; S_FALSE when the target keeps no document; E_INVALIDARG; the failure.
  virtual HRESULT CopyMetadata(INameMoniker* source, INameMoniker* target, VARIANT_BOOL moved) = 0;
  // The same for a document the caller holds and stores; `source` and `target` may be null.
  virtual HRESULT UpdateMetadata(IUnknown* document, IDatasetMoniker* source, IDatasetMoniker* target) = 0;
};
