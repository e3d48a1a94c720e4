// FGDCSynchronizationHelper: one synchronisation pass of a dataset's metadata document, driven by the
// dataset's metadata holder (a new object per pass). BeginSync decides whether to synchronise (by
// mode, the user's "Vorn/Sync" switch and the age of the last pass); the Write operations produce
// the items every dataset shares and hand them to the shared MetadataSynchronizer (made by class
// ID); EndSync stamps the pass. The only elements written here are the helper's own bookkeeping
// ("Vorn/SyncDate", "Vorn/SyncTime", "Vorn/ModDate", "Vorn/ModTime", "Vorn/SyncOnce"). `document` is
// the document's IPropertyCollection; an operation needing another of its interfaces answers
// E_NOINTERFACE without it. Failures raise no error information. One thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/metadata.h"
#include "interfaces/properties.h"

class FGDCSynchronizationHelper final : public ComObject<ISyncItemWriter> {
 public:
  explicit FGDCSynchronizationHelper(IUnknown* outer) noexcept : ComObjectOn(outer) {}

  const OLECHAR* ErrorSource() const noexcept override { return u"\"vorn.FGDCSynchronizationHelper\""; }

  // Modes: 0 unless "Vorn/Sync" is "FALSE" or the last pass is younger than `interval` seconds; 1
  // always; 2 as 0 for a document created new only; 3 as 0 for a loaded one only; 4 always, with the
  // document's sync marking on until EndSync; any other as 0. S_OK (*proceed VARIANT_TRUE); S_FALSE
  // (VARIANT_FALSE); a read's failure. A stamp that does not hold three numbers counts as none.
  HRESULT BeginSync(IPropertyCollection* document, LONG mode, LONG interval, VARIANT_BOOL* proceed) override;
  // Writes the four date and time stamps (ordinary writes), sends "MetadataDate" and, after a mode-4
  // BeginSync, gives the sync marking back its former value. S_OK; the first failure.
  HRESULT EndSync(IPropertyCollection* document) override;
  // "OperatingSystem", "Software", "Environment", "Language", "MetadataStandard", and "Boilerplate"
  // while "Vorn/SyncOnce" is "TRUE" (then set to "FALSE"). S_OK when the boilerplate went, S_FALSE
  // otherwise; E_FAIL without the OS version or the user's language.
  HRESULT WriteEnvironmentItems(IPropertyCollection* document) override;
  // "GeometryType", "NativeExtent" (not for an empty extent), then for a geographic or projected
  // system "DDExtent" (the extent, projected in place into a projected system's geographic base;
  // left out when the base has no EPSG code) and "SpatialReference". S_OK; E_FAIL for a system of
  // another kind (after "NativeExtent"); a failed read or projection's code.
  HRESULT WriteGeometryItems(ISpatialExtentSource* dataset, IPropertyCollection* document) override;
  // One list item each ("FeatureClass[i]", ...): the synchroniser's answer.
  HRESULT WriteFeatureClassItem(IUnknown* featureClass, LONG index, IPropertyCollection* document) override;
  HRESULT WriteEntityItem(IUnknown* objectClass, LONG index, IPropertyCollection* document) override;
  HRESULT WriteRelationshipItem(IUnknown* relationshipClass, LONG index, IPropertyCollection* document) override;
  // "DatasetLocation" (the path's UNC name) and "DatasetSize" (megabytes, "%.3f": a file's size, or
  // the files directly in a folder, hidden ones left out). `reserved` is not used.
  HRESULT WriteFileLocationItems(BSTR path, LONG reserved, IPropertyCollection* document) override;
  // "DatasetLocation" of a dataset in a database: the UNC name of a file-held database's DATABASE,
  // or the server connection text ("Server=...; Service=...; Database=...; User=...; Version=...",
  // never a password). Nothing for a null dataset or another workspace type; S_OK.
  HRESULT WriteWorkspaceLocationItem(IDataset* dataset, IPropertyCollection* document) override;
  HRESULT WriteEntityBriefItem(IUnknown* objectClass, LONG index, IPropertyCollection* document) override;
  HRESULT WriteRelationshipBriefItem(IUnknown* relationshipClass, LONG index, IPropertyCollection* document) override;

 private:
  // Sends the object as the list item `format` with `index`.
  HRESULT WriteListItem(const OLECHAR* format, IUnknown* object, LONG index, IPropertyCollection* document);

  LONG mode_ = 0;
  VARIANT_BOOL savedSyncMarking_ = VARIANT_FALSE;
};

namespace fgdc_sync {
// The shared metadata synchroniser, made by class ID. S_OK; its creation's failure (E_FAIL for none).
HRESULT SharedSynchronizer(InterfacePtr<IMetadataSyncAgent>& synchronizer) noexcept;
// `item` with `value` sent through `synchronizer`; its answer.
HRESULT SendItem(IMetadataSyncAgent* synchronizer, IMetadataElements* document, const OLECHAR* item,
                 const VARIANT& value);
HRESULT SendText(IMetadataSyncAgent* synchronizer, IMetadataElements* document, const OLECHAR* item,
                 const std::u16string& text);
// The operating-system text of the environment items for a version record's fields.
std::u16string OperatingSystemText(DWORD platform, DWORD major, DWORD minor, DWORD build,
                                   const std::u16string& servicePack);
// The connection properties of a workspace or workspace name as (name, text) pairs, in order; a value
// that is no text reads as empty. S_OK; E_FAIL for null; the collection's failure.
using ConnectionTextList = std::vector<std::pair<std::u16string, std::u16string>>;
HRESULT ConnectionTexts(IPropertyCollection* properties, ConnectionTextList* texts);
// The connection text of a database server: "Server=", "Service=" (INSTANCE or SERVICE), "Database=",
// "User=", "Version=" parts with a value, joined by "; "; a later property of a name wins. Never a
// password: a value is cut before a password setting it holds ("gis1;PASSWORD=..." gives "gis1").
std::u16string ServerConnectionText(const ConnectionTextList& texts);
// The numbers of a "%4ld%2ld%2ld"-style stamp: fields of the given widths, each after optional
// white space, an optional sign and at least one digit. The count of fields read (0 to 3); the
// numbers are 0 where none was read.
int ScanStamp(std::u16string_view text, const int (&widths)[3], long (&numbers)[3]);
}  // namespace fgdc_sync
