// FGDCSynchronizationHelper: where a dataset is kept and how big it is.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "interfaces/properties.h"
#include "ole/bstr.h"
#include "interfaces/workspace.h"
#include "metadata/fgdc_synchronization_helper.h"
#include "ole/safearray.h"
#include "system/files.h"
#include "system/text.h"
#include "wendle/directory_cursor.h"
#include "wendle/file_system_path.h"
#include "wendle/string.h"
#include "wendle/unc_name.h"
#include "wendle/variant.h"

namespace fgdc_sync_location_detail {

// The bytes of a file, or of the files directly in a folder (hidden entries left out); 64-bit sums.
uint64_t StoredBytes(const std::u16string& path) {
  // A size that cannot be had counts as 0 here and in the loop below, so the total leaves that
  // file out and no failure reaches the caller.
  if (!FileSystemPath(path).IsDirectory()) return FileSize(path).value_or(0);
  uint64_t total = 0;
  DirectoryCursor cursor;
  if (!cursor.Open(path)) return 0;
  // Entry names come without their folder, so each needs the prefix; the test avoids a doubled
  // "/". back() needs a non-empty path.
  const std::u16string folder = path.back() == u'/' ? path : path + u'/';
  DirectoryCursor::Entry entry;
  while (cursor.Next(&entry)) {
    if (entry.isHidden || entry.isSystem) continue;
    total += FileSize(folder + entry.name).value_or(0);
  }
  return total;
}

// Entry `i` of a VT_ARRAY|VT_BSTR or VT_ARRAY|VT_VARIANT as text (empty when it holds none).
std::u16string TextAt(const VARIANT& array, LONG i) {
  Variant entry, text;
  if (array.vt == (VT_ARRAY | VT_BSTR)) {
    // SafeArrayGetElement hands out a copy of the string that the caller must free, so the copy
    // goes into `entry`, which then owns it.
    BSTR value = nullptr;
    if (FAILED(SafeArrayGetElement(array.parray, &i, &value))) return {};
    entry.vt = VT_BSTR;
    entry.bstrVal = value;
  } else if (FAILED(SafeArrayGetElement(array.parray, &i, &entry))) {
    return {};
  }
  // The conversion also takes entries that are not strings: a VT_I4 of 5151 reads as "5151", while
  // a VT_NULL does not convert and reads as empty.
  if (FAILED(VariantChangeType(&text, &entry, 0, VT_BSTR)) || !text.bstrVal) return {};
  return std::u16string(text.bstrVal, SysStringLen(text.bstrVal));
}

// Lower-case letters do not count as word units, so the text must be upper-cased before it is
// tested.
bool IsWordUnit(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'; }

// Where the first password setting of an upper-cased text starts ("PASSWORD=", "Pwd =",
// "ENCRYPTED_PASSWORD:"): the start of the word holding the key; npos when there is none.
size_t PasswordSettingAt(const std::u16string& upper) {
  size_t first = std::u16string::npos;
  for (const std::u16string_view key : {u"PASSWORD", u"PASSWD", u"PWD"}) {
    // `first` has no word unit before it, so a hit at or after it cannot walk back past it. The
    // search for each key can therefore stop there.
    for (size_t at = upper.find(key); at != std::u16string::npos && at < first; at = upper.find(key, at + 1)) {
      size_t after = at + key.size();
      while (after < upper.size() && (upper[after] == u' ' || upper[after] == u'\t')) ++after;
      // The key counts only when "=" or ":" follows, with blanks allowed between: "PWD =X" is a
      // setting, "PASSWORDS=X" is not, and neither is a key that ends the text.
      if (after == upper.size() || (upper[after] != u'=' && upper[after] != u':')) continue;
      // Walking back takes in a prefix of the key: in "DB;ENCRYPTED_PASSWORD=X" the key is found
      // at 13 and the start moves back to 3, just after the ";".
      size_t start = at;
      while (start > 0 && IsWordUnit(upper[start - 1])) --start;
      first = start;
    }
  }
  return first;
}

// `value` cut before the first password setting it holds, with the separators before it: a
// connection value that carries a password ("gis1;PASSWORD=...") keeps only what precedes it.
std::u16string WithoutPassword(const std::u16string& value) {
  // The offset is found in the folded text but cuts the original, which holds only while FoldUpper
  // keeps the length. Without a setting, npos becomes the full size. "gis1;PASSWORD=x" gives 5,
  // and the trimming below makes it 4. Trailing separators go even when there is no password.
  size_t end = std::min(PasswordSettingAt(FoldUpper(value)), value.size());
  while (end > 0 && std::u16string_view(u" \t;,").find(value[end - 1]) != std::u16string_view::npos) --end;
  return value.substr(0, end);
}

}  // namespace fgdc_sync_location_detail

namespace fgdc_sync {

// Pairs are appended to *texts, which is not cleared first. When either result is not an array,
// nothing is added and the answer is still S_OK.
HRESULT ConnectionTexts(IPropertyCollection* properties, ConnectionTextList* texts) {
  if (!properties) return E_FAIL;
  Variant names, values;
  const HRESULT hr = properties->GetAllProperties(&names, &values);
  if (FAILED(hr)) return hr;
  if (!(names.vt & VT_ARRAY) || !(values.vt & VT_ARRAY)) return S_OK;
  // A bound that cannot be read leaves -1, so the loop does not run. The names set the count, and
  // a name without a matching value is paired with empty text.
  LONG upper = -1;
  SafeArrayGetUBound(names.parray, 1, &upper);
  for (LONG i = 0; i <= upper; ++i) {
    texts->emplace_back(fgdc_sync_location_detail::TextAt(names, i), fgdc_sync_location_detail::TextAt(values, i));
  }
  return S_OK;
}

// The connection text of a database server: only these parts, each without a password it carries.
std::u16string ServerConnectionText(const ConnectionTextList& texts) {
  // INSTANCE and SERVICE share one slot, and an empty later value also clears an earlier one:
  // INSTANCE "5151" followed by SERVICE "" leaves no Service part.
  std::u16string server, service, database, user, version;
  for (const auto& [name, value] : texts) {
    std::u16string* part = nullptr;
    if (name == u"SERVER") part = &server;
    else if (name == u"INSTANCE" || name == u"SERVICE") part = &service;
    else if (name == u"DATABASE") part = &database;
    else if (name == u"USER") part = &user;
    else if (name == u"VERSION") part = &version;
    // Names are compared exactly, in upper case. A property with another name, such as PASSWORD,
    // leaves `part` null and never reaches the text.
    if (part) *part = fgdc_sync_location_detail::WithoutPassword(value);
  }
  std::u16string text;
  const std::pair<const char16_t*, const std::u16string*> parts[] = {
      {u"Server=", &server}, {u"Service=", &service}, {u"Database=", &database}, {u"User=", &user},
      {u"Version=", &version}};
  for (const auto& [label, value] : parts) {
    if (value->empty()) continue;
    if (!text.empty()) text += u"; ";
    text += label + *value;
  }
  return text;
}

}  // namespace fgdc_sync

HRESULT FGDCSynchronizationHelper::WriteFileLocationItems(BSTR path, LONG, IPropertyCollection* document) try {
  auto elements = InterfacePtr<IMetadataElements>::ConstructQuery(document);
  if (!elements) return E_NOINTERFACE;
  std::u16string location;
  // A null path is read as empty text, since SysStringLen gives 0 for null.
  HRESULT hr = GetUNCName(std::u16string_view(path ? path : u"", SysStringLen(path)), &location);
  if (FAILED(hr)) return hr;
  InterfacePtr<IMetadataSyncAgent> synchronizer;
  if (FAILED(hr = fgdc_sync::SharedSynchronizer(synchronizer))) return hr;
  // The synchronizer's answer is dropped for both items, so a refused location neither stops the
  // size from being sent nor changes the S_OK result.
  fgdc_sync::SendText(synchronizer.Get(), elements.Get(), u"DatasetLocation", location);
  const uint64_t bytes = fgdc_sync_location_detail::StoredBytes(location);
  String size;
  // Megabytes are units of 1024 * 1024 bytes: 1572864 bytes give "1.500", and a file of 524 bytes
  // or fewer gives "0.000".
  size.Format(u"%.3f", double(bytes) / 1048576.0);
  fgdc_sync::SendText(synchronizer.Get(), elements.Get(), u"DatasetSize", std::u16string(size.View()));
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}

HRESULT FGDCSynchronizationHelper::WriteWorkspaceLocationItem(IDataset* dataset, IPropertyCollection* document) try {
  auto elements = InterfacePtr<IMetadataElements>::ConstructQuery(document);
  if (!elements) return E_NOINTERFACE;
  if (!dataset) return S_OK;
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = dataset->Workspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  if (!workspace) return E_FAIL;
  LONG type = 0;
  if (FAILED(hr = workspace->WorkspaceType(&type))) return hr;
  InterfacePtr<IPropertyCollection> properties;
  if (FAILED(hr = workspace->ConnectionProperties(properties.Reset()))) return hr;
  fgdc_sync::ConnectionTextList texts;
  if (FAILED(hr = fgdc_sync::ConnectionTexts(properties.Get(), &texts))) return hr;
  std::u16string location;
  if (type == 1) {
    // The first DATABASE property is taken here, whereas ServerConnectionText keeps the last one.
    // Without one, nothing is sent and the call still succeeds.
    const auto database = std::find_if(texts.begin(), texts.end(), [](const auto& p) { return p.first == u"DATABASE"; });
    if (database == texts.end()) return S_OK;
    if (FAILED(hr = GetUNCName(database->second, &location))) return hr;
  } else if (type == 2) {
    // With no usable part this text is empty, and it is sent all the same.
    location = fgdc_sync::ServerConnectionText(texts);
  } else {
    // The properties have already been read by now, so a failure to read them is returned even for
    // a workspace type that sends nothing.
    return S_OK;
  }
  InterfacePtr<IMetadataSyncAgent> synchronizer;
  if (FAILED(hr = fgdc_sync::SharedSynchronizer(synchronizer))) return hr;
  fgdc_sync::SendText(synchronizer.Get(), elements.Get(), u"DatasetLocation", location);
  return S_OK;
} catch (const std::bad_alloc&) {
  return E_OUTOFMEMORY;
}
