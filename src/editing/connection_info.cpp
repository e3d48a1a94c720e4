/*
 * Converts workspace names to and from a one-line text that carries no credentials, and opens a
 * name under properties loaded from a stream. The text is the connection string, a semicolon, the
 * ProgID marker and the factory's ProgID, so reading it means cutting at the marker and checking
 * the ProgID before a name is made from the two halves. Both functions that work on a caller's
 * name change its connection properties for a moment, so each holds on to the earlier set and puts
 * it back before answering.
 */
#include "editing/connection_info.h"
#include "ole/bstr.h"

#include <string>
#include <string_view>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "datasets/workspace_name.h"
#include "dictionary/answer_out_of_memory.h"
#include "interfaces/properties.h"
#include "ole/object_creation.h"
#include "ole/safearray.h"
#include "ole/stream.h"
#include "system/text.h"
#include "wendle/bstring.h"
#include "wendle/duplicable_helpers.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"

namespace connection_info_detail {
namespace {

// Shared by the writing and the reading side; a change here makes texts that are already stored
// unreadable.
constexpr std::u16string_view kProgIdMarker = u"ProgID=";

// Whether a property name is one of the credentials a connection text never carries.
bool IsCredential(std::u16string_view name) {
  return CompareNoCase(name, u"USER") == 0 || CompareNoCase(name, u"PASSWORD") == 0;
}

// Removes every credential property of `properties`, whatever the letter case of its name.
HRESULT RemoveCredentials(IPropertyCollection* properties) {
  // The names come from an array fetched before the loop, so removing a property does not shift
  // the indexes still to be visited. The first removal that fails ends the loop and is the answer.
  Variant names, values;
  HRESULT hr = properties->GetAllProperties(&names, &values);
  if (FAILED(hr)) return hr;
  // Anything but an array of strings counts as having no names to check, which is a success.
  if (names.vt != (VT_ARRAY | VT_BSTR)) return S_OK;
  // Stays -1 if the bound cannot be read, so the loop then runs zero times; an upper bound of 2
  // visits indexes 0, 1 and 2.
  LONG upper = -1;
  SafeArrayGetUBound(names.parray, 1, &upper);
  for (LONG index = 0; index <= upper && SUCCEEDED(hr); ++index) {
    // Points at the element inside the array, which keeps ownership of the string; it must not be
    // freed here.
    BSTR* name = nullptr;
    SafeArrayPtrOfIndex(names.parray, &index, reinterpret_cast<void**>(&name));
    if (IsCredential(WideTextOf(*name))) hr = properties->RemoveProperty(*name);
  }
  return hr;
}

// The connection string of `name` computed while its properties lack the credentials; the name's
// properties are `kept` again afterwards.
HRESULT ConnectionStringWithoutCredentials(IWorkspaceConnectionString* name, IPropertyCollection* kept,
                                           BString& connection) {
  // The credentials are removed from a second copy, because `kept` must still hold them when it is
  // set back.
  InterfacePtr<IPropertyCollection> stripped;
  HRESULT hr = DuplicateAs(kept, stripped.Reset());
  if (SUCCEEDED(hr)) hr = RemoveCredentials(stripped.Get());
  if (SUCCEEDED(hr)) hr = name->SetConnectionProperties(stripped.Get());
  if (SUCCEEDED(hr)) hr = name->ConnectionString(&connection);
  // Runs whatever failed above, so the name does not stay without its credentials. The earlier
  // failure takes precedence in the answer; a failed restore is reported only when all else
  // succeeded.
  const HRESULT restored = name->SetConnectionProperties(kept);
  return FAILED(hr) ? hr : restored;
}

// The factory ProgID of `name`; empty when it has no factory or the ProgID cannot be read.
std::u16string FactoryProgIdOf(IWorkspaceName* name) {
  BString progId;
  return SUCCEEDED(name->FactoryProgID(&progId)) ? WideTextOf(progId) : std::u16string();
}

// Whether `progId` names a class registered as a workspace factory.
bool IsWorkspaceFactoryProgId(const std::u16string& progId) {
  // Two steps: the registry must turn the ProgID into a class ID, and that class must count as a
  // workspace factory. No object is created by the test.
  CLSID classId{};
  return SUCCEEDED(CLSIDFromProgID(progId.c_str(), &classId)) && IsWorkspaceFactoryClass(classId);
}

// The position of "ProgID=" in `text`, ignoring case; npos when absent.
size_t FindProgIdMarker(std::u16string_view text) {
  // The bound is written as a sum because the sizes are unsigned: subtracting 7 from the size of a
  // shorter text would wrap around. A text of exactly 7 units is tested at position 0 only. The
  // first match wins.
  for (size_t at = 0; at + kProgIdMarker.size() <= text.size(); ++at)
    if (CompareNoCase(text.substr(at, kProgIdMarker.size()), kProgIdMarker) == 0) return at;
  return std::u16string_view::npos;
}

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool IsWhiteSpace(char16_t unit) { return unit == u' ' || (unit >= u'\t' && unit <= u'\r'); }

// A new WorkspaceName of the factory `progId` holding the connection string `connection`.
HRESULT NewWorkspaceName(const std::u16string& progId, const std::u16string& connection,
                         InterfacePtr<IWorkspaceName>& name) {
  // The ProgID is set before the connection string, since it is the factory that interprets the
  // string. `name` is assigned only after each step has succeeded.
  InterfacePtr<IWorkspaceConnectionString> made;
  HRESULT hr = made.CreateInstance(CLSID_WorkspaceName, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = made->SetFactoryProgID(BString(progId.c_str()));
  if (SUCCEEDED(hr)) hr = made->SetConnectionString(BString(connection.c_str()));
  if (SUCCEEDED(hr)) name = InterfacePtr<IWorkspaceName>(made.Get());
  return hr;
}

// A new PropertySet loaded from `source`, which must answer IStream.
HRESULT LoadProperties(IUnknown* source, InterfacePtr<IPropertyCollection>& properties) {
  // Reading begins at the stream's current position; nothing here rewinds it.
  auto stream = InterfacePtr<IStream>::ConstructQuery(source);
  if (!stream) return E_INVALIDARG;
  HRESULT hr = properties.CreateInstance(CLSID_PropertySet, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  auto persist = InterfacePtr<IPersistStream>::ConstructQuery(properties);
  return persist ? persist->Load(stream.Get()) : E_NOINTERFACE;
}

// Opens `name` as it is now set up, as IWorkspace.
HRESULT OpenAsWorkspace(IWorkspaceName* name, InterfacePtr<IWorkspace>& workspace) {
  // Opening goes through the name's moniker interface, which yields a plain IUnknown that must
  // then answer IWorkspace.
  auto moniker = InterfacePtr<INameMoniker>::ConstructQuery(name);
  if (!moniker) return E_NOINTERFACE;
  InterfacePtr<IUnknown> opened;
  HRESULT hr = moniker->Open(opened.Reset());
  if (SUCCEEDED(hr)) hr = opened->QueryInterface(IID_IWorkspace, reinterpret_cast<void**>(workspace.Reset()));
  return hr;
}

}  // namespace
}  // namespace connection_info_detail

namespace GDBReplicationUtil {

LONG GetConnectionInfo(IWorkspaceName* name, BSTR* text) {
  using namespace connection_info_detail;
  if (!text) return E_POINTER;
  *text = nullptr;
  if (!name) return E_INVALIDARG;
  return AnswerOutOfMemory([&]() -> HRESULT {
    auto connectionName = InterfacePtr<IWorkspaceConnectionString>::ConstructQuery(name);
    if (!connectionName) return E_NOINTERFACE;
    // `kept` is a duplicate taken before anything is changed, and it is what the name holds in the
    // end.
    InterfacePtr<IPropertyCollection> properties, kept;
    HRESULT hr = name->ConnectionProperties(properties.Reset());
    if (SUCCEEDED(hr)) hr = DuplicateAs(properties.Get(), kept.Reset());
    BString connection;
    if (SUCCEEDED(hr)) hr = ConnectionStringWithoutCredentials(connectionName.Get(), kept.Get(), connection);
    if (FAILED(hr)) return hr;
    if (SysStringLen(connection) == 0) return E_FAIL;
    return HandOutText(WideTextOf(connection) + u";" + std::u16string(kProgIdMarker) + FactoryProgIdOf(name), text);
  });
}

LONG GetWorkspaceFromConnectionString(OLECHAR* text, IWorkspaceName** name) {
  using namespace connection_info_detail;
  if (!name) return E_POINTER;
  *name = nullptr;
  return AnswerOutOfMemory([&]() -> HRESULT {
    // A null text is read as an empty one, so it ends as E_INVALIDARG for want of a marker.
    const std::u16string_view whole(text ? text : u"");
    const size_t marker = FindProgIdMarker(whole);
    if (marker == std::u16string_view::npos) return E_INVALIDARG;
    // With "DATABASE=x;ProgID=a.B " the marker is at 11, the ProgID starts at 18 and loses its
    // trailing blank, and the first 11 units, "DATABASE=x;", become the connection string.
    std::u16string progId(whole.substr(marker + kProgIdMarker.size()));
    while (!progId.empty() && IsWhiteSpace(progId.back())) progId.pop_back();
    // Checked before any name is created, so a text with an unknown ProgID leaves nothing to undo.
    if (!IsWorkspaceFactoryProgId(progId)) return E_INVALIDARG;
    InterfacePtr<IWorkspaceName> made;
    const HRESULT hr = NewWorkspaceName(progId, std::u16string(whole.substr(0, marker)), made);
    if (SUCCEEDED(hr)) *name = made.Detach();
    return hr;
  });
}

LONG OpenWorkspaceFromConnectionInfo(IWorkspaceName* name, IUnknown* properties, IWorkspace** workspace) {
  using namespace connection_info_detail;
  if (!workspace) return E_POINTER;
  *workspace = nullptr;
  if (!name) return E_INVALIDARG;
  return AnswerOutOfMemory([&]() -> HRESULT {
    InterfacePtr<IPropertyCollection> loaded, kept;
    // The stream is loaded before the name is touched; a bad stream therefore leaves the name as
    // it was.
    HRESULT hr = LoadProperties(properties, loaded);
    if (SUCCEEDED(hr)) hr = name->ConnectionProperties(kept.Reset());
    if (SUCCEEDED(hr)) hr = name->SetConnectionProperties(loaded.Get());
    if (FAILED(hr)) return hr;
    InterfacePtr<IWorkspace> opened;
    hr = OpenAsWorkspace(name, opened);
    // Set back before the result of opening is looked at, so a failed open restores the properties
    // too. If only the restore fails, `opened` releases the workspace and the caller gets none.
    const HRESULT restored = name->SetConnectionProperties(kept.Get());
    if (FAILED(hr)) return hr;
    if (FAILED(restored)) return restored;
    *workspace = opened.Detach();
    return S_OK;
  });
}

}  // namespace GDBReplicationUtil
