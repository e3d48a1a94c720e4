// The FGDC synchronizer's one-time sentences for the elements the standard requires.
#include "metadata/fgdc_core_builders.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace fgdc {

namespace {

// One row of the table below. Both pointers refer to string literals, so a row owns nothing and
// the table needs no set-up or clean-up at run time.
struct RequiredSentence {
  // Element names joined by slashes, with no positions in them; handed to SetElement as it stands.
  const OLECHAR* path;
  const OLECHAR* sentence;
  bool marked;  // replaced by the synchronised value when one arrives
};

// Rows are written from top to bottom. The flag is true for the title and the four bounding
// coordinates, which other builders of the synchronizer fill. A new row whose path a builder also
// writes needs true as well: an unmarked sentence would count as a user's text, and the
// synchronised value would not replace it.
constexpr RequiredSentence kRequired[] = {
    {u"idinfo/citation/citeinfo/origin",
     u"REQUIRED: The name of an organization or individual that developed the data set.", false},
    {u"idinfo/citation/citeinfo/pubdate",
     u"REQUIRED: The date when the data set is published or otherwise made available for release.", false},
    {u"idinfo/citation/citeinfo/title", u"REQUIRED: The name by which the data set is known.", true},
    {u"idinfo/descript/abstract", u"REQUIRED: A brief narrative summary of the data set.", false},
    {u"idinfo/descript/purpose", u"REQUIRED: A summary of the intentions with which the data set was developed.",
     false},
    {u"idinfo/timeperd/current",
     u"REQUIRED: The basis on which the time period of content information is determined.", false},
    {u"idinfo/timeperd/timeinfo/sngdate/caldate",
     u"REQUIRED: The year (and optionally month, or month and day) for which the data set corresponds to the "
     u"ground.",
     false},
    {u"idinfo/status/progress", u"REQUIRED: The state of the data set.", false},
    {u"idinfo/status/update",
     u"REQUIRED: The frequency with which changes and additions are made to the data set after the initial data "
     u"set is completed.",
     false},
    {u"idinfo/spdom/bounding/westbc",
     u"REQUIRED: Western-most coordinate of the limit of coverage expressed in longitude.", true},
    {u"idinfo/spdom/bounding/eastbc",
     u"REQUIRED: Eastern-most coordinate of the limit of coverage expressed in longitude.", true},
    {u"idinfo/spdom/bounding/northbc",
     u"REQUIRED: Northern-most coordinate of the limit of coverage expressed in latitude.", true},
    {u"idinfo/spdom/bounding/southbc",
     u"REQUIRED: Southern-most coordinate of the limit of coverage expressed in latitude.", true},
    {u"idinfo/keywords/theme/themekt",
     u"REQUIRED: Reference to a formally registered thesaurus or a similar authoritative source of theme "
     u"keywords.",
     false},
    {u"idinfo/keywords/theme/themekey",
     u"REQUIRED: Common-use word or phrase used to describe the subject of the data set.", false},
    {u"idinfo/accconst", u"REQUIRED: Restrictions and legal prerequisites for accessing the data set.", false},
    {u"idinfo/useconst",
     u"REQUIRED: Restrictions and legal prerequisites for using the data set after access is granted.", false},
    {u"metainfo/metc/cntinfo/cntorgp/cntper", u"REQUIRED: The person responsible for the metadata information.",
     false},
    {u"metainfo/metc/cntinfo/cntorgp/cntorg",
     u"REQUIRED: The organization responsible for the metadata information.", false},
    {u"metainfo/metc/cntinfo/cntaddr/addrtype",
     u"REQUIRED: The mailing and/or physical address for the organization or individual.", false},
    {u"metainfo/metc/cntinfo/cntaddr/city", u"REQUIRED: The city of the address.", false},
    {u"metainfo/metc/cntinfo/cntaddr/state", u"REQUIRED: The state or province of the address.", false},
    {u"metainfo/metc/cntinfo/cntaddr/postal", u"REQUIRED: The ZIP or other postal code of the address.", false},
    {u"metainfo/metc/cntinfo/cntvoice",
     u"REQUIRED: The telephone number by which individuals can speak to the organization or individual.", false},
};

}  // namespace

// The item's value is ignored; the parameter is there so that the signature matches the other
// builders. `document` must not be null, as it is used without a test. A repeated call is
// harmless: it fills in just the elements that are missing by then and leaves existing text alone.
HRESULT SyncBoilerplate(IMetadataElements* document, const VARIANT&) try {
  for (const RequiredSentence& row : kRequired) {
    // Mode 1 creates the element only where none exists (S_FALSE otherwise).
    const Variant sentence(row.sentence);
    // The flag is converted by hand because VARIANT_TRUE is -1, not the 1 a plain bool would give.
    const HRESULT hr =
        document->SetElement(BString(row.path), sentence, 0, 1, row.marked ? VARIANT_TRUE : VARIANT_FALSE);
    // Tests for failure, not for S_OK: when the title already exists its row answers S_FALSE, and
    // the abstract after it must still be written.
    if (FAILED(hr)) return hr;
  }
  // A row's S_FALSE is not passed on, so the caller gets S_OK even when no element was created.
  return S_OK;
} catch (const std::bad_alloc&) {
  // Building the path or sentence strings can throw; the exception must not leave a function that
  // reports by HRESULT.
  return E_OUTOFMEMORY;
}

}  // namespace fgdc
