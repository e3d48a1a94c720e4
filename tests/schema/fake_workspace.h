// A small stand-in for a provider's workspace in the schema tests: IWorkspace with connection
// properties, and ISqlNameRules answering the way the SQLite provider does (identifiers delimited by
// double quotes, names split at dots as they stand, no database or owner parts when a name is
// built). `withOwners` makes it a dialect that keeps owners ("owner.table"). It records the parts
// it was asked to qualify.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "interfaces/provider.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "ole/bstr.h"

namespace schema_test {

// A workspace without SQL naming rules.
class PlainWorkspace : public ComObject<IWorkspace> {
 public:
  PlainWorkspace() : ComObjectOn(nullptr) {}

  // What ConnectionProperties hands out; null makes it fail with E_FAIL.
  IPropertyCollection* properties = nullptr;  // weak: the test holds it

  // The out pointer is written before the check, so it is null whenever E_FAIL is answered. On
  // success the caller receives a reference of its own and must release it; the workspace itself
  // holds none, so the test's collection has to outlive its use here.
  HRESULT ConnectionProperties(IPropertyCollection** out) override {
    *out = properties;
    if (!properties) return E_FAIL;
    properties->AddRef();
    return S_OK;
  }
  HRESULT WorkspaceFactory(IWorkspaceProviderFactory** factory) override { return ReturnNotImplemented(factory); }
  HRESULT DatasetsOfType(LONG type, IEnumDataset** datasets) override { return ReturnNotImplemented(type, datasets); }
  // The comma expression stores the value and then yields S_OK as the result. The out pointer is
  // dereferenced directly, so callers must pass a real one.
  HRESULT WorkspaceType(LONG* type) override { return *type = 1, S_OK; }
  HRESULT PathName(BSTR* path) override { return ReturnNotImplemented(path); }
  HRESULT RequiresDatasetOwnership(VARIANT_BOOL* required) override { return *required = VARIANT_FALSE, S_OK; }
  HRESULT SkipsDictionaryLookups(VARIANT_BOOL* skips) override { return *skips = VARIANT_FALSE, S_OK; }
  HRESULT Reserved8() override { return ReturnNotImplemented(); }
  HRESULT ExecuteSQL(BSTR statement) override { return ReturnNotImplemented(statement); }
};

// Adds ISqlNameRules to the plain workspace, so a test chooses between a workspace with naming
// rules and one without by choosing the class. The public members can be changed between calls:
// `built` collects what was asked, while `buildResult` and the delimiters steer later answers.
class FakeSqlWorkspace final : public ComObjectOn<PlainWorkspace, ISqlNameRules> {
 public:
  explicit FakeSqlWorkspace(bool withOwners = false) : withOwners_(withOwners) {}

  // The (database, owner, table) of every BuildQualifiedName call; its answer.
  std::vector<std::array<std::u16string, 3>> built;
  // Any failure code set here makes BuildQualifiedName answer that code with a null name, which
  // lets a test follow its caller's error path.
  HRESULT buildResult = S_OK;
  // The identifier delimiters SpecialCharacter answers (codes 3 and 4).
  std::u16string openDelimiter = u"\"", closeDelimiter = u"\"";

