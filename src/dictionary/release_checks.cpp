/*
 * Finds which release a workspace's geodatabase records and compares it with the known releases.
 * Data runs one way: ReadReleaseRecord takes three numbers from the first row of the release
 * table, LookupReleaseIndex turns them into a position in kGeodatabaseReleases, and the yes-or-no
 * questions test that position through AnswerReleaseQuestion. Since the list runs oldest first,
 * comparing two positions compares two releases. A position of -1 means an unknown release, and no
 * result is kept between calls.
 */
#include "dictionary/release_checks.h"

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/interface_ptr.h"
#include "interfaces/provider.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "ole/error_info.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"
#include "workspace/stored_number.h"
#include "workspace/system_table_schema.h"

namespace {

constexpr LONG kWorkspaceTypeMultiUser = 2;  // a server: no release-table fallback

// Opens the workspace's release table: GDB_Release, else (but in a workspace of type 2)
// GDB_ReleaseInfo. `qualifiedRelease` receives the qualified GDB_Release name. A fall-back that
// opens GDB_ReleaseInfo clears the thread's error information: the failed first open is handled
// (an older file has no GDB_Release), and what it left would be carried by the next reported error.
HRESULT OpenReleaseTable(IWorkspace* workspace, IWorkspaceTableAccess* access, ISystemTableNaming* naming,
                         BString& qualifiedRelease, IRowTable** table) {
  naming->QualifySystemTableName(GDB_Release::kTable, &qualifiedRelease);
  const HRESULT opened = access->OpenTable(qualifiedRelease, table);
  if (SUCCEEDED(opened)) return opened;
  // The type is asked only after the first open has failed. It starts at 0, so a WorkspaceType
  // call that leaves it unset leads to the fall-back.
  LONG type = 0;
  workspace->WorkspaceType(&type);
  if (type == kWorkspaceTypeMultiUser) return opened;
  BString qualifiedInfo;
  naming->QualifySystemTableName(GDB_ReleaseInfo::kTable, &qualifiedInfo);
  const HRESULT fellBack = access->OpenTable(qualifiedInfo, table);
  if (SUCCEEDED(fellBack)) SetErrorInfo(0, nullptr);
  return fellBack;
}

// The index of the workspace's release, answered through *answer by `question`; the frame of the
// three release questions.
template <class Question>
HRESULT AnswerReleaseQuestion(IWorkspace* workspace, VARIANT_BOOL* answer, Question question) {
  if (!workspace || !answer) return E_POINTER;
  *answer = VARIANT_FALSE;
  LONG index = -1;
  const HRESULT hr = GetReleaseIndex(workspace, &index);
  if (FAILED(hr)) return hr;
  *answer = question(index) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

}  // namespace

HRESULT ReadReleaseRecord(IWorkspace* workspace, LONG* major, LONG* minor, LONG* bugfix) {
  if (!workspace || !major || !minor || !bugfix) return E_POINTER;
  *major = *minor = *bugfix = 0;
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  auto naming = InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace);
  if (!access || !naming) return E_NOINTERFACE;

  BString qualifiedRelease;
  InterfacePtr<IRowTable> table;
  HRESULT hr = OpenReleaseTable(workspace, access.Get(), naming.Get(), qualifiedRelease, table.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(hr = table->Search(nullptr, VARIANT_TRUE, cursor.Reset()))) return hr;

  LONG* const outputs[] = {major, minor, bugfix};
  const BSTR columns[] = {GDB_Release::Major, GDB_Release::Minor, GDB_Release::Bugfix};
  LONG positions[3];
  // All three columns are located before a row is fetched, so a missing column is reported even
  // for an empty table. The preset -1 makes a FindField that writes nothing count as "not found".
  for (int i = 0; i < 3; ++i) {
    positions[i] = -1;
    cursor->FindField(columns[i], &positions[i]);
    if (positions[i] < 0) return ReportError(kFieldNotFound, &IID_IWorkspace, qualifiedRelease);
  }
  InterfacePtr<IStoredRow> row;
  // An empty table leaves here with S_FALSE and the outputs still 0.
  if ((hr = cursor->NextRow(row.Reset())) != S_OK) return hr;
  for (int i = 0; i < 3; ++i) {
    Variant value;
    if (FAILED(hr = row->GetValue(positions[i], &value))) return hr;
    *outputs[i] = StoredInteger(value);
  }
  return S_OK;
}

HRESULT GetReleaseIndex(IWorkspace* workspace, LONG* index) {
  if (!workspace || !index) return E_POINTER;
  LONG major = 0, minor = 0, bugfix = 0;
  const HRESULT hr = ReadReleaseRecord(workspace, &major, &minor, &bugfix);
  // S_FALSE passes this test: an empty table gives 0.0.0, which is looked up like any other
  // release, yields -1 and is answered with S_OK.
  if (FAILED(hr)) return hr;
  *index = LookupReleaseIndex(major, minor, bugfix);
  return S_OK;
}

LONG LookupReleaseIndex(LONG major, LONG minor, LONG bugfix) noexcept {
  const GeodatabaseRelease release{major, minor, bugfix};
  // Searches from the newest down: 1.2.0 is compared at 5 and 4 and found at 3. The counter is
  // signed so that the loop can end below 0.
  for (LONG i = LONG(kGeodatabaseReleases.size()) - 1; i >= 0; --i)
    if (kGeodatabaseReleases[size_t(i)] == release) return i;
  return -1;
}

HRESULT IsLaterThanFirstRelease(IWorkspace* workspace, VARIANT_BOOL* answer) {
  // Position 0 is the first release itself and -1 an unknown one; both answer FALSE.
  return AnswerReleaseQuestion(workspace, answer, [](LONG index) { return index > 0; });
}

HRESULT IsCurrentRelease(IWorkspace* workspace, VARIANT_BOOL* answer) {
  return AnswerReleaseQuestion(workspace, answer,
                               [](LONG index) { return index == LONG(kGeodatabaseReleases.size()) - 1; });
}

HRESULT IsReleaseAtLeast(IWorkspace* workspace, LONG major, LONG minor, LONG bugfix, VARIANT_BOOL* answer) {
  if (!workspace || !answer) return E_POINTER;
  *answer = VARIANT_FALSE;
  // For 1.2.0 `asked` is 3: a workspace at 1.3.0 (5) answers TRUE, one at 1.1.0 (2) FALSE.
  const LONG asked = LookupReleaseIndex(major, minor, bugfix);
  if (asked < 0) return E_INVALIDARG;
  bool unknown = false;
  // `unknown` is captured by reference to carry the -1 case out of the frame, which would answer
  // it as a plain FALSE. As `asked` is at least 0 here, *answer is FALSE in that case too.
  const HRESULT hr = AnswerReleaseQuestion(workspace, answer, [&](LONG index) {
    unknown = index < 0;
    return index >= asked;
  });
  // A failed read keeps its own code; the lambda has not run then and `unknown` is still false.
  return SUCCEEDED(hr) && unknown ? E_INVALIDARG : hr;
}
