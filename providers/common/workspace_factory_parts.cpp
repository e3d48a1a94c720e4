/*
 * Converts property sets to connection strings and back, and supplies the class IDs, flags,
 * connection keys and workspace cache that factories hand out. WriteConnectionString quotes
 * through ConnectionValue what ParseConnectionString, behind ReadConnectionString, would otherwise
 * split or misread, so the two sides must change together. Results are built in local holders and
 * handed over once complete. The only state kept between calls is the cache and the process ID it
 * was made in.
 */
#include "common/workspace_factory_parts.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "com/out_of_memory_guard.h"
#include "com/registration.h"
#include "common/report_failure.h"
#include "interfaces/names.h"
#include "ole/categories.h"
#include "ole/hand_out.h"
#include "ole/safearray.h"
#include "wendle/bstring.h"
#include "wendle/uid.h"
#include "wendle/variant.h"

namespace {

// A value written in a connection string: quoted when it holds ";" or a quote, or has an outer space.
std::u16string ConnectionValue(std::u16string_view value) {
  // An empty value stays unquoted: NAME= reads back as an empty value, since the parser takes the
  // text up to the next semicolon.
  const bool quoted = value.find_first_of(u";\"") != std::u16string_view::npos ||
                      (!value.empty() && (value.front() == u' ' || value.back() == u' '));
  if (!quoted) return std::u16string(value);
  std::u16string text = u"\"";
  for (char16_t unit : value) {
    text += unit;
    // Doubling lets the parser tell an inner quote from the closing one: a;b"c is written as
    // "a;b""c".
    if (unit == u'"') text += u'"';
  }
  return text + u"\"";
}

// The (name, value) pairs of a connection string, or false when it is malformed.
bool ParseConnectionString(std::u16string_view text, std::vector<std::pair<std::u16string, std::u16string>>& pairs) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t equals = text.find(u'=', at);
    const size_t end = text.find(u';', at);
    // The next semicolon comes before any equals sign, so the part starting here has no name and
    // value to split.
    if (end != std::u16string_view::npos && (equals == std::u16string_view::npos || end < equals)) {
      if (end != at) return false;  // a part without "="; empty parts (";;") are skipped
      ++at;
      continue;
    }
    // In A=1;B no equals sign follows the last part, and in =1 the name is empty; both are
    // refused.
    if (equals == std::u16string_view::npos || equals == at) return false;
    std::u16string name(text.substr(at, equals - at));
    std::u16string value;
    at = equals + 1;
    if (at < text.size() && text[at] == u'"') {
      for (++at;; ++at) {
        if (at >= text.size()) return false;
        if (text[at] == u'"') {
          // This step and the loop's own together pass both quotes of a doubled pair, which adds
          // one quote to the value.
          if (at + 1 < text.size() && text[at + 1] == u'"') {
            value += u'"';
            ++at;
            continue;
          }
          ++at;
          break;
        }
        value += text[at];
      }
      // Only a semicolon or the end may follow the closing quote, so A="x"y is refused.
      if (at < text.size() && text[at] != u';') return false;
    } else {
      // Without a further semicolon find gives npos, and min turns that into the end of the text.
      // Only the first equals sign splits: A=b=c gives the value b=c.
      const size_t stop = std::min(text.find(u';', at), text.size());
      value = std::u16string(text.substr(at, stop - at));
      at = stop;
    }
    // Steps over the semicolon; one at the very end finishes the loop, so A=1; is accepted.
    if (at < text.size()) ++at;
    pairs.emplace_back(std::move(name), std::move(value));
  }
  return true;
}

}  // namespace

HRESULT HandOutFactoryClassId(const CLSID& classId, IUID** uid) {
  if (!uid) return E_POINTER;
  *uid = nullptr;
  // The object stays here until its GUID is set, so a failure releases it and the caller's pointer
  // stays null.
  InterfacePtr<IUID> made;
  HRESULT hr = made.CreateInstance(CLSID_UID, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = made->SetGuid(classId, 0);
  if (FAILED(hr)) return ReportFailure(hr, IID_IWorkspaceProviderFactory, {});
  *uid = made.Detach();
  return S_OK;
}

HRESULT HandOutFactoryFlag(VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  value->vt = VT_BOOL;
  value->boolVal = VARIANT_FALSE;
  return S_OK;
}

void EnterWorkspaceFactoryCategory(const CLSID& classId) {
  InterfacePtr<ICatInformation> categories;
  // ULONG(-1) with a null list leaves required categories out of the test. Any answer but S_OK, a
  // failure included, goes on to the registration.
  if (SUCCEEDED(categories.CreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER)) &&
      categories->IsClassOfCategories(classId, 1, &CATID_WorkspaceFactories, ULONG(-1), nullptr) == S_OK)
    return;
  RegisterImplementedCategory(classId, CATID_WorkspaceFactories);
}

