/*
 * Updates the metadata document that the target of a copy already holds: fetch it, give it a new
 * identity unless the dataset was moved, send its new location, append a lineage step and write it
 * back to where it came from. CopyMetadata chooses one of three loaders by the interfaces of the
 * two names; the loader fills a CopyPlace, the edits work on its document, and Store uses the same
 * CopyPlace to find the way back. Store comes last, so a failing edit returns before anything is
 * stored. UpdateMetadata applies the same kind of edits to a document its caller holds and stores
 * nothing.
 */
#include "metadata/metadata_copy_helper.h"

#include <new>
#include <vector>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "com/module.h"
#include "interfaces/classes.h"
#include "interfaces/names.h"
#include "interfaces/properties.h"
#include "interfaces/provider.h"
#include "metadata/fgdc_synchronization_helper.h"
#include "metadata/xml_property_set.h"
#include "ole/bstr.h"
#include "ole/stream.h"
#include "system/text.h"
#include "system/time.h"
#include "wendle/bstring.h"
#include "wendle/file_byte_stream.h"
#include "wendle/file_path_name.h"
#include "wendle/file_system_path.h"
#include "wendle/memory_blob_stream.h"
#include "wendle/string.h"
#include "wendle/unc_name.h"
#include "wendle/variant.h"

namespace metadata_copy_detail {

// String resource numbers loaded by AddProcessStep. They must agree with the module's string
// table, or the lineage step gets the wrong sentence.
constexpr UINT kDatasetCopiedString = 367;
constexpr UINT kDatasetMovedString = 368;
// The dataset type under which a workspace keeps its own document.
constexpr LONG kWorkspaceDocumentType = 2;

// `format` must hold one integer placeholder, which takes `index`: with 2,
// "dataqual/lineage/procstep[%d]/date" addresses "dataqual/lineage/procstep[2]/date".
HRESULT WriteStepText(IMetadataElements* document, const OLECHAR* format, LONG index, const std::u16string& text) {
  String path;
  path.Format(format, index);
  return document->SetElement(BString(path.c_str()), Variant(std::u16string_view(text)), 0, 0, VARIANT_TRUE);
}

}  // namespace metadata_copy_detail

