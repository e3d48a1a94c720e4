// XmlPropertySet: element paths, creation modes, sync marks, counts, attributes and deletes.
#include "metadata/metadata_fixture.h"

namespace {

// Drives the path operations of the property set on small literal documents and compares return
// codes and the exact saved XML. The tests load a starting document through the fixture, act
// through its Set helper or directly on elements_, and read the outcome back with helpers such as
// Xml, Get, Count and JoinValues. Outside the mode table, which reloads for each row, a document
// carries over from one step to the next, so later expectations rest on earlier ones. kProcsteps
// holds two members so that zero-based indexes can name an existing member, the one just past the
// end, or one further off.
constexpr char kProcsteps[] =
    "<metadata><dataqual><lineage><procstep><procdesc>one</procdesc></procstep>"
    "<procstep><procdesc>two</procdesc></procstep></lineage></dataqual></metadata>";

}  // namespace

TEST_F(MetadataDocumentTest, WritesByPathInEveryCreationMode) {
  // `after` is the whole document expected after the call, on refusals too, so a stray change
  // anywhere fails the row. S_FALSE marks a mode whose condition ruled the write out. E_FAIL does
  // not imply a rollback: for procstep[5] the empty procstep and procdesc stay and only the value
  // is not written.
  struct Case {
    const char* start;
    const char* path;
    LONG mode;
    HRESULT hr;
    const char* after;
  } cases[] = {
      // Mode 0: write what is selected, else create.
      {"<m><a>old</a></m>", "a", 0, S_OK, "<m><a>v</a></m>"},
      {"<m/>", "a/b/c", 0, S_OK, "<m><a><b><c>v</c></b></a></m>"},
      {"<m><a/><a/></m>", "a", 0, S_OK, "<m><a>v</a><a>v</a></m>"},
      // Mode 1: only when missing.
      {"<m><a>old</a></m>", "a", 1, S_FALSE, "<m><a>old</a></m>"},
      {"<m/>", "a", 1, S_OK, "<m><a>v</a></m>"},
      // Mode 2: only when present.
      {"<m/>", "a", 2, S_FALSE, "<m/>"},
      {"<m><a>old</a></m>", "a", 2, S_OK, "<m><a>v</a></m>"},
      // Mode 3: a new element at the end under every element the leading part selects.
      {"<m><a><b>1</b></a><a/></m>", "a/b", 3, S_OK, "<m><a><b>1</b><b>v</b></a><a><b>v</b></a></m>"},
      {"<m/>", "x/y", 3, S_OK, "<m><x><y>v</y></x></m>"},
      {"<m><p>1</p></m>", "p", 3, S_OK, "<m><p>1</p><p>v</p></m>"},
      // An unknown mode acts as mode 0.
      {"<m><a>old</a></m>", "a", 7, S_OK, "<m><a>v</a></m>"},
      // An index one past the end appends that member; further past, one member and a failure.
      {kProcsteps, "dataqual/lineage/procstep[2]/procdesc", 0, S_OK,
       "<metadata><dataqual><lineage><procstep><procdesc>one</procdesc></procstep><procstep><procdesc>two</procdesc>"
       "</procstep><procstep><procdesc>v</procdesc></procstep></lineage></dataqual></metadata>"},
      {kProcsteps, "dataqual/lineage/procstep[5]/procdesc", 0, E_FAIL,
       "<metadata><dataqual><lineage><procstep><procdesc>one</procdesc></procstep><procstep><procdesc>two</procdesc>"
       "</procstep><procstep><procdesc/></procstep></lineage></dataqual></metadata>"},
      {kProcsteps, "dataqual/lineage/procstep[1]/procdesc", 0, S_OK,
       "<metadata><dataqual><lineage><procstep><procdesc>one</procdesc></procstep><procstep><procdesc>v</procdesc>"
       "</procstep></lineage></dataqual></metadata>"},
      // A leading "/" goes behind the root name too, and selects nothing to create.
      {"<m/>", "/m/a", 0, E_FAIL, "<m/>"},
  };
  for (const Case& c : cases) {
    // The reload must succeed before the row means anything, hence ASSERT; the checks below it use
    // EXPECT so that one failing row does not hide the others.
    ASSERT_EQ(S_OK, Load(c.start)) << c.start;
    EXPECT_EQ(c.hr, Set(c.path, "v", c.mode)) << c.path << " mode " << c.mode;
    EXPECT_EQ(c.after, Xml()) << c.path << " mode " << c.mode;
  }
}

