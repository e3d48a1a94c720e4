/*
 * Answers small questions about names, owners and workspaces, and converts identifiers, geometry
 * types and GUIDs. The ownership and same-database checks say yes with S_OK and no with S_FALSE,
 * so callers must compare with S_OK instead of testing SUCCEEDED. Ownership is decided by the
 * workspace's own naming interface where there is one, and otherwise by the connection's user
 * property. Both delimiter functions run through one frame and one test, so they agree on which
 * text counts as delimited.
 */
#include "dictionary/identifier_checks.h"

#include "com/error_codes.h"
#include "com/interface_ptr.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_constants.h"
#include "geometry/geometry.h"
#include "interfaces/properties.h"
#include "wendle/bstring.h"
#include "wendle/duplicable.h"
#include "wendle/duplicable_helpers.h"
#include "wendle/guid.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"

namespace {

// The codes of ISqlNameRules::SpecialCharacter for the identifier delimiters.
constexpr LONG kOpeningIdentifierDelimiter = 3;
constexpr LONG kClosingIdentifierDelimiter = 4;

// The dialect's opening and closing identifier delimiters; false when either is missing or empty.
bool GetDelimiters(ISqlNameRules* rules, BString& open, BString& close) {
  rules->SpecialCharacter(kOpeningIdentifierDelimiter, &open);
  rules->SpecialCharacter(kClosingIdentifierDelimiter, &close);
  // The results of the two calls are not looked at; a delimiter that was not supplied shows up
  // here as an empty string. The test also guarantees that IsDelimited can read the first unit of
  // each.
  return open.Length() && close.Length();
}

// Whether `identifier` starts with the first unit of `open` and ends with the first unit of `close`.
bool IsDelimited(const String& identifier, const BString& open, const BString& close) {
  return identifier.GetAt(0) == BSTR(open)[0] && identifier.GetAt(identifier.Length() - 1) == BSTR(close)[0];
}

// The frame of DelimitIdentifier and UndelimitIdentifier: `change` (identifier, open, close) runs
// when the dialect has both delimiters.
template <class Change>
HRESULT ChangeDelimiting(ISqlNameRules* rules, String* identifier, Change change) noexcept {
  if (!rules || !identifier) return S_FALSE;
  return AnswerOutOfMemory([&] {
    BString open, close;
    if (!GetDelimiters(rules, open, close)) return S_FALSE;
    // Each change builds its complete new text before assigning it, which keeps the caller's
    // identifier whole when an allocation fails.
    change(*identifier, open, close);
    return S_OK;
  });
}

// Whether the connection's "USER" property names `owner` (ignoring case); without the property, an
// absent owner counts as owned. Answers S_OK or S_FALSE, or the failure of ConnectionProperties.
HRESULT IsConnectionUser(IWorkspace* workspace, const BString& owner) {
  InterfacePtr<IPropertyCollection> properties;
  HRESULT hr = workspace->ConnectionProperties(properties.Reset());
  if (FAILED(hr)) return hr;
  Variant user;
  if (FAILED(properties->GetProperty(kUserProperty, &user))) return owner.Length() ? S_FALSE : S_OK;
  // The type is checked before bstrVal is read, and SysStringLen takes a null BSTR as length 0.
  // Once the property exists, an absent owner or an empty user counts as not owned, unlike the
  // case above.
  const bool owned = owner.Length() && user.vt == VT_BSTR && SysStringLen(user.bstrVal) &&
                     TextOf(user.bstrVal).CompareNoCase(TextOf(owner).View()) == 0;
  return owned ? S_OK : S_FALSE;
}

}  // namespace