namespace metadata_copy {

using namespace metadata_copy_detail;

// The old identifiers are deleted before the stamp, and a failure stops the sequence, so a
// document that still carries one of them is not stamped as new.
HRESULT RenewIdentity(IMetadataElementsEx* document) {
  HRESULT hr = document->DeleteElements(BString(u"Vorn/MetaID"));
  if (FAILED(hr) || FAILED(hr = document->DeleteElements(BString(u"Vorn/PublishedDocID")))) return hr;
  return document->StampNewDocument();
}

// The number of steps present is the index of the new one, because paths count from 0: with three
// steps (0 to 2) the new step becomes procstep[3]. The count is taken once and shared by the four
// writes; counting again after the first write would spread one step over several elements.
HRESULT AddProcessStep(IMetadataElements* document, bool moved, const std::u16string& sourceText) try {
  LONG next = 0;
  // A failed or negative count is treated as "no steps yet", so the step goes to index 0.
  if (FAILED(document->CountElements(BString(u"dataqual/lineage/procstep"), &next)) || next < 0) next = 0;
  String description;
  description.LoadStringW(moved ? kDatasetMovedString : kDatasetCopiedString, GetResourceModule());
  SYSTEMTIME now{};
  // Date and time come from one reading of the clock, so they cannot fall on different sides of
  // midnight.
  GetLocalTime(&now);
  HRESULT hr;
  // The chain stops at the first failing write, so a failed call can leave a step that has only
  // its first parts.
  if (FAILED(hr = WriteStepText(document, u"dataqual/lineage/procstep[%d]/procdesc", next,
                                std::u16string(description.View()))) ||
      FAILED(hr = WriteStepText(document, u"dataqual/lineage/procstep[%d]/srcused", next, sourceText)) ||
      FAILED(hr = WriteStepText(document, u"dataqual/lineage/procstep[%d]/date", next, MetadataDateText(now))) ||
      FAILED(hr = WriteStepText(document, u"dataqual/lineage/procstep[%d]/time", next, MetadataTimeText(now))))
    return hr;
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

// Each call in the condition runs only when the one before it delivered a usable pointer.
// Workspace type 2 then gives the server connection text, type 1 the UNC name of its database, and
// other types an empty text.
std::u16string LocationText(IDatasetMoniker* name) {
  InterfacePtr<IWorkspaceName> workspace;
  InterfacePtr<IPropertyCollection> properties;
  LONG type = 0;
  fgdc_sync::ConnectionTextList texts;
  if (!name || FAILED(name->WorkspaceName(workspace.Reset())) || !workspace || FAILED(workspace->WorkspaceType(&type)) ||
      FAILED(workspace->ConnectionProperties(properties.Reset())) || !properties ||
      FAILED(fgdc_sync::ConnectionTexts(properties.Get(), &texts)))
    return {};
  if (type == 2) return fgdc_sync::ServerConnectionText(texts);
  if (type != 1) return {};
  for (const auto& [property, value] : texts) {
    // The property name is compared with its case. The first match decides: if its UNC name cannot
    // be found, the result is empty and the search does not go on.
    if (property != u"DATABASE") continue;
    std::u16string unc;
    return SUCCEEDED(GetUNCName(value, &unc)) ? unc : std::u16string();
  }
  return {};
}

}  // namespace metadata_copy

namespace metadata_copy_detail {

// Where the document of a copy comes from and goes back to.
struct CopyPlace {
  enum Kind { kDatasetName, kMetadataFile, kWorkspace } kind = kDatasetName;
  InterfacePtr<IMetadataHolder> holder;         // dataset names
  InterfacePtr<IWorkspaceMetadataStore> store;  // workspaces
  std::u16string storedName;                    // workspaces: the name the document is kept under
  std::u16string file;                          // metadata files: the target file
  // Set by the loader for each kind. CopyMetadata edits this object and Store hands the same one
  // back.
  InterfacePtr<IPropertyCollection> document;
  // targetPath becomes the location sent to the synchroniser; sourcePath becomes the "srcused"
  // text of the lineage step.
  std::u16string targetPath, sourcePath;
};

// A null name, a failed call and a null string all give an empty path, so callers can go on
// without a check of their own. The length comes from the BSTR, not from a search for the
// terminator.
std::u16string PathOf(IWorkspaceName* name) {
  BString path;
  if (!name || FAILED(name->PathName(&path)) || !path) return {};
  return std::u16string(path, SysStringLen(path));
}

std::u16string PathOf(IFilePathName* name) {
  BString path;
  if (!name || FAILED(name->Path(&path)) || !path) return {};
  return std::u16string(path, SysStringLen(path));
}

// The path of a dataset name: its workspace's path with the dataset's name as a file name.
std::u16string PathOf(IDatasetMoniker* name) {
  InterfacePtr<IWorkspaceName> workspace;
  BString dataset;
  name->WorkspaceName(workspace.Reset());
  name->Name(&dataset);
  std::u16string path = PathOf(workspace.Get());
  // Adds the separator only where it is missing: "/data/town" and "/data/town/" with dataset
  // "roads" both give "/data/town/roads". An empty workspace path gets none, which leaves plain
  // "roads".
  if (!path.empty() && path.back() != u'/') path += u'/';
  return path + std::u16string(dataset ? static_cast<const OLECHAR*>(dataset) : u"");
}

// A path without its extension.
std::u16string WithoutExtension(const std::u16string& path) {
  const FileSystemPath parts(path);
  return parts.Folder() + parts.BaseName();
}

// The document is read from the target's holder; the source contributes only its path. S_FALSE for
// a target without a holder goes straight back to the caller of CopyMetadata.
HRESULT FromDatasetNames(IDatasetMoniker* source, IDatasetMoniker* target, CopyPlace* place) {
  place->kind = CopyPlace::kDatasetName;
  if (FAILED(place->holder.QueryFrom(target)) || !place->holder) return S_FALSE;
  const HRESULT hr = place->holder->GetMetadata(place->document.Reset());
  if (FAILED(hr)) return hr;
  place->targetPath = PathOf(target);
  place->sourcePath = PathOf(source);
  return S_OK;
}

HRESULT FromMetadataFiles(IFilePathName* source, IFilePathName* target, CopyPlace* place) {
  // CopyMetadata passes both pointers unchecked: the source may be a workspace without a file
  // path, the target a name of no handled kind.
  if (!source || !target) return E_INVALIDARG;
  place->kind = CopyPlace::kMetadataFile;
  place->file = PathOf(target);
  if (CompareNoCase(FileSystemPath(place->file).Extension().c_str(), u".xml") != 0) return S_FALSE;
  InterfacePtr<IPersistStreamInit> document;
  InterfacePtr<IMemoryBlobStream> bytes;
  if (FAILED(document.CreateInstance(CLSID_XmlPropertySet, nullptr, CLSCTX_INPROC_SERVER)) || !document ||
      FAILED(bytes.CreateInstance(CLSID_MemoryBlobStream, nullptr, CLSCTX_INPROC_SERVER)) || !bytes)
    return E_FAIL;
  // The target file must already exist: its document is loaded here, edited and later written over
  // it.
  HRESULT hr = bytes->LoadFromFile(place->file.c_str());
  auto stream = InterfacePtr<IStream>::ConstructQuery(bytes);
  // Two kinds of failure meet here: a failing `hr` is passed on, while a missing stream with a
  // successful `hr` becomes E_FAIL, so the failure is not returned as a success.
  if (FAILED(hr) || !stream || FAILED(hr = document->Load(stream.Get()))) return FAILED(hr) ? hr : E_FAIL;
  place->document.QueryFrom(document);
  // The metadata file's path without ".xml" stands for the dataset: "/data/roads.xml" gives
  // "/data/roads".
  place->targetPath = WithoutExtension(place->file);
  place->sourcePath = WithoutExtension(PathOf(source));
  return S_OK;
}

HRESULT FromWorkspace(INameMoniker* source, INameMoniker* target, CopyPlace* place) {
  place->kind = CopyPlace::kWorkspace;
  InterfacePtr<IUnknown> workspace;
  // The metadata store is asked of the opened workspace object, not of its name, so the target has
  // to be opened first.
  HRESULT hr = target->Open(workspace.Reset());
  if (FAILED(hr)) return hr;
  if (FAILED(place->store.QueryFrom(workspace)) || !place->store) return S_FALSE;
  place->targetPath = PathOf(InterfacePtr<IWorkspaceName>::ConstructQuery(target).Get());
  // The last part of the workspace's path is the key of its document. It is kept in `place`
  // because Store has to write under the same name and type that were read.
  place->storedName = FileSystemPath(place->targetPath).FileName();
  if (FAILED(hr = place->store->GetMetadata(kWorkspaceDocumentType, BString(place->storedName.c_str()),
                                            place->document.Reset())))
    return hr;
  const auto sourceWorkspace = InterfacePtr<IWorkspaceName>::ConstructQuery(source);
  // The source need not be a workspace: CopyMetadata has made sure that it is at least that or a
  // file path.
  place->sourcePath = sourceWorkspace ? PathOf(sourceWorkspace.Get())
                                      : PathOf(InterfacePtr<IFilePathName>::ConstructQuery(source).Get());
  return S_OK;
}

// Saves the document into the target file: a failed read returns its code, a short or failed write
// is E_FAIL.
HRESULT SaveToFile(IPropertyCollection* document, const std::u16string& file) {
  auto persist = InterfacePtr<IPersistStreamInit>::ConstructQuery(document);
  InterfacePtr<IStream> bytes;
  if (!persist || FAILED(bytes.CreateInstance(CLSID_MemoryBlobStream, nullptr, CLSCTX_INPROC_SERVER)) || !bytes)
    return E_FAIL;
  // The document is serialised into memory first, so one that fails to save leaves the target file
  // unopened.
  HRESULT hr = persist->Save(bytes.Get(), TRUE);
  // Save leaves the position behind the last byte. Without going back to the start, the first read
  // would return 0 bytes and the loop would report S_OK with nothing copied.
  if (FAILED(hr) || FAILED(hr = bytes->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr))) return hr;
  InterfacePtr<IFileByteStream> target;
  if (FAILED(target.CreateInstance(CLSID_FileByteStream, nullptr, CLSCTX_INPROC_SERVER)) || !target ||
      FAILED(target->Open(file.c_str(), 2)))
    return E_FAIL;
  auto out = InterfacePtr<IStream>::ConstructQuery(target);
  if (!out) return E_FAIL;
  for (;;) {
    unsigned char block[128];
    ULONG read = 0, written = 0;
    if (FAILED(hr = bytes->Read(block, sizeof block, &read))) return hr;
    // An empty read marks the end: 300 bytes arrive as 128, 128 and 44, and the fourth read
    // returns 0.
    if (read == 0) return S_OK;
    if (FAILED(out->Write(block, read, &written)) || written != read) return E_FAIL;
  }
}

HRESULT Store(const CopyPlace& place) {
  switch (place.kind) {
    case CopyPlace::kDatasetName:
      return place.holder->PutMetadata(place.document.Get());
    case CopyPlace::kWorkspace:
      return place.store->PutMetadata(kWorkspaceDocumentType, BString(place.storedName.c_str()), place.document.Get());
    case CopyPlace::kMetadataFile:
      return SaveToFile(place.document.Get(), place.file);
  }
  return E_UNEXPECTED;
}

// Sends `location` as "DatasetLocation"; the synchroniser's answer is not used.
void SendLocation(IMetadataElements* document, const std::u16string& location) {
  InterfacePtr<IMetadataSyncAgent> synchronizer;
  // Without a shared synchroniser nothing is sent and the caller carries on; a location that
  // cannot be recorded does not fail the copy.
  if (SUCCEEDED(fgdc_sync::SharedSynchronizer(synchronizer)))
    fgdc_sync::SendText(synchronizer.Get(), document, u"DatasetLocation", location);
}

}  // namespace metadata_copy_detail