HRESULT WriteConnectionString(IPropertyCollection* properties, BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  return GuardOutOfMemory(IID_IWorkspaceFactoryConnectionString, [&] {
    std::u16string written;
    Variant names, values;
    if (properties) {
      HRESULT hr = properties->GetAllProperties(&names, &values);
      if (FAILED(hr)) return ReportFailure(hr, IID_IWorkspaceFactoryConnectionString, {});
    }
    // With null properties, or names that are not an array of strings, the bound stays -1, the
    // loop does not run and the text is empty.
    LONG upper = -1;
    if (names.vt == (VT_ARRAY | VT_BSTR)) SafeArrayGetUBound(names.parray, 1, &upper);
    for (LONG index = 0; index <= upper; ++index) {
      BSTR* name = nullptr;
      VARIANT* value = nullptr;
      SafeArrayPtrOfIndex(names.parray, &index, reinterpret_cast<void**>(&name));
      SafeArrayPtrOfIndex(values.parray, &index, reinterpret_cast<void**>(&value));
      const std::u16string nameText = WideTextOf(*name);
      // Names are written without quotes, so one holding an equals sign or a semicolon would be
      // split in the wrong place when read back.
      if (value->vt != VT_BSTR || nameText.empty() || nameText.find_first_of(u"=;") != std::u16string::npos)
        return ReportFailure(E_INVALIDARG, IID_IWorkspaceFactoryConnectionString,
                             u"the property cannot be written in a connection string: " + nameText);
      written += (index ? u";" : u"") + nameText + u"=" + ConnectionValue(WideTextOf(value->bstrVal));
    }
    return HandOutText(written, text);
  });
}

HRESULT ReadConnectionString(BSTR text, IPropertyCollection** properties) {
  if (!properties) return E_POINTER;
  *properties = nullptr;
  return GuardOutOfMemory(IID_IWorkspaceFactoryConnectionString, [&] {
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    // The whole text is parsed before the property set is made, so a malformed string creates no
    // object.
    if (!ParseConnectionString(WideTextOf(text), pairs))
      return ReportFailure(E_INVALIDARG, IID_IWorkspaceFactoryConnectionString,
                           u"not a connection string: " + WideTextOf(text));
    InterfacePtr<IPropertyCollection> made;
    HRESULT hr = made.CreateInstance(CLSID_PropertySet, nullptr, CLSCTX_INPROC_SERVER);
    // After the first failure the remaining pairs are passed over and hr keeps that failure. A
    // name that occurs twice is set twice, in the order of the text.
    for (const auto& [name, value] : pairs)
      if (SUCCEEDED(hr)) hr = made->SetProperty(BString(name.c_str()), Variant(value.c_str()));
    if (FAILED(hr)) return ReportFailure(hr, IID_IWorkspaceFactoryConnectionString, {});
    *properties = made.Detach();
    return S_OK;
  });
}

HRESULT OpenWorkspacesOfThread::Cache(IWorkspaceCache** cache) {
  const pid_t process = ::getpid();
  // A fork copies cache_ and process_ but changes the process ID: a list made in process 100 no
  // longer matches in its child 101, which makes a new one.
  if (!cache_ || process_ != process) {
    InterfacePtr<IWorkspaceCache> made;
    const HRESULT hr = made.CreateInstance(CLSID_WorkspaceCache, nullptr, CLSCTX_INPROC_SERVER);
    // Both members are still unchanged here, so the next call tries again.
    if (FAILED(hr)) return hr;
    // In a forked child this releases the child's copy of the parent's cache: only that copy's count
    // changes, and the parent's workspaces are never reached.
    cache_ = std::move(made);
    process_ = process;
  }
  *cache = cache_.Get();
  return S_OK;
}

HRESULT HandOutConnectionKey(const std::u16string& key, VARIANT* out) {
  if (!out) return E_POINTER;
  // Leaves *out as VT_EMPTY should copying the key run out of memory.
  VariantInit(out);
  return GuardOutOfMemory(IID_IWorkspaceConnection, [&] {
    Variant made(key.c_str());
    *out = made.Detach();
    return S_OK;
  });
}