HRESULT IsOwnedByConnectedUser(IWorkspace* workspace, const String& qualifiedName) {
  auto rules = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace);
  if (!rules) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    BString database, owner, table;
    HRESULT hr = rules->SplitQualifiedName(BString(qualifiedName), &database, &owner, &table);
    if (FAILED(hr)) return hr;
    auto naming = InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace);
    if (!naming) return IsConnectionUser(workspace, owner);
    // The result of the next call is dropped, so this preset value is what turns a call that fails
    // without writing into S_FALSE.
    VARIANT_BOOL connected = VARIANT_FALSE;
    naming->IsConnectedUser(owner, &connected);
    return connected ? S_OK : S_FALSE;
  });
}

bool IsValidNameText(const OLECHAR* text) noexcept {
  if (!text || !*text) return false;
  for (; *text; ++text) {
    if (*text == u' ' || *text == u'\t' || *text == u'\b' || *text == u'\n') return false;
  }
  return true;
}

HRESULT GeometryTypeToCLSID(LONG geometryType, CLSID* classId) noexcept {
  if (!classId) return E_POINTER;
  static constexpr const CLSID* kClasses[] = {&CLSID_PointGeometry, &CLSID_MultipointGeometry, &CLSID_LineGeometry,
                                              &CLSID_PolygonGeometry};
  // The range test must come before the table is indexed. Types count from 1 and the table from 0,
  // so type 3 reads entry 2, the line class, while 0 and 5 are refused.
  if (geometryType < 1 || geometryType > LONG(std::size(kClasses))) return kGeometryTypeNotSupported;
  *classId = *kClasses[geometryType - 1];
  return S_OK;
}

HRESULT NewGuidText(String* text) noexcept {
  if (!text) return E_POINTER;
  GUID guid;
  const HRESULT hr = CoCreateGuid(&guid);
  if (FAILED(hr)) return hr;
  return AnswerOutOfMemory([&] {
    // The braced text has 38 units; starting one unit in and taking 38 - 2 = 36 drops both braces.
    const std::u16string braced = Guid(guid).Text();
    *text = String(braced.c_str() + 1, LONG(braced.size()) - 2);
    return S_OK;
  });
}

HRESULT DelimitIdentifier(ISqlNameRules* rules, String* identifier) noexcept {
  return ChangeDelimiting(rules, identifier, [](String& text, const BString& open, const BString& close) {
    if (!IsDelimited(text, open, close)) text = TextOf(open) + text + TextOf(close);
  });
}

HRESULT UndelimitIdentifier(ISqlNameRules* rules, String* identifier) noexcept {
  return ChangeDelimiting(rules, identifier, [](String& text, const BString& open, const BString& close) {
    // With square brackets as delimiters, [Roads] has 7 units, and the 5 from index 1 on give
    // Roads. One unit is cut from each side whatever the length of the delimiters, so undoing
    // DelimitIdentifier relies on delimiters of one unit.
    if (IsDelimited(text, open, close)) text = text.Mid(1, text.Length() - 2);
  });
}

HRESULT IsSameDatabase(IUnknown* first, IUnknown* second) noexcept {
  if (!first || !second) return E_POINTER;
  if (SameObject(first, second)) return S_OK;
  auto firstContents = InterfacePtr<IDuplicable>::ConstructQuery(first);
  auto secondContents = InterfacePtr<IDuplicable>::ConstructQuery(second);
  if (!firstContents || !secondContents) return E_NOINTERFACE;
  VARIANT_BOOL equal = VARIANT_FALSE;
  if (FAILED(firstContents->ContentEquals(secondContents.Get(), &equal))) return E_FAIL;
  // Different contents settle the answer before IWorkspaceIdentity is requested, so this S_FALSE
  // is also given for a first workspace that lacks that interface.
  if (!equal) return S_FALSE;
  auto identity = InterfacePtr<IWorkspaceIdentity>::ConstructQuery(first);
  if (!identity) return E_NOINTERFACE;
  VARIANT_BOOL same = VARIANT_FALSE;
  // Only the first workspace is asked, so swapping the arguments can change the outcome, for
  // instance when just one of them has IWorkspaceIdentity.
  if (FAILED(identity->IsSameDatabase(second, &same))) return E_FAIL;
  return same ? S_OK : S_FALSE;
}