// The three "a" elements differ on purpose: one already holds a "b", one holds another child, one
// is empty. Each must gain exactly one new "b" after whatever it already holds.
TEST_F(MetadataDocumentTest, ModeThreeLeavesNoMarkerUnderAnyLeadingElement) {
  ASSERT_EQ(S_OK, Load("<m><a><b>1</b></a><a><c/></a><a/></m>"));
  ASSERT_EQ(S_OK, Set("a/b", "x", 3));
  EXPECT_EQ("<m><a><b>1</b><b>x</b></a><a><c/><b>x</b></a><a><b>x</b></a></m>", Xml());
  ASSERT_EQ(S_OK, Set("a/b", "y", 3, true));
  EXPECT_EQ(std::string::npos, Xml().find("__NEW__"));
  VARIANT values;
  ASSERT_EQ(S_OK, elements_->GetAttributeValues(MetaText("a/b"), MetaText("Sync"), &values));
  // Values come in document order, one for each "b". The first "a" holds "1", "x" and "y", giving
  // null, null, TRUE; the other two hold "x" and "y", giving null, TRUE each. Only the second
  // write passed the synchronizer flag, so only "y" is marked.
  EXPECT_EQ("<null>|<null>|TRUE|<null>|TRUE|<null>|TRUE", JoinValues(&values));
}

// The last argument of Set makes the write a synchronizer write. Such a write answers S_OK even
// when it leaves an element alone, so only the XML shows what happened. An existing element is
// overwritten only if it carries Sync="TRUE" in exactly that case: "lower", with "true", keeps its
// text.
TEST_F(MetadataDocumentTest, SynchronizerWritesRespectTheMark) {
  ASSERT_EQ(S_OK, Load("<m><user>mine</user><auto Sync=\"TRUE\">old</auto><lower Sync=\"true\">x</lower></m>"));
  EXPECT_EQ(S_OK, Set("user", "sync", 0, true));
  EXPECT_EQ(S_OK, Set("auto", "sync", 0, true));
  EXPECT_EQ(S_OK, Set("lower", "sync", 0, true));
  EXPECT_EQ(S_OK, Set("fresh", "sync", 0, true));
  EXPECT_EQ("<m><user>mine</user><auto Sync=\"TRUE\">sync</auto><lower Sync=\"true\">x</lower>"
            "<fresh Sync=\"TRUE\">sync</fresh></m>",
            Xml());
  // An ordinary write takes the mark away; the next synchronizer write leaves the element alone.
  EXPECT_EQ(S_OK, Set("auto", "edited"));
  EXPECT_EQ(S_OK, Set("auto", "sync again", 0, true));
  EXPECT_EQ("<auto>edited</auto>", Xml("auto"));
  // Sync marking: synchronizer writes overwrite and mark.
  ASSERT_EQ(S_OK, elements_->SetSyncMarking(VARIANT_TRUE));
  // Starts as the opposite of the expected answer, so a getter that writes nothing fails the
  // check.
  VARIANT_BOOL marking = VARIANT_FALSE;
  ASSERT_EQ(S_OK, elements_->GetSyncMarking(&marking));
  EXPECT_EQ(VARIANT_TRUE, marking);
  // The same call left "user" alone earlier, because it had no mark; with marking on it is
  // overwritten and gains one.
  EXPECT_EQ(S_OK, Set("user", "sync", 0, true));
  EXPECT_EQ("<user Sync=\"TRUE\">sync</user>", Xml("user"));
  // VARIANT_TRUE is -1, and 1 does not count as true here: marking was on before this call and
  // reads back as off after it.
  ASSERT_EQ(S_OK, elements_->SetSyncMarking(1));
  ASSERT_EQ(S_OK, elements_->GetSyncMarking(&marking));
  EXPECT_EQ(VARIANT_FALSE, marking);
}

