// The ownership and identifier checks: ownership through the SQLite workspace's system-table naming
// and, for a workspace without it, through the connection's "USER" property; name texts, geometry
// classes, GUID texts, the dialect's identifier delimiters, and whether two workspaces reach one
// database.
#include <set>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "dictionary/identifier_checks.h"
#include "dictionary/workspace_stand_in.h"
#include "geometry/geometry.h"
#include "test_support/sqlite_fixture.h"

namespace sqlite_test {
namespace {

using dictionary_test::WorkspaceStandIn;

using IdentifierChecksTest = SqliteTest;

// A connection property set holding "DATABASE" and, unless `user` is VT_EMPTY, "USER".
InterfacePtr<IPropertyCollection> Connection(const Variant& user) {
  // EXPECT rather than ASSERT, because an ASSERT macro returns without a value and so does not
  // compile in a function that returns a pointer.
  auto properties = Create<IPropertyCollection>(CLSID_PropertySet);
  EXPECT_EQ(properties->SetProperty(BString(u"DATABASE"), Variant(u"/tmp/x.geodatabase")), S_OK);
  if (user.vt != VT_EMPTY) {
    // The key is spelled "User" here while the comments name the property "USER"; the cases with a
    // user pass only if the check finds it under this spelling.
    EXPECT_EQ(properties->SetProperty(BString(u"User"), user), S_OK);
  }
  return properties;
}

TEST_F(IdentifierChecksTest, OwnershipThroughTheSystemTableNaming) {
  // The SQLite workspace's connected user is the empty owner.
  EXPECT_EQ(IsOwnedByConnectedUser(workspace_.Get(), u"Parcels"), S_OK);
  // An owner part makes the name foreign to the empty owner, with or without a database part
  // before it.
  EXPECT_EQ(IsOwnedByConnectedUser(workspace_.Get(), u"survey.Parcels"), S_FALSE);
  EXPECT_EQ(IsOwnedByConnectedUser(workspace_.Get(), u"db.survey.Parcels"), S_FALSE);
  EXPECT_EQ(IsOwnedByConnectedUser(nullptr, u"Parcels"), E_POINTER);
  WorkspaceStandIn withoutRules(workspace_.Get(), 1, {IID_ISqlNameRules});
  EXPECT_EQ(IsOwnedByConnectedUser(&withoutRules, u"Parcels"), E_POINTER);
}

// Hiding ISystemTableNaming forces the check onto the connection's user. The two routes differ for
// an unqualified name: it is owned when the property is absent, but not when the property is
// there, even as an empty text.
TEST_F(IdentifierChecksTest, OwnershipThroughTheConnectionUser) {
  const struct {
    Variant user;  // VT_EMPTY: no "USER" property
    const char16_t* name;
    HRESULT expected;
  } cases[] = {
      {Variant(), u"Parcels", S_OK},  // no property: an absent owner is owned
      {Variant(), u"survey.Parcels", S_FALSE},
      {Variant(u"Survey"), u"survey.Parcels", S_OK},  // equal ignoring case
      {Variant(u"Survey"), u"SURVEY.Parcels", S_OK},
      {Variant(u"Survey"), u"db.survey.Parcels", S_OK},
      {Variant(u"Survey"), u"other.Parcels", S_FALSE},
      {Variant(u"Survey"), u"Parcels", S_FALSE},  // with the property an absent owner is never owned
      {Variant(u""), u"Parcels", S_FALSE},
      {Variant(int32_t(5)), u"5.Parcels", S_FALSE},  // a user that is not text
  };
  for (const auto& c : cases) {
    // bstrVal is read only under VT_BSTR. For the int32_t user the same union holds a number,
    // which must not be followed as a pointer.
    SCOPED_TRACE(Utf16ToUtf8(c.name) + " as " + (c.user.vt == VT_BSTR ? Utf16ToUtf8(c.user.bstrVal) : "non-text"));
    WorkspaceStandIn standIn(workspace_.Get(), 1, {IID_ISystemTableNaming});
    standIn.SetConnectionProperties(Connection(c.user).Get());
    EXPECT_EQ(IsOwnedByConnectedUser(&standIn, c.name), c.expected);
  }
}

// Space, tab, line feed and backspace make a name invalid, while a carriage return, umlauts, a
// hyphen and "#" pass. Empty and null texts are invalid too, without a crash on null.
TEST_F(IdentifierChecksTest, NameTextsGeometryClassesAndGuidTexts) {
  const struct {
    const char16_t* text;
    bool valid;
  } names[] = {{u"Parcels", true}, {u"land_use", true}, {u"land use", false}, {u"land\tuse", false},
               {u"land\nuse", false}, {u"land\buse", false}, {u"land\ruse", true}, {u"ÄÖ-#", true},
               {u"", false}, {nullptr, false}};
  for (const auto& name : names) {
    EXPECT_EQ(IsValidNameText(name.text), name.valid) << Utf16ToUtf8(name.text ? name.text : u"<null>");
  }

  // The index is the geometry type: 1 is point, 2 multipoint, 3 line and 4 polygon. The null
  // entries at 0 and 5 are the unsupported neighbours on either side of that range.
  const CLSID* classes[] = {nullptr, &CLSID_PointGeometry, &CLSID_MultipointGeometry, &CLSID_LineGeometry,
                            &CLSID_PolygonGeometry, nullptr};
  for (LONG type = 0; type < LONG(std::size(classes)); ++type) {
    // Preset to an unrelated class ID, so that a refused type can be seen to leave the output as
    // it was.
    CLSID classId = CLSID_PropertySet;
    EXPECT_EQ(GeometryTypeToCLSID(type, &classId), classes[type] ? S_OK : kGeometryTypeNotSupported) << type;
    EXPECT_EQ(classId, classes[type] ? *classes[type] : CLSID_PropertySet) << type;
  }
  // Type -1 is unsupported as well, so E_POINTER shows that the missing output is reported ahead
  // of the bad type.
  EXPECT_EQ(GeometryTypeToCLSID(-1, nullptr), E_POINTER);

  std::set<std::u16string> texts;
  for (int i = 0; i < 50; ++i) {
    String text;
    ASSERT_EQ(NewGuidText(&text), S_OK);
    const std::u16string guid(text.View());
    // The loop below expects the plain form without braces: 32 upper-case hex digits in groups of
    // 8, 4, 4, 4 and 12, which puts the hyphens at 8, 13, 18 and 23.
    ASSERT_EQ(guid.size(), 36u);
    for (size_t at = 0; at < guid.size(); ++at) {
      const bool hyphen = at == 8 || at == 13 || at == 18 || at == 23;
      EXPECT_TRUE(hyphen ? guid[at] == u'-' : (guid[at] >= u'0' && guid[at] <= u'9') || (guid[at] >= u'A' && guid[at] <= u'F'))
          << Utf16ToUtf8(guid);
    }
    texts.insert(guid);
  }
  // A set drops duplicates, so a repeated GUID would leave fewer than 50 entries.
  EXPECT_EQ(texts.size(), 50u);
  EXPECT_EQ(NewGuidText(nullptr), E_POINTER);
}

// A text counts as delimited when it both starts and ends with the quote. With a quote only in
// front it is wrapped whole, quote included. A lone quote is its own start and end, so delimiting
// leaves it alone and undelimiting empties it.
TEST_F(IdentifierChecksTest, IdentifierDelimitersOfTheDialect) {
  auto rules = As<ISqlNameRules>(workspace_);  // delimits with double quotes
  const struct {
    const char16_t* identifier;
    const char16_t* delimited;
    const char16_t* undelimited;
  } cases[] = {
      {u"Parcels", u"\"Parcels\"", u"Parcels"},
      {u"\"Parcels\"", u"\"Parcels\"", u"Parcels"},
      {u"\"Parcels", u"\"\"Parcels\"", u"\"Parcels"},
      {u"", u"\"\"", u""},
      {u"\"\"", u"\"\"", u""},
      {u"\"", u"\"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.identifier));
    String text(c.identifier);
    EXPECT_EQ(DelimitIdentifier(rules.Get(), &text), S_OK);
    EXPECT_EQ(text.View(), std::u16string_view(c.delimited));
    EXPECT_EQ(DelimitIdentifier(rules.Get(), &text), S_OK);  // twice delimits once
    EXPECT_EQ(text.View(), std::u16string_view(c.delimited));
    // The text was delimited in place above, so the original must be restored before the opposite
    // direction is tried.
    text = c.identifier;
    EXPECT_EQ(UndelimitIdentifier(rules.Get(), &text), S_OK);
    EXPECT_EQ(text.View(), std::u16string_view(c.undelimited));
  }
  String text(u"Parcels");
  // Without rules there is no delimiter to apply: both calls answer S_FALSE and leave the text
  // unchanged.
  EXPECT_EQ(DelimitIdentifier(nullptr, &text), S_FALSE);
  EXPECT_EQ(UndelimitIdentifier(nullptr, &text), S_FALSE);
  EXPECT_EQ(text.View(), u"Parcels");
}

TEST_F(IdentifierChecksTest, SameDatabaseWhenBothWorkspacesOpenOneFile) {
  ASSERT_EQ(test_support::CreateGeodatabase(factory_.Get(), folder_.path(), "other.geodatabase"), S_OK);
  auto sameFile = OpenApart(path_);
  auto otherFile = Open(Wide(folder_.path()) + u"/other.geodatabase");
  auto table = CreateTable(u"Parcels", MakeFields({{u"OBJECTID", kFieldTypeOID}}));
  auto propertySet = Create<IUnknown>(CLSID_PropertySet);
  WorkspaceStandIn withoutIdentity(workspace_.Get(), 1, {IID_IWorkspaceIdentity});
  const struct {
    const char* what;
    IUnknown* first;
    IUnknown* second;
    HRESULT expected;
  } cases[] = {
      {"one object twice", workspace_.Get(), workspace_.Get(), S_OK},
      {"two workspaces of one file", workspace_.Get(), sameFile.Get(), S_OK},
      {"two files", workspace_.Get(), otherFile.Get(), S_FALSE},
      {"a workspace and a property set", workspace_.Get(), propertySet.Get(), S_FALSE},
      {"a workspace and a table (no IDuplicable)", workspace_.Get(), table.Get(), E_NOINTERFACE},
      {"a first without IWorkspaceIdentity", static_cast<IWorkspace*>(&withoutIdentity), sameFile.Get(), E_NOINTERFACE},
      {"no second", workspace_.Get(), nullptr, E_POINTER},
      {"no first", nullptr, workspace_.Get(), E_POINTER},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSameDatabase(c.first, c.second), c.expected) << c.what;
}

}  // namespace
}  // namespace sqlite_test