  HRESULT BuildQualifiedName(BSTR database, BSTR owner, BSTR table, BSTR* name) override {
    // Recorded before the result is decided, so calls that are made to fail appear in `built` too.
    // A null argument is recorded as an empty string and cannot be told from an empty one.
    built.push_back({Text(database), Text(owner), Text(table)});
    *name = nullptr;
    if (FAILED(buildResult)) return buildResult;
    std::u16string result = Text(table);
    // Each part goes in front of what is already there, so the owner must be added before the
    // database. With owners, ("db", "me", "roads") grows from "roads" to "me.roads" to
    // "db.me.roads", and an empty owner gives "db.roads". Without owners, the database and owner
    // are left out.
    if (withOwners_) {
      if (!Text(owner).empty()) result = Text(owner) + u"." + result;
      if (!Text(database).empty()) result = Text(database) + u"." + result;
    } else if (result.find(u'.') != std::u16string::npos) {
      // A dot inside a table name would read as a separator, so "a.b" becomes "\"a.b\"" while
      // "roads" stays bare. The quotes are literal here: changing openDelimiter or closeDelimiter
      // affects only SpecialCharacter.
      result = u"\"" + result + u"\"";
    }
    *name = SysAllocString(result.c_str());
    return S_OK;
  }
  HRESULT QualifyColumnName(BSTR table, BSTR column, BSTR* name) override {
    return ReturnNotImplemented(table, column, name);
  }
  HRESULT SplitQualifiedName(BSTR name, BSTR* database, BSTR* owner, BSTR* table) override {
    const std::u16string text = Text(name);
    // The first and last dots decide the split: no dot means a table alone, one dot means owner
    // and table, more mean database, owner and table. Quotes have no special meaning.
    const size_t first = text.find(u'.'), last = text.rfind(u'.');
    // Parts that the name lacks stay empty and are answered as allocated empty strings, not as
    // null. All three strings are the caller's to free.
    std::u16string parts[3];
    if (first == std::u16string::npos) {
      parts[2] = text;
    } else if (first == last) {
      parts[1] = text.substr(0, first), parts[2] = text.substr(first + 1);
    } else {
      // The middle part runs between the two dots: in "db.me.roads" they stand at 2 and 5, so its
      // length is 5 - 2 - 1 = 2, "me". Further dots stay in the owner: "a.b.c.d" gives "a", "b.c"
      // and "d".
      parts[0] = text.substr(0, first), parts[1] = text.substr(first + 1, last - first - 1);
      parts[2] = text.substr(last + 1);
    }
    *database = SysAllocString(parts[0].c_str());
    *owner = SysAllocString(parts[1].c_str());
    *table = SysAllocString(parts[2].c_str());
    return S_OK;
  }
  HRESULT SplitColumnName(BSTR name, BSTR* database, BSTR* owner, BSTR* table, BSTR* column) override {
    return ReturnNotImplemented(name, database, owner, table, column);
  }
  // Two codes are known, 10 and 14. Any other code still answers S_OK, with an empty string, so a
  // caller must look at the text to learn that there is no such function.
  HRESULT FunctionName(LONG code, BSTR* name) override {
    *name = SysAllocString(code == 10 ? u"LOWER" : code == 14 ? u"UPPER" : u"");
    return S_OK;
  }
  HRESULT SpecialCharacter(LONG code, BSTR* text) override {
    // The code is the index into this array, and slot 0 only fills the place of an unused code.
    // The array is built anew on each call, so it picks up the delimiters as the test has set them
    // by then. Codes outside 1 to 6 answer an empty string and never reach the array.
    const std::u16string characters[] = {u"", u"%", u"_", openDelimiter, closeDelimiter, u"", u""};
    *text = SysAllocString(code >= 1 && code <= 6 ? characters[code].c_str() : u"");
    return S_OK;
  }
  HRESULT ReservedWords(IEnumBSTR** words) override { return ReturnNotImplemented(words); }
  HRESULT InvalidCharacters(BSTR* characters) override { return ReturnNotImplemented(characters); }
  HRESULT ReservedOperation1() override { return ReturnNotImplemented(); }
  HRESULT ReservedOperation2() override { return ReturnNotImplemented(); }
  HRESULT ComparisonsNeedUpper(VARIANT_BOOL* needed) override { return *needed = VARIANT_FALSE, S_OK; }

 private:
  // Turns a null BSTR into an empty string, so the methods above need no null checks on their
  // inputs. The length comes from the BSTR itself, not from a search for a terminator.
  static std::u16string Text(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

  bool withOwners_;
};

// A table answering IRowTable (only OIDFieldName) and IDataset (only Name and Workspace).
class FakeTable final : public ComObject<IRowTable, IDataset> {
 public:
  // The workspace may be null; Workspace() then fails with E_FAIL, which gives tests a table that
  // belongs to no workspace.
  FakeTable(std::u16string name, std::u16string oidFieldName, IWorkspace* workspace)
      : ComObjectOn(nullptr), name_(std::move(name)), oidFieldName_(std::move(oidFieldName)), workspace_(workspace) {}

  HRESULT OIDFieldName(BSTR* name) override { return *name = SysAllocString(oidFieldName_.c_str()), S_OK; }
  HRESULT Name(BSTR* name) override { return *name = SysAllocString(name_.c_str()), S_OK; }
  HRESULT Workspace(IWorkspace** workspace) override {
    *workspace = workspace_.Get();
    // The out pointer has already been set to null at this point, so the caller never sees a stale
    // value beside E_FAIL. On success the reference added below is the caller's.
    if (!workspace_) return E_FAIL;
    workspace_->AddRef();
    return S_OK;
  }

