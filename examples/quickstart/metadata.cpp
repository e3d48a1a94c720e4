// The quickstart's metadata: a title and an abstract written into the metadata document of the
// table Towns by element path, stored with the table, and the document read back and printed.
#include <cstdio>

#include "com/interface_ptr.h"
#include "interfaces/classes.h"
#include "interfaces/metadata.h"
#include "interfaces/properties.h"
#include "interfaces/tables.h"
#include "quickstart.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace quickstart {
namespace {

bool WriteText(IMetadataElements* document, const char16_t* path, const char16_t* text) {
  Variant value(text);
  return Check(document->SetElement(BString(path), value, 0, 0, VARIANT_FALSE), "Writing metadata");
}

}  // namespace

bool DescribeTowns(IWorkspaceTableAccess* access) {
  InterfacePtr<IRowTable> towns;
  if (!Check(access->OpenTable(BString(u"Towns"), towns.Reset()), "Opening Towns")) return false;
  auto holder = InterfacePtr<IMetadataHolder>::ConstructQuery(towns);
  InterfacePtr<IPropertyCollection> document;
  if (!holder || !Check(holder->GetMetadata(document.Reset()), "Getting the metadata of Towns")) return false;
  auto elements = InterfacePtr<IMetadataElementsEx>::ConstructQuery(document);
  if (!elements) return Check(E_NOINTERFACE, "Reading the metadata by path");
  if (!WriteText(elements.Get(), u"idinfo/citation/citeinfo/title", u"Towns of the valley") ||
      !WriteText(elements.Get(), u"idinfo/descript/abstract", u"Towns with their population and location.") ||
      !Check(holder->PutMetadata(document.Get()), "Storing the metadata of Towns"))
    return false;

  // Read back from the store, as another session would.
  InterfacePtr<IPropertyCollection> stored;
  if (!Check(holder->GetMetadata(stored.Reset()), "Reading the stored metadata")) return false;
  auto reread = InterfacePtr<IMetadataElementsEx>::ConstructQuery(stored);
  BSTR title = nullptr, xml = nullptr;
  if (!reread || !Check(reread->GetElementText(BString(u"idinfo/citation/citeinfo/title"), &title), "Reading the title"))
    return false;
  std::printf("Metadata of Towns, title \"%s\":\n", Utf8(title).c_str());
  SysFreeString(title);
  if (!Check(reread->GetNodeXml(BString(u""), &xml), "Printing the metadata")) return false;
  std::printf("%s\n", Utf8(xml).c_str());
  SysFreeString(xml);
  return true;
}

}  // namespace quickstart