// The third argument of SetElement is the kind of the value. Kind 0 turns the number 12 into text
// but refuses null; kinds 1, 3 and 4 refuse a number.
TEST_F(MetadataDocumentTest, ChecksValuesByKind) {
  ASSERT_EQ(S_OK, Load("<m/>"));
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 12;
  EXPECT_EQ(S_OK, elements_->SetElement(MetaText("n"), number, 0, 0, VARIANT_FALSE));
  EXPECT_EQ("<n>12</n>", Xml("n"));
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  EXPECT_EQ(E_INVALIDARG, elements_->SetElement(MetaText("z"), null, 0, 0, VARIANT_FALSE));
  EXPECT_EQ(E_INVALIDARG, elements_->SetElement(MetaText("z"), number, 1, 0, VARIANT_FALSE));
  EXPECT_EQ(E_INVALIDARG, elements_->SetElement(MetaText("z"), number, 3, 0, VARIANT_FALSE));
  EXPECT_EQ(E_INVALIDARG, elements_->SetElement(MetaText("z"), number, 4, 0, VARIANT_FALSE));
  // A link marks the element and keeps its text; other kinds write nothing.
  ASSERT_EQ(S_OK, elements_->SetElement(MetaText("n"), null, 2, 0, VARIANT_FALSE));
  // Kind 2 accepts the null that kind 0 refused, since it only sets the attribute; the text 12 is
  // from the first write.
  EXPECT_EQ("<n VornPropertyType=\"Link\">12</n>", Xml("n"));
  ASSERT_EQ(S_OK, elements_->SetElement(MetaText("k"), number, 9, 0, VARIANT_FALSE));
  // Kind 9 writes no value, yet the path is still created, hence the empty "k". No "z" appears, so
  // the refused writes above created nothing.
  EXPECT_EQ("<m><n VornPropertyType=\"Link\">12</n><k/></m>", Xml());
  EXPECT_EQ("<empty>", Get("z"));
}

// The count is not simply the number of matching elements: a single "c" with mixed content counts
// 3, while a single "t" holding only text and an empty "e" count 1. A path that selects nothing
// answers S_FALSE, a malformed one E_FAIL, both with a count of 0.
TEST_F(MetadataDocumentTest, CountsElementsAndTheirLeadingNodes) {
  ASSERT_EQ(S_OK, Load("<m><p><d>1</d></p><p><d>2</d></p><p><d>3</d></p><t>text</t><e/>"
                       "<c><!--note-->lead<x/><y/></c></m>"));
  struct Case {
    const char* path;
    HRESULT hr;
    LONG count;
  } cases[] = {{"p", S_OK, 3},     {"t", S_OK, 1},         {"e", S_OK, 1},          {"c", S_OK, 3},
               {"none", S_FALSE, 0}, {"/m/p", S_OK, 3},   {"/other", S_FALSE, 0},  {"p[", E_FAIL, 0}};
  for (const Case& c : cases) {
    HRESULT hr = S_OK;
    EXPECT_EQ(c.count, Count(c.path, &hr)) << c.path;
    EXPECT_EQ(c.hr, hr) << c.path;
  }
  EXPECT_EQ(E_POINTER, elements_->CountElements(MetaText("p"), nullptr));
}

