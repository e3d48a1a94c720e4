/*
 * Turns named metadata items into elements of an FGDC document. SynchronizeItem splits the item
 * into name and index, looks the name up in a constant table, and either writes the value as it
 * stands to a fixed path or calls the builder of that row. The builder's or writer's result goes
 * straight back to the caller, and an unknown name gives S_FALSE. No state is kept here between
 * items, so this code sets no order for them.
 */
#include "metadata/fgdc_synchronizer.h"

#include <iterator>

#include "com/class_ids.h"
#include "com/module.h"
#include "metadata/fgdc_builders.h"
#include "metadata/fgdc_core_builders.h"
#include "metadata/metadata_synchronizer.h"
#include "ole/hand_out.h"
#include "wendle/string.h"

namespace fgdc_synchronizer_detail {

// One row of the dispatch: an item written as it comes to `path`, or a builder.
struct DispatchRow {
  // A row sets either `path` or `build` and leaves the other null; SynchronizeItem uses `path`
  // only when `build` is null.
  std::u16string_view item;
  const OLECHAR* path;
  HRESULT (*build)(IMetadataElements*, const VARIANT&, LONG);
};

// Gives a builder that takes no index the signature the table needs, dropping the index. The
// builder is a template argument, so each use is an ordinary function pointer that fits a
// constexpr row.
template <HRESULT (*Builder)(IMetadataElements*, const VARIANT&)>
HRESULT Plain(IMetadataElements* document, const VARIANT& value, LONG) {
  return Builder(document, value);
}

// In the order the names are tried.
constexpr DispatchRow kDispatch[] = {
    {u"MetadataDate", u"metainfo/metd", nullptr},
    {u"Environment", u"idinfo/native", nullptr},
    {u"Language", nullptr, Plain<fgdc::SyncLanguage>},
    {u"MetadataStandard", nullptr, Plain<fgdc::SyncMetadataStandard>},
    {u"Boilerplate", nullptr, Plain<fgdc::SyncBoilerplate>},
    {u"GeometryType", u"spdoinfo/direct", nullptr},
    {u"NativeExtent", nullptr, Plain<fgdc::SyncNativeExtent>},
    {u"SpatialReference", nullptr, Plain<fgdc::SyncSpatialReference>},
    {u"DDExtent", nullptr, Plain<fgdc::SyncDDExtent>},
    {u"FeatureClass", nullptr, fgdc::SyncFeatureClass},
    {u"Entity", nullptr, fgdc::SyncEntity},
    {u"Relationship", nullptr, fgdc::SyncRelationship},
    {u"DatasetLocation", u"idinfo/citation/citeinfo/onlink", nullptr},
    {u"DatasetSize", nullptr, Plain<fgdc::SyncDatasetSize>},
    {u"EntityBrief", nullptr, fgdc::SyncEntityBrief},
    {u"RelationshipBrief", nullptr, fgdc::SyncRelationshipBrief},
    {u"DatasetName", nullptr, Plain<fgdc::SyncDatasetName>},
    {u"GeoForm", u"idinfo/citation/citeinfo/geoform", nullptr},
    {u"NativeForm", u"idinfo/natvform", nullptr},
};

}  // namespace fgdc_synchronizer_detail

namespace fgdc {

ItemName SplitItemName(std::u16string_view item) noexcept {
  const size_t bracket = item.find(u'[');
  if (bracket == std::u16string_view::npos) return {item, 0};
  std::u16string_view number = item.substr(bracket + 1);
  // The last character is dropped without a look at what it is, so "Entity[12" reads as index 1.
  if (!number.empty()) number.remove_suffix(1);
  size_t at = 0;
  while (at < number.size() && (number[at] == u' ' || number[at] == u'\t')) ++at;
  bool negative = false;
  if (at < number.size() && (number[at] == u'-' || number[at] == u'+')) negative = number[at++] == u'-';
  long long value = 0;
  for (; at < number.size() && number[at] >= u'0' && number[at] <= u'9'; ++at) {
    // Digits stop being added once the value passes the 32-bit maximum, which keeps it far below
    // the limit of long long however long the number is.
    if (value <= 0x7FFFFFFF) value = value * 10 + (number[at] - u'0');
  }
  // Too large a number is held at the limit of LONG: "9999999999" gives 2147483647, and with a
  // minus sign -2147483648.
  if (value > 0x7FFFFFFF) value = negative ? 0x80000000LL : 0x7FFFFFFF;
  return {item.substr(0, bracket), LONG(negative ? -value : value)};
}

}  // namespace fgdc

HRESULT FGDCSynchronizer::GetName(BSTR* name) try {
  String text;
  text.LoadStringW(303, GetResourceModule());
  return HandOutText(text.View(), name);
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT FGDCSynchronizer::GetClassIdentifier(IUID** identifier) {
  return HandOutClassIdentifier(CLSID_FGDCSynchronizer, identifier);
}

HRESULT FGDCSynchronizer::SynchronizeItem(IMetadataElements* document, BSTR item, VARIANT value) {
  // A null item becomes an empty name, which matches no row and ends in S_FALSE.
  const fgdc::ItemName split = fgdc::SplitItemName(std::u16string_view(item ? item : u"", SysStringLen(item)));
  for (const auto& row : fgdc_synchronizer_detail::kDispatch) {
    if (row.item != split.name) continue;
    // The document is tested only after a name matches, so an unknown name gives S_FALSE even with
    // a null document.
    if (!document) return E_POINTER;
    // Rows with a path ignore the index: "GeoForm[2]" writes to the same element as "GeoForm".
    return row.build ? row.build(document, value, split.index) : fgdc::WriteSyncText(document, row.path, value);
  }
  return S_FALSE;
}

ComObjectBase* CreateFGDCSynchronizer(IUnknown* outer) { return CreateComObject<FGDCSynchronizer>(outer); }