HRESULT MetadataCopyHelper::CopyMetadata(INameMoniker* source, INameMoniker* target, VARIANT_BOOL moved) try {
  using namespace metadata_copy_detail;
  if (!source || !target) return E_INVALIDARG;
  const auto sourceDataset = InterfacePtr<IDatasetMoniker>::ConstructQuery(source);
  const auto targetDataset = InterfacePtr<IDatasetMoniker>::ConstructQuery(target);
  const auto sourceWorkspace = InterfacePtr<IWorkspaceName>::ConstructQuery(source);
  const auto targetWorkspace = InterfacePtr<IWorkspaceName>::ConstructQuery(target);
  const auto sourceFile = InterfacePtr<IFilePathName>::ConstructQuery(source);
  const auto targetFile = InterfacePtr<IFilePathName>::ConstructQuery(target);
  CopyPlace place;
  HRESULT hr;
  // The order matters for names that offer several interfaces: a pair of dataset names comes
  // first, and a target that is a workspace is handled as one even if it also has a file path.
  if (sourceDataset && targetDataset) {
    hr = FromDatasetNames(sourceDataset.Get(), targetDataset.Get(), &place);
  } else if (!sourceWorkspace && !sourceFile) {
    return E_INVALIDARG;
  } else if (!targetWorkspace) {
    hr = FromMetadataFiles(sourceFile.Get(), targetFile.Get(), &place);
  } else {
    hr = FromWorkspace(source, target, &place);
  }
  // Compared with S_OK, not tested with FAILED: S_FALSE means there is nothing to update and has
  // to end the call too.
  if (hr != S_OK) return hr;
  if (!place.document) return S_FALSE;
  auto elements = InterfacePtr<IMetadataElementsEx>::ConstructQuery(place.document);
  if (!elements) return E_NOINTERFACE;
  // A moved dataset is still the same dataset and keeps its identifiers; a copy must not share
  // them with its source.
  if (moved == VARIANT_FALSE && FAILED(hr = metadata_copy::RenewIdentity(elements.Get()))) return hr;
  std::u16string location;
  // When the path has no UNC form, no location is sent, but the lineage step is still added.
  if (SUCCEEDED(GetUNCPath(place.targetPath, &location))) SendLocation(elements.Get(), location);
  if (FAILED(hr = metadata_copy::AddProcessStep(elements.Get(), moved == VARIANT_TRUE, place.sourcePath))) return hr;
  return Store(place);
} catch (const std::bad_alloc&) {
  // The strings built on the way can throw, and a COM caller understands only result codes.
  return E_OUTOFMEMORY;
}

HRESULT MetadataCopyHelper::UpdateMetadata(IUnknown* document, IDatasetMoniker* source, IDatasetMoniker* target) try {
  auto elements = InterfacePtr<IMetadataElementsEx>::ConstructQuery(document);
  if (!elements) return E_NOINTERFACE;
  HRESULT hr = metadata_copy::RenewIdentity(elements.Get());
  if (FAILED(hr)) return hr;
  // Here the location is the connection text, not a path, and it is sent even when LocationText
  // returns an empty one.
  if (target) metadata_copy_detail::SendLocation(elements.Get(), metadata_copy::LocationText(target));
  if (source) hr = metadata_copy::AddProcessStep(elements.Get(), false, metadata_copy::LocationText(source));
  // Without a source, `hr` still holds the success code of RenewIdentity.
  return hr;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

ComObjectBase* CreateMetadataCopyHelper(IUnknown* outer) { return CreateComObject<MetadataCopyHelper>(outer); }