TEST_F(MetadataDocumentTest, SetsAttributesAndListsThem) {
  ASSERT_EQ(S_OK, Load("<m><a/><a k=\"old\"/></m>"));
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 5;
  ASSERT_EQ(S_OK, elements_->SetElementAttribute(MetaText("a"), MetaText("k"), number, 0));
  // Mode 0 reaches every selected element: the first "a" gains the attribute and the second has
  // its old value replaced.
  EXPECT_EQ("<m><a k=\"5\"/><a k=\"5\"/></m>", Xml());
  EXPECT_EQ(S_FALSE, elements_->SetElementAttribute(MetaText("b"), MetaText("k"), number, 2));
  ASSERT_EQ(S_OK, elements_->SetElementAttribute(MetaText("b/c"), MetaText("k"), number, 1));
  // The "b" here comes from the mode 1 call, which creates the missing path. Had the mode 2 call
  // before it created anything, a "b" with its own attribute would show up.
  EXPECT_EQ("<m><a k=\"5\"/><a k=\"5\"/><b><c k=\"5\"/></b></m>", Xml());
  EXPECT_EQ(E_INVALIDARG, elements_->SetElementAttribute(MetaText("a"), MetaText("bad name"), number, 0));
  VARIANT values;
  ASSERT_EQ(S_OK, elements_->GetAttributeValues(MetaText("/m/*"), MetaText("k"), &values));
  // A selected element without the attribute contributes a null instead of being skipped, so
  // positions match the elements. The three are both "a" elements and "b"; "c" lies a level deeper
  // and is not selected.
  EXPECT_EQ("5|5|<null>", JoinValues(&values));
  EXPECT_EQ(S_FALSE, elements_->GetAttributeValues(MetaText("none"), MetaText("k"), &values));
  // With nothing selected the output is set to empty, replacing the array left from the call
  // before.
  EXPECT_EQ(VT_EMPTY, values.vt);
  // A malformed path counts as selecting nothing here, unlike in CountElements, which answers
  // E_FAIL for one.
  EXPECT_EQ(S_FALSE, elements_->GetAttributeValues(MetaText("a["), MetaText("k"), &values));
  EXPECT_EQ(E_POINTER, elements_->GetAttributeValues(MetaText("a"), MetaText("k"), nullptr));
}

TEST_F(MetadataDocumentTest, DeletesByPathAndAttribute) {
  constexpr char kAttachments[] =
      "<m><img><data VornPropertyType=\"Image\">x</data></img><img><data VornPropertyType=\"Image\">y</data></img>"
      "<file><data VornPropertyType=\"Base64\">z</data></file><keep/></m>";
  ASSERT_EQ(S_OK, Load(kAttachments));
  // VARIANT_TRUE deletes the parent of each match, not the match itself: the "data" elements
  // match, and both "img" elements go with them.
  EXPECT_EQ(S_OK, elements_->DeleteByAttribute(MetaText("VornPropertyType"), MetaText("Image"), VARIANT_TRUE));
  EXPECT_EQ("<m><file><data VornPropertyType=\"Base64\">z</data></file><keep/></m>", Xml());
  // A null value matches the attribute whatever it holds, and VARIANT_FALSE removes only the
  // matching element, so "file" stays behind empty.
  EXPECT_EQ(S_OK, elements_->DeleteByAttribute(MetaText("VornPropertyType"), nullptr, VARIANT_FALSE));
  EXPECT_EQ("<m><file/><keep/></m>", Xml());
  EXPECT_EQ(S_FALSE, elements_->DeleteElements(MetaText("none")));
  EXPECT_EQ(S_OK, elements_->DeleteElements(MetaText("keep")));
  EXPECT_EQ("<m><file/></m>", Xml());

  ASSERT_EQ(S_OK, Load("<m><a k=\"1\"><b/></a><a k=\"2\"/></m>"));
  EXPECT_EQ(S_OK, elements_->DeleteWithAttribute(MetaText("a"), MetaText("k"), MetaText("2"), VARIANT_FALSE));
  EXPECT_EQ("<m><a k=\"1\"><b/></a></m>", Xml());
  // "a/b" exists but has no "k", so nothing matches and the answer is S_FALSE.
  EXPECT_EQ(S_FALSE, elements_->DeleteWithAttribute(MetaText("a/b"), MetaText("k"), nullptr, VARIANT_TRUE));
  // The parent of "a" is the root, which stays: a document without one would not load again.
  EXPECT_EQ(E_INVALIDARG, elements_->DeleteWithAttribute(MetaText("a"), MetaText("k"), nullptr, VARIANT_TRUE));
  EXPECT_EQ("<m><a k=\"1\"><b/></a></m>", Xml("/m"));
}