  // From here to Select stand the IRowTable methods this table does not support. They pass their
  // arguments to ReturnNotImplemented, so a test whose code under test starts to need one of them
  // must give it a real body first.
  HRESULT FindField(BSTR a, LONG* b) override { return ReturnNotImplemented(a, b); }
  HRESULT Fields(IFieldList** a) override { return ReturnNotImplemented(a); }
  HRESULT Indexes(IIndexList** a) override { return ReturnNotImplemented(a); }
  HRESULT AddField(IFieldDefinition* a) override { return ReturnNotImplemented(a); }
  HRESULT DeleteField(IFieldDefinition* a) override { return ReturnNotImplemented(a); }
  HRESULT AddIndex(IIndexDefinition* a) override { return ReturnNotImplemented(a); }
  HRESULT DeleteIndex(IIndexDefinition* a) override { return ReturnNotImplemented(a); }
  HRESULT HasOID(VARIANT_BOOL* a) override { return ReturnNotImplemented(a); }
  HRESULT ClassID(IUID** a) override { return ReturnNotImplemented(a); }
  HRESULT ExtensionClassID(IUID** a) override { return ReturnNotImplemented(a); }
  HRESULT Extension(IUnknown** a) override { return ReturnNotImplemented(a); }
  HRESULT ExtensionProperties(IPropertyCollection** a) override { return ReturnNotImplemented(a); }
  HRESULT CreateRow(IStoredRow** a) override { return ReturnNotImplemented(a); }
  HRESULT GetRow(LONG a, IStoredRow** b) override { return ReturnNotImplemented(a, b); }
  HRESULT GetRows(VARIANT a, VARIANT_BOOL b, IRowCursor** c) override { return ReturnNotImplemented(a, b, c); }
  HRESULT CreateRowBuffer(IRowValues** a) override { return ReturnNotImplemented(a); }
  HRESULT UpdateSearchedRows(IRowFilter* a, IRowValues* b) override { return ReturnNotImplemented(a, b); }
  HRESULT DeleteSearchedRows(IRowFilter* a) override { return ReturnNotImplemented(a); }
  HRESULT RowCount(IRowFilter* a, LONG* b) override { return ReturnNotImplemented(a, b); }
  HRESULT Search(IRowFilter* a, VARIANT_BOOL b, IRowCursor** c) override { return ReturnNotImplemented(a, b, c); }
  HRESULT Update(IRowFilter* a, VARIANT_BOOL b, IRowCursor** c) override { return ReturnNotImplemented(a, b, c); }
  HRESULT Insert(VARIANT_BOOL a, IRowCursor** b) override { return ReturnNotImplemented(a, b); }
  HRESULT Select(IRowFilter* a, LONG b, LONG c, IWorkspace* d, IObjectIdSelection** e) override {
    return ReturnNotImplemented(a, b, c, d, e);
  }

  // The same holds for the rest of IDataset, of which just Name and Workspace have real answers.
  HRESULT FullName(INameMoniker** a) override { return ReturnNotImplemented(a); }
  HRESULT BrowseName(BSTR* a) override { return ReturnNotImplemented(a); }
  HRESULT SetBrowseName(BSTR a) override { return ReturnNotImplemented(a); }
  HRESULT Type(LONG* a) override { return ReturnNotImplemented(a); }
  HRESULT Category(BSTR* a) override { return ReturnNotImplemented(a); }
  HRESULT Subsets(IEnumDataset** a) override { return ReturnNotImplemented(a); }
  HRESULT PropertySet(IPropertyCollection** a) override { return ReturnNotImplemented(a); }
  HRESULT CanCopy(VARIANT_BOOL* a) override { return ReturnNotImplemented(a); }
  HRESULT Copy(BSTR a, IWorkspace* b, IDataset** c) override { return ReturnNotImplemented(a, b, c); }
  HRESULT CanDelete(VARIANT_BOOL* a) override { return ReturnNotImplemented(a); }
  HRESULT Delete() override { return ReturnNotImplemented(); }
  HRESULT CanRename(VARIANT_BOOL* a) override { return ReturnNotImplemented(a); }
  HRESULT Rename(BSTR a) override { return ReturnNotImplemented(a); }

 private:
  std::u16string name_;
  std::u16string oidFieldName_;
  // Held through InterfacePtr, unlike PlainWorkspace::properties, which is a raw pointer that the
  // test has to keep alive.
  InterfacePtr<IWorkspace> workspace_;
};

}  // namespace schema_test
