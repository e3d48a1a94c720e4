// FGDCSynchronizationHelper: deciding, stamping, the list items and the shared sending steps.
#include "metadata/fgdc_synchronization_helper.h"

#include <algorithm>
#include <ctime>

#include "com/class_ids.h"
#include "ole/bstr.h"
#include "interfaces/properties.h"
#include "metadata/xml_property_set.h"
#include "system/time.h"
#include "wendle/bstring.h"
#include "wendle/string.h"
#include "wendle/variant.h"

namespace fgdc_sync {

// Creation that succeeds without giving an object is turned into E_FAIL, so after a success code
// callers use the pointer without testing it.
HRESULT SharedSynchronizer(InterfacePtr<IMetadataSyncAgent>& synchronizer) noexcept {
  const HRESULT hr = synchronizer.CreateInstance(CLSID_MetadataSynchronizer, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  return synchronizer ? S_OK : E_FAIL;
}

HRESULT SendItem(IMetadataSyncAgent* synchronizer, IMetadataElements* document, const OLECHAR* item,
                 const VARIANT& value) {
  // The BString made from `item` lives only until the call returns. `value` is passed as a plain
  // VARIANT copy, so the caller still owns what it holds.
  return synchronizer->SynchronizeItem(document, BString(item), value);
}

HRESULT SendText(IMetadataSyncAgent* synchronizer, IMetadataElements* document, const OLECHAR* item,
                 const std::u16string& text) {
  return SendItem(synchronizer, document, item, Variant(std::u16string_view(text)));
}

// Fields need no separators: widths {2, 2, 2} read "093005" as 9, 30 and 5. No overflow is
// checked, so widths must stay small enough for a long; nine digits fit.
int ScanStamp(std::u16string_view text, const int (&widths)[3], long (&numbers)[3]) {
  for (long& number : numbers) number = 0;
  size_t at = 0;
  int read = 0;
  for (int field = 0; field < 3; ++field) {
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t' || text[at] == u'\n')) ++at;
    // The width is counted after the white space but includes the sign: with width 2, "-12" gives
    // -1 and leaves the 2 for the next field.
    const size_t end = std::min(text.size(), at + size_t(widths[field]));
    bool negative = false;
    if (at < end && (text[at] == u'-' || text[at] == u'+')) negative = text[at++] == u'-';
    long value = 0;
    const size_t digits = at;
    for (; at < end && text[at] >= u'0' && text[at] <= u'9'; ++at) value = value * 10 + (text[at] - u'0');
    // A field without a digit ends the whole scan, not just that field. "09:30:05" therefore gives
    // 9 and a count of 1, because the second field starts at the colon.
    if (at == digits) break;
    numbers[field] = negative ? -value : value;
    ++read;
  }
  return read;
}

}  // namespace fgdc_sync

namespace fgdc_sync_helper_detail {

// The text of `path` into *text; S_FALSE (empty text) when the element does not exist.
HRESULT ReadText(IMetadataElements* document, const OLECHAR* path, std::u16string* text) {
  // *text is emptied on every outcome, so nothing from an earlier read survives a failure. Callers
  // compare the result with S_OK to tell a present element from an absent one.
  BString value;
  const HRESULT hr = document->GetElementText(BString(path), &value);
  text->clear();
  if (hr == S_OK && value) text->assign(value, SysStringLen(value));
  return hr;
}

// Whether the stamped pass in `date` and `time` is younger than `interval` seconds. A stamp that
// does not hold its three numbers is no stamp.
bool StampYoungerThan(const std::u16string& date, const std::u16string& time, LONG interval) {
  long day[3], clock[3];
  // False means no recent pass is known, so an unreadable stamp lets the synchronization go ahead.
  if (fgdc_sync::ScanStamp(date, {4, 2, 2}, day) < 3 || fgdc_sync::ScanStamp(time, {2, 2, 2}, clock) < 3) return false;
  std::tm stamp{};
  // std::tm counts years from 1900 and months from 0.
  stamp.tm_year = int(day[0] - 1900);
  stamp.tm_mon = int(day[1] - 1);
  stamp.tm_mday = int(day[2]);
  stamp.tm_hour = int(clock[0]);
  stamp.tm_min = int(clock[1]);
  stamp.tm_sec = int(clock[2]);
  // The stamp was written in local time, so mktime has to find out itself whether daylight saving
  // time applied.
  stamp.tm_isdst = -1;
  const std::time_t then = std::mktime(&stamp);
  // mktime carries out-of-range fields over instead of refusing them: month 13 becomes January of
  // the next year. Only a time it cannot represent ends here.
  if (then == std::time_t(-1)) return false;
  // With an interval of 60, a stamp 45 seconds old is younger and one 60 seconds old is not. A
  // stamp in the future gives a negative age and counts as younger for any interval of 0 or more.
  return static_cast<long long>(std::time(nullptr)) - static_cast<long long>(then) < static_cast<long long>(interval);
}

// The sending of one text stamp as an ordinary write.
HRESULT WriteStamp(IPropertyCollection* document, const OLECHAR* path, const std::u16string& text) {
  return document->SetProperty(BString(path), Variant(std::u16string_view(text)));
}

}  // namespace fgdc_sync_helper_detail

HRESULT FGDCSynchronizationHelper::BeginSync(IPropertyCollection* document, LONG mode, LONG interval,
                                             VARIANT_BOOL* proceed) try {
  using namespace fgdc_sync_helper_detail;
  if (!proceed) return E_POINTER;
  *proceed = VARIANT_FALSE;
  // EndSync reads this to know whether there is a marking to restore, so both calls must be made
  // on the same object.
  mode_ = mode;
  HRESULT hr;
  if (mode == 4) {
    auto elements = InterfacePtr<IMetadataElementsEx>::ConstructQuery(document);
    if (!elements) return E_NOINTERFACE;
    // The former marking must be read before it is switched on. A second mode-4 call before
    // EndSync would save the forced value over the document's own.
    if (FAILED(hr = elements->GetSyncMarking(&savedSyncMarking_)) ||
        FAILED(hr = elements->SetSyncMarking(VARIANT_TRUE)))
      return hr;
  } else if (mode != 1) {
    auto elements = InterfacePtr<IMetadataElements>::ConstructQuery(document);
    if (!elements) return E_NOINTERFACE;
    VARIANT_BOOL isNew = VARIANT_FALSE;
    if (FAILED(hr = elements->WasCreatedNew(&isNew))) return hr;
    // The age test and the "Vorn/Sync" switch are not reached when the document is of the wrong
    // kind for mode 2 or 3.
    if ((mode == 2 && !isNew) || (mode == 3 && isNew)) return S_FALSE;
    std::u16string syncSwitch, date, time;
    if (FAILED(hr = ReadText(elements.Get(), u"Vorn/Sync", &syncSwitch))) return hr;
    // Only the exact text "FALSE" stops the pass; an absent element or "false" does not.
    if (hr == S_OK && syncSwitch == u"FALSE") return S_FALSE;
    if (FAILED(hr = ReadText(elements.Get(), u"Vorn/SyncDate", &date))) return hr;
    // S_FALSE here means the date is absent. The age test needs both date and time, so if either
    // is missing the pass goes ahead.
    if (hr == S_OK) {
      if (FAILED(hr = ReadText(elements.Get(), u"Vorn/SyncTime", &time))) return hr;
      if (hr == S_OK && StampYoungerThan(date, time, interval)) return S_FALSE;
    }
  }
  *proceed = VARIANT_TRUE;
  // `hr` may still hold S_FALSE from an absent element, so success is returned explicitly.
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT FGDCSynchronizationHelper::EndSync(IPropertyCollection* document) try {
  using namespace fgdc_sync_helper_detail;
  if (!document) return E_POINTER;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // All stamps come from one clock reading, so date and time cannot fall on different sides of
  // midnight.
  const std::u16string date = MetadataDateText(now), time = MetadataTimeText(now);
  HRESULT hr;
  // BeginSync of a later pass reads the first two stamps to judge its age. The writes run in order
  // and stop at the first failure, leaving those already made in place.
  if (FAILED(hr = WriteStamp(document, u"Vorn/SyncDate", date)) ||
      FAILED(hr = WriteStamp(document, u"Vorn/SyncTime", time)) ||
      FAILED(hr = WriteStamp(document, u"Vorn/ModDate", date)) || FAILED(hr = WriteStamp(document, u"Vorn/ModTime", time)))
    return hr;
  InterfacePtr<IMetadataSyncAgent> synchronizer;
  auto elements = InterfacePtr<IMetadataElements>::ConstructQuery(document);
  // Sending this item is optional: without the interface or the synchronizer it is skipped, and
  // its answer does not affect the result.
  if (elements && SUCCEEDED(fgdc_sync::SharedSynchronizer(synchronizer)))
    fgdc_sync::SendText(synchronizer.Get(), elements.Get(), u"MetadataDate", date);
  // The marking is put back last, so the stamps and "MetadataDate" are still written with it on.
  if (mode_ == 4) {
    auto marking = InterfacePtr<IMetadataElementsEx>::ConstructQuery(document);
    if (!marking) return E_NOINTERFACE;
    if (FAILED(hr = marking->SetSyncMarking(savedSyncMarking_))) return hr;
  }
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

// The format must hold exactly one %d for the index. The text before its "[" has to match a name
// in FGDCSynchronizer's dispatch table exactly, or that synchronizer writes nothing.
HRESULT FGDCSynchronizationHelper::WriteListItem(const OLECHAR* format, IUnknown* object, LONG index,
                                                 IPropertyCollection* document) try {
  auto elements = InterfacePtr<IMetadataElements>::ConstructQuery(document);
  if (!elements) return E_NOINTERFACE;
  InterfacePtr<IMetadataSyncAgent> synchronizer;
  HRESULT hr = fgdc_sync::SharedSynchronizer(synchronizer);
  if (FAILED(hr)) return hr;
  String item;
  // "Entity[%d]" with index 3 becomes "Entity[3]", which SplitItemName later takes apart again.
  item.Format(format, index);
  return fgdc_sync::SendItem(synchronizer.Get(), elements.Get(), item.c_str(), Variant(object));
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

// FGDCSynchronizer passes this name to SyncFeatureClass, which uses the index for "vornterm[n]"
// and "sdtsterm[n]". Giving two classes of one document the same index would make them share those
// elements.
HRESULT FGDCSynchronizationHelper::WriteFeatureClassItem(IUnknown* featureClass, LONG index,
                                                         IPropertyCollection* document) {
  return WriteListItem(u"FeatureClass[%d]", featureClass, index, document);
}

HRESULT FGDCSynchronizationHelper::WriteEntityItem(IUnknown* objectClass, LONG index, IPropertyCollection* document) {
  return WriteListItem(u"Entity[%d]", objectClass, index, document);
}

HRESULT FGDCSynchronizationHelper::WriteRelationshipItem(IUnknown* relationshipClass, LONG index,
                                                         IPropertyCollection* document) {
  return WriteListItem(u"Relationship[%d]", relationshipClass, index, document);
}

// "EntityBrief" has its own builder, apart from the one for "Entity"; names are matched whole, so
// the shared beginning does not confuse them.
HRESULT FGDCSynchronizationHelper::WriteEntityBriefItem(IUnknown* objectClass, LONG index,
                                                        IPropertyCollection* document) {
  return WriteListItem(u"EntityBrief[%d]", objectClass, index, document);
}

HRESULT FGDCSynchronizationHelper::WriteRelationshipBriefItem(IUnknown* relationshipClass, LONG index,
                                                              IPropertyCollection* document) {
  return WriteListItem(u"RelationshipBrief[%d]", relationshipClass, index, document);
}

ComObjectBase* CreateFGDCSynchronizationHelper(IUnknown* outer) {
  return CreateComObject<FGDCSynchronizationHelper>(outer);
}