TEST_F(MetadataDocumentTest, AttributeSelectionsTakeHostileTextAsText) {
  // Values that would end the literal select exactly the element holding them.
  ASSERT_EQ(S_OK, Load("<m><a k='say \"hi\"'/><a k=\"it's\"/><a k=\"x&quot;y'z\"/><a k=\"other\"/></m>"));
  struct Case {
    const char* value;
    const char* remaining;
  } cases[] = {
      {"\"] | //*[@k", "<m><a k=\"say &quot;hi&quot;\"/><a k=\"it's\"/><a k=\"x&quot;y'z\"/><a k=\"other\"/></m>"},
      {"say \"hi\"", "<m><a k=\"it's\"/><a k=\"x&quot;y'z\"/><a k=\"other\"/></m>"},
      {"it's", "<m><a k=\"x&quot;y'z\"/><a k=\"other\"/></m>"},
      {"x\"y'z", "<m><a k=\"other\"/></m>"},
  };
  // The document is not reloaded between rows, so each row's remainder is the next row's start.
  // The first value matches no element and must delete nothing. The last contains both kinds of
  // quote, so neither kind alone could delimit it as a literal.
  for (const Case& c : cases) {
    const HRESULT hr = elements_->DeleteByAttribute(MetaText("k"), MetaText(c.value), VARIANT_FALSE);
    EXPECT_TRUE(hr == S_OK || hr == S_FALSE) << c.value;
    EXPECT_EQ(c.remaining, Xml()) << c.value;
  }
  // Names that are no XML names are refused before any selection.
  for (const char* name : {"k] | //*[@x", "k=\"1\"", "", "a b"}) {
    EXPECT_EQ(E_INVALIDARG, elements_->DeleteByAttribute(MetaText(name), nullptr, VARIANT_TRUE)) << name;
    EXPECT_EQ(E_INVALIDARG, elements_->DeleteWithAttribute(MetaText("a"), MetaText(name), nullptr, VARIANT_TRUE));
    VARIANT paths, values;
    EXPECT_EQ(E_INVALIDARG, elements_->FindByAttribute(MetaText(name), nullptr, VARIANT_FALSE, &paths, &values));
  }
  EXPECT_EQ("<m><a k=\"other\"/></m>", Xml());
}

// Nothing is loaded or created in this test, so elements_ still has no document.
TEST_F(MetadataDocumentTest, PathOperationsWithoutADocumentFail) {
  VARIANT v = MetaValue("x");
  LONG count = 7;
  VARIANT values;
  EXPECT_EQ(E_FAIL, elements_->SetElement(MetaText("a"), v, 0, 0, VARIANT_FALSE));
  EXPECT_EQ(E_FAIL, elements_->SetElementAttribute(MetaText("a"), MetaText("k"), v, 0));
  EXPECT_EQ(E_FAIL, elements_->CountElements(MetaText("a"), &count));
  // The count started as 7, so the failing call must itself have reset it to 0.
  EXPECT_EQ(0, count);
  EXPECT_EQ(E_FAIL, elements_->DeleteElements(MetaText("a")));
  EXPECT_EQ(E_FAIL, elements_->DeleteByAttribute(MetaText("k"), nullptr, VARIANT_FALSE));
  EXPECT_EQ(E_FAIL, elements_->DeleteWithAttribute(MetaText("a"), MetaText("k"), nullptr, VARIANT_FALSE));
  EXPECT_EQ(E_FAIL, elements_->GetAttributeValues(MetaText("a"), MetaText("k"), &values));
  EXPECT_EQ(E_FAIL, elements_->StampNewDocument());
  EXPECT_EQ("FAILED", Get("a"));
  VariantClear(&v);
}
