// The quickstart's metadata: a title and an abstract written into the metadata document of the
// table Towns by element path, stored with the table, and the document read back and printed; then
// the metadata of the feature dataset Utilities and of its class Valves synchronised (the library's
// classes registered first, as installing it does, so that its FGDC synchroniser is found), and
// some of the elements written read back from the file: title, bounds, grid system and zone,
// attributes.
#include <cstdio>
#include <string>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "geometry/points.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/metadata.h"
#include "interfaces/properties.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "module/module_entry.h"
#include "ole/safearray.h"
#include "quickstart.h"
#include "wendle/bstring.h"
#include "wendle/variant.h"

namespace quickstart {
namespace {

bool WriteText(IMetadataElements* document, const char16_t* path, const char16_t* text) {
  Variant value(text);
  return Check(document->SetElement(BString(path), value, 0, 0, VARIANT_FALSE), "Writing metadata");
}

// The texts of the elements `path` selects in `document`, joined by ", " ("" for none).
std::string Texts(IPropertyCollection* document, const char16_t* path) {
  Variant value;
  if (FAILED(document->GetProperty(BString(path), &value)) || value.vt != (VT_ARRAY | VT_VARIANT)) return "";
  std::string texts;
  LONG upper = -1;
  SafeArrayGetUBound(value.parray, 1, &upper);
  for (LONG i = 0; i <= upper; ++i) {
    Variant item;
    SafeArrayGetElement(value.parray, &i, &item);
    if (item.vt == VT_BSTR) texts += (i ? ", " : "") + Utf8(item.bstrVal);
  }
  return texts;
}

// Two valves of Utilities (UTM zone 31 north, within the dataset's grid), so that it has an extent.
bool PlaceValves(IWorkspaceTableAccess* access) {
  InterfacePtr<IObjectClassSchema> valves;
  if (!Check(access->OpenClassByName(BString(u"Valves"), valves.Reset()), "Opening Valves")) return false;
  auto featureClass = InterfacePtr<IGeometryClass>::ConstructQuery(valves);
  if (!featureClass) return Check(E_NOINTERFACE, "Reading Valves as a feature class");
  for (const auto& [x, y] : {std::pair{431000.0, 611000.0}, std::pair{436500.0, 614500.0}}) {
    InterfacePtr<IFeatureRow> valve;
    InterfacePtr<IPointCoords> point;
    if (!Check(featureClass->CreateFeature(valve.Reset()), "Creating a valve") ||
        !Check(point.CreateInstance(CLSID_PointGeometry, nullptr, CLSCTX_SERVER_CONTEXTS), "Creating a point") ||
        !Check(point->PutCoords(x, y), "Placing the point") ||
        !Check(valve->SetShape(InterfacePtr<IImportedGeometry>::ConstructQuery(point).Get()), "Shaping the valve") ||
        !Check(valve->Store(), "Storing the valve"))
      return false;
  }
  return true;
}

// One synchronisation of `holder`'s metadata (mode 1: always), the document stored back, and read
// again from the store into `document`.
bool Synchronize(IMetadataHolder* holder, const char* what, InterfacePtr<IPropertyCollection>& document) {
  return Check(holder->SynchronizeMetadata(1, 0), what) && Check(holder->GetMetadata(document.Reset()), what) &&
         (document || Check(E_FAIL, what));
}

bool SynchronizeUtilities(IWorkspaceTableAccess* access) {
  if (!Check(DllRegisterServer(), "Registering the library's classes") || !PlaceValves(access)) return false;
  InterfacePtr<IFeatureDataset> utilities;
  InterfacePtr<IObjectClassSchema> valves;
  InterfacePtr<IPropertyCollection> datasetDocument, classDocument;
  if (!Check(access->OpenFeatureDataset(BString(u"Utilities"), utilities.Reset()), "Opening Utilities") ||
      !Check(access->OpenClassByName(BString(u"Valves"), valves.Reset()), "Opening Valves"))
    return false;
  auto datasetHolder = InterfacePtr<IMetadataHolder>::ConstructQuery(utilities);
  auto classHolder = InterfacePtr<IMetadataHolder>::ConstructQuery(valves);
  if (!datasetHolder || !classHolder) return Check(E_NOINTERFACE, "Reaching the metadata holders");
  if (!Synchronize(datasetHolder.Get(), "Synchronizing the metadata of Utilities", datasetDocument) ||
      !Synchronize(classHolder.Get(), "Synchronizing the metadata of Valves", classDocument))
    return false;
  IPropertyCollection* dataset = datasetDocument.Get();
  std::printf("Synchronized the metadata of Utilities: title \"%s\", bounds west %s, east %s, south %s, north %s\n"
              "  (local %s to %s by %s to %s), grid system %s, zone %s\n",
              Texts(dataset, u"idinfo/citation/citeinfo/title").c_str(),
              Texts(dataset, u"idinfo/spdom/bounding/westbc").c_str(),
              Texts(dataset, u"idinfo/spdom/bounding/eastbc").c_str(),
              Texts(dataset, u"idinfo/spdom/bounding/southbc").c_str(),
              Texts(dataset, u"idinfo/spdom/bounding/northbc").c_str(),
              Texts(dataset, u"idinfo/spdom/lboundng/leftbc").c_str(),
              Texts(dataset, u"idinfo/spdom/lboundng/rightbc").c_str(),
              Texts(dataset, u"idinfo/spdom/lboundng/bottombc").c_str(),
              Texts(dataset, u"idinfo/spdom/lboundng/topbc").c_str(),
              Texts(dataset, u"spref/horizsys/planar/gridsys/gridsysn").c_str(),
              Texts(dataset, u"spref/horizsys/planar/gridsys/utm/utmzone").c_str());
  std::printf("  member entities: %s\n", Texts(dataset, u"eainfo/detailed/enttyp/enttypl").c_str());
  IPropertyCollection* valvesDocument = classDocument.Get();
  std::printf("Synchronized the metadata of Valves: title \"%s\", %s features, attributes %s (%s)\n",
              Texts(valvesDocument, u"idinfo/citation/citeinfo/title").c_str(),
              Texts(valvesDocument, u"spdoinfo/ptvctinf/vornterm/efeacnt").c_str(),
              Texts(valvesDocument, u"eainfo/detailed/attr/attrlabl").c_str(),
              Texts(valvesDocument, u"eainfo/detailed/attr/attrtype").c_str());
  return true;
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
  return SynchronizeUtilities(access);
}

}  // namespace quickstart
