// fgdc::SyncSpatialReference: the item "SpatialReference" as the FGDC "spref" section: the names
// of the coordinate systems, then the geographic system (angular unit, resolutions) or the planar
// one (map projection or grid system with its parameters, distance unit, resolutions), the
// geodetic model and, when the spatial reference carries elevations, the vertical system. Before
// one kind of horizontal system is written the elements of the other kinds are removed.
#include <new>
#include <span>
#include <string_view>

#include "com/interface_ptr.h"
#include "geometry/coordinate_frames.h"
#include "geometry/spatial_reference.h"
#include "metadata/fgdc_builders.h"
#include "metadata/fgdc_grid_systems.h"
#include "ole/bstr.h"
#include "wendle/bstring.h"
#include "wendle/string.h"
#include "wendle/variant.h"

namespace fgdc {

namespace fgdc_spatial_reference_detail {

// Reads a coordinate frame object and turns its properties into elements below "spref".
// SyncSpatialReference takes the frame out of the item, and SyncFrames decides between projected
// and geographic and runs the writers in a fixed order. The first failing step ends the run, and
// elements already written or removed stay that way. The projected branch is table driven: the
// projection name picks a ProjectionRow, the row lists parameter elements, and each element picks
// a ParameterRule whose getters read the value from the frame. Grid systems use the same rows as
// map projections, only below another base path.
constexpr const OLECHAR* kGeographicName = u"spref/horizsys/cordsysn/geogcsn";
constexpr const OLECHAR* kProjectedName = u"spref/horizsys/cordsysn/projcsn";
constexpr const OLECHAR* kGeographic = u"spref/horizsys/geograph";
constexpr const OLECHAR* kAngularUnit = u"spref/horizsys/geograph/geogunit";
constexpr const OLECHAR* kLatitudeResolution = u"spref/horizsys/geograph/latres";
constexpr const OLECHAR* kLongitudeResolution = u"spref/horizsys/geograph/longres";
constexpr const OLECHAR* kPlanar = u"spref/horizsys/planar";
constexpr const OLECHAR* kLocal = u"spref/horizsys/local";
constexpr const OLECHAR* kGridSystem = u"spref/horizsys/planar/gridsys";
constexpr const OLECHAR* kMapProjection = u"spref/horizsys/planar/mapproj";
constexpr const OLECHAR* kLocalPlanar = u"spref/horizsys/planar/localp";
constexpr const OLECHAR* kMapProjectionName = u"spref/horizsys/planar/mapproj/mapprojn";
constexpr const OLECHAR* kGridSystemName = u"spref/horizsys/planar/gridsys/gridsysn";
constexpr const OLECHAR* kUtmZone = u"spref/horizsys/planar/gridsys/utm/utmzone";
constexpr const OLECHAR* kStatePlaneZone = u"spref/horizsys/planar/gridsys/spcs/spcszone";
constexpr const OLECHAR* kEncoding = u"spref/horizsys/planar/planci/plance";
constexpr const OLECHAR* kDistanceUnit = u"spref/horizsys/planar/planci/plandu";
constexpr const OLECHAR* kAbscissaResolution = u"spref/horizsys/planar/planci/coordrep/absres";
constexpr const OLECHAR* kOrdinateResolution = u"spref/horizsys/planar/planci/coordrep/ordres";
constexpr const OLECHAR* kDatum = u"spref/horizsys/geodetic/horizdn";
constexpr const OLECHAR* kEllipsoid = u"spref/horizsys/geodetic/ellips";
constexpr const OLECHAR* kSemiAxis = u"spref/horizsys/geodetic/semiaxis";
constexpr const OLECHAR* kFlatteningDenominator = u"spref/horizsys/geodetic/denflat";
constexpr const OLECHAR* kAltitudeEncoding = u"spref/vertdef/altsys/altenc";
constexpr const OLECHAR* kAltitudeResolution = u"spref/vertdef/altsys/altres";

struct NameText {
  std::u16string_view name;
  const OLECHAR* text;
};

// These tables are matched exactly, case included. A name without a row is written unchanged by
// TextOfName, so a missing entry costs the friendly wording but not the element.
constexpr NameText kAngularUnits[] = {{u"Degree", u"Decimal degrees"}, {u"Minute", u"Decimal minutes"},
                                      {u"Second", u"Decimal seconds"}, {u"Grad", u"Grads"},
                                      {u"Radian", u"Radians"}};
constexpr NameText kLinearUnits[] = {
    {u"Meter", u"meters"}, {u"Foot", u"international feet"}, {u"Foot_US", u"survey feet"}};
// For example, "D_North_American_1983" becomes "North American Datum of 1983", while "D_WGS_1984"
// has no row and is written as it stands.
constexpr NameText kDatums[] = {{u"D_North_American_1927", u"North American Datum of 1927"},
                                {u"D_North_American_1983", u"North American Datum of 1983"}};
constexpr NameText kEllipsoids[] = {{u"Clarke_1866", u"Clarke 1866"}, {u"GRS_1980", u"Geodetic Reference System 80"}};

// A projection parameter getter of the frame.
using Getter = HRESULT (*)(IProjectedFrame*, double*);

// Lambdas without captures convert to plain function pointers, which is what lets the constexpr
// rule table below hold them.
constexpr Getter kCentralMeridian = [](IProjectedFrame* f, double* v) { return f->CentralMeridian(VARIANT_FALSE, v); };
constexpr Getter kLongitudeOfOrigin = [](IProjectedFrame* f, double* v) { return f->LongitudeOfOrigin(v); };
constexpr Getter kLongitudeOfCenter = [](IProjectedFrame* f, double* v) { return f->LongitudeOfCenter(v); };
constexpr Getter kOriginLatitude1 = [](IProjectedFrame* f, double* v) { return f->OriginLatitude1(v); };
constexpr Getter kOriginLatitude2 = [](IProjectedFrame* f, double* v) { return f->OriginLatitude2(v); };
constexpr Getter kOriginLatitude3 = [](IProjectedFrame* f, double* v) { return f->OriginLatitude3(v); };
constexpr Getter kStandardParallel1 = [](IProjectedFrame* f, double* v) { return f->StandardParallel1(v); };
constexpr Getter kStandardParallel2 = [](IProjectedFrame* f, double* v) { return f->StandardParallel2(v); };
constexpr Getter kFalseEasting = [](IProjectedFrame* f, double* v) { return f->FalseEasting(v); };
constexpr Getter kFalseNorthing = [](IProjectedFrame* f, double* v) { return f->FalseNorthing(v); };
constexpr Getter kScaleFactor = [](IProjectedFrame* f, double* v) { return f->ScaleFactor(v); };
constexpr Getter kAzimuth = [](IProjectedFrame* f, double* v) { return f->Azimuth(v); };
constexpr Getter kPoint1Latitude = [](IProjectedFrame* f, double* v) { return f->Point1Latitude(v); };
constexpr Getter kPoint1Longitude = [](IProjectedFrame* f, double* v) { return f->Point1Longitude(v); };
constexpr Getter kPoint2Latitude = [](IProjectedFrame* f, double* v) { return f->Point2Latitude(v); };
constexpr Getter kPoint2Longitude = [](IProjectedFrame* f, double* v) { return f->Point2Longitude(v); };

// A parameter element and the getters asked for its value, in order (null ends the list).
struct ParameterRule {
  std::u16string_view element;
  // Unused places are null. A rule with three getters has no null at its end, so a loop over them
  // must also stop at the array bound.
  Getter getters[3];
};

// The order of getters is significant: "longcm" and "longpc" ask the same three longitudes, but
// the first prefers the central meridian and the second the longitude of center. The element text
// must be spelled exactly as in kProjections, because a parameter without a rule counts as having
// no value.
constexpr ParameterRule kParameterRules[] = {
    {u"stdparll[0]", {kStandardParallel1}},
    {u"stdparll[1]", {kStandardParallel2}},
    {u"longcm", {kCentralMeridian, kLongitudeOfCenter, kLongitudeOfOrigin}},
    {u"latprjo", {kOriginLatitude1, kOriginLatitude2, kOriginLatitude3}},
    {u"latprjc", {kOriginLatitude1, kOriginLatitude2, kOriginLatitude3}},
    {u"feast", {kFalseEasting}},
    {u"fnorth", {kFalseNorthing}},
    {u"sfequat", {kScaleFactor}},
    {u"sfctrlin", {kScaleFactor}},
    {u"sfprjorg", {kScaleFactor}},
    {u"sfctrmer", {kScaleFactor}},
    {u"longpc", {kLongitudeOfCenter, kCentralMeridian, kLongitudeOfOrigin}},
    {u"obqlazim/azimangl", {kAzimuth}},
    {u"obqlazim/azimptl", {kLongitudeOfOrigin, kLongitudeOfCenter, kCentralMeridian}},
    {u"obqlpt/obqllat[0]", {kPoint1Latitude}},
    {u"obqlpt/obqllong[0]", {kPoint1Longitude}},
    {u"obqlpt/obqllat[1]", {kPoint2Latitude}},
    {u"obqlpt/obqllong[1]", {kPoint2Longitude}},
};

// A row of the projection table: the projection names it matches, the "mapprojn" text (null: the
// projection's own name), the element holding the parameters and the parameters in order.
struct ProjectionRow {
  // A row with one name leaves the second view empty, which ProjectionRowOf has to skip.
  std::u16string_view names[2];
  // Used for map projections only; for a grid system WriteGridSystem writes a fixed name instead.
  const OLECHAR* mapProjectionName;
  // One path step, appended to the base path of either the map projection or the grid system.
  // Several projections share "mapprojp", so there only the name text tells them apart.
  const OLECHAR* element;
  // The first empty view ends the list. The two-point Hotine row fills all eight places and has no
  // empty one, so readers must stop at the bound too; a longer list needs a larger array.
  std::u16string_view parameters[8];
};

// Names are compared whole, so "Eckert_V" does not catch "Eckert_VI" and the order of the rows
// does not matter as long as no name appears twice. The bracketed index in a parameter separates
// repeated elements, such as the first and second standard parallel.
constexpr ProjectionRow kProjections[] = {
    {{u"Plate_Carree", u"Equidistant_Cylindrical"}, u"Equirectangular", u"equirect",
     {u"stdparll[0]", u"longcm", u"feast", u"fnorth"}},
    {{u"Miller_Cylindrical"}, u"Miller Cylindrical", u"miller", {u"longcm", u"feast", u"fnorth"}},
    {{u"Mercator"}, u"Mercator", u"mercator", {u"stdparll[0]", u"sfequat", u"longcm", u"feast", u"fnorth"}},
    {{u"Gauss_Kruger", u"Transverse_Mercator"}, u"Transverse Mercator", u"transmer",
     {u"sfctrmer", u"longcm", u"latprjo", u"feast", u"fnorth"}},
    {{u"Albers"}, u"Albers Conical Equal Area", u"albers",
     {u"stdparll[0]", u"stdparll[1]", u"longcm", u"latprjo", u"feast", u"fnorth"}},
    {{u"Sinusoidal"}, u"Sinusoidal", u"sinusoid", {u"longcm", u"feast", u"fnorth"}},
    {{u"Mollweide"}, u"Mollweide", u"mapprojp", {u"longcm", u"feast", u"fnorth"}},
    {{u"Eckert_VI"}, u"Eckert VI", u"mapprojp", {u"longcm", u"feast", u"fnorth"}},
    {{u"Eckert_V"}, u"Eckert V", u"mapprojp", {u"longcm", u"feast", u"fnorth"}},
    {{u"Eckert_IV"}, u"Eckert IV", u"mapprojp", {u"longcm", u"feast", u"fnorth"}},
    {{u"Eckert_III"}, u"Eckert III", u"mapprojp", {u"longcm", u"feast", u"fnorth"}},
    {{u"Eckert_II"}, u"Eckert II", u"mapprojp", {u"longcm", u"feast", u"fnorth"}},
    {{u"Eckert_I"}, u"Eckert I", u"mapprojp", {u"longcm", u"feast", u"fnorth"}},
    {{u"Gall_Stereographic"}, u"Gall Stereographic", u"mapprojp", {u"longcm", u"feast", u"fnorth"}},
    {{u"Behrmann"}, u"Behrmann", u"mapprojp", {u"longcm", u"feast", u"fnorth"}},
    {{u"Winkel_I"}, u"Winkel I", u"mapprojp", {u"stdparll[0]", u"longcm", u"feast", u"fnorth"}},
    {{u"Winkel_II"}, u"Winkel II", u"mapprojp", {u"stdparll[0]", u"longcm", u"feast", u"fnorth"}},
    {{u"Lambert_Conformal_Conic"}, u"Lambert Conformal Conic", u"lambertc",
     {u"stdparll[0]", u"stdparll[1]", u"longcm", u"latprjo", u"feast", u"fnorth"}},
    {{u"Polyconic"}, u"Polyconic", u"polycon", {u"longcm", u"latprjo", u"feast", u"fnorth"}},
    {{u"Quartic_Authalic"}, u"Quartic Authalic", u"mapprojp", {u"longcm", u"feast", u"fnorth"}},
    {{u"Loximuthal"}, u"Loximuthal", u"mapprojp", {u"longcm", u"latprjo", u"feast", u"fnorth"}},
    {{u"Bonne"}, u"Bonne", u"mapprojp", {u"stdparll[0]", u"longcm", u"feast", u"fnorth"}},
    {{u"Hotine_Oblique_Mercator_Two_Point_Natural_Origin", u"Hotine_Oblique_Mercator_Two_Point_Center"},
     u"Oblique Mercator",
     u"obqmerc",
     {u"sfctrlin", u"obqlpt/obqllat[0]", u"obqlpt/obqllong[0]", u"obqlpt/obqllat[1]", u"obqlpt/obqllong[1]",
      u"latprjo", u"feast", u"fnorth"}},
    {{u"Hotine_Oblique_Mercator_Azimuth_Natural_Origin", u"Hotine_Oblique_Mercator_Azimuth_Center"},
     u"Oblique Mercator",
     u"obqmerc",
     {u"sfctrlin", u"obqlazim/azimangl", u"obqlazim/azimptl", u"latprjo", u"feast", u"fnorth"}},
    {{u"Stereographic"}, u"Stereographic", u"stereo", {u"longpc", u"latprjc", u"feast", u"fnorth"}},
    {{u"Double_Stereographic"}, u"Double Stereographic", u"mapprojp",
     {u"longpc", u"latprjc", u"sfprjorg", u"feast", u"fnorth"}},
    {{u"Equidistant_Conic"}, u"Equidistant Conic", u"equicon",
     {u"stdparll[0]", u"stdparll[1]", u"longcm", u"latprjo", u"feast", u"fnorth"}},
    {{u"Cassini"}, u"Cassini", u"mapprojp", {u"sfctrmer", u"longcm", u"latprjo", u"feast", u"fnorth"}},
    {{u"Van_der_Grinten_I"}, u"van der Grinten", u"vdgrin", {u"longcm", u"feast", u"fnorth"}},
    {{u"Robinson"}, u"Robinson", u"robinson", {u"longpc", u"feast", u"fnorth"}},
    {{u"Two_Point_Equidistant"}, u"Two Point Equidistant", u"mapprojp",
     {u"obqlpt/obqllat[0]", u"obqlpt/obqllong[0]", u"obqlpt/obqllat[1]", u"obqlpt/obqllong[1]", u"feast",
      u"fnorth"}},
    {{u"Azimuthal_Equidistant"}, u"Azimuthal Equidistant", u"azimequi", {u"longcm", u"latprjo", u"feast", u"fnorth"}},
    {{u"Lambert_Azimuthal_Equal_Area"}, u"Lambert Azimuthal Equal Area", u"lamberta",
     {u"longpc", u"latprjc", u"feast", u"fnorth"}},
};

// Any other projection: its own name, "mapprojp" and these parameters.
constexpr ProjectionRow kOtherProjection = {
    {}, nullptr, u"mapprojp", {u"stdparll[0]", u"stdparll[1]", u"longcm", u"latprjo", u"feast", u"fnorth"}};

const ProjectionRow& ProjectionRowOf(std::u16string_view name) {
  // The empty check keeps a projection without a name from matching the unused second place of a
  // one-name row. The result refers to a constant table, so callers can keep the reference.
  for (const ProjectionRow& row : kProjections)
    for (std::u16string_view candidate : row.names)
      if (!candidate.empty() && candidate == name) return row;
  // Unknown and empty names both end here, so the lookup always yields a usable row.
  return kOtherProjection;
}

// The FGDC text of `name` from `table`, else the name itself.
std::u16string_view TextOfName(std::span<const NameText> table, std::u16string_view name) {
  // The result is a view of either a table literal or the caller's own characters, so the buffer
  // behind `name` must outlive it.
  for (const NameText& row : table)
    if (row.name == name) return row.text;
  return name;
}

// A null BSTR is a legal empty string: SysStringLen gives 0 for it and the literal supplies a
// valid pointer. The view borrows the characters and does not free them.
std::u16string_view ViewOf(BSTR text) { return {text ? text : u"", SysStringLen(text)}; }

HRESULT WriteText(IMetadataElements* document, const OLECHAR* path, std::u16string_view text) {
  Variant value(text);
  return WriteSyncText(document, path, value);
}

// Writes the name of `object` (any object with a Name(BSTR*) operation) through `table`.
template <class Named>
HRESULT WriteNameOf(IMetadataElements* document, const OLECHAR* path, Named* object,
                    std::span<const NameText> table = {}) {
  // Owns the characters that TextOfName may return a view of, so it has to live until WriteText is
  // done.
  BString name;
  HRESULT hr = object->Name(&name);
  if (FAILED(hr)) return hr;
  return WriteText(document, path, TextOfName(table, ViewOf(name)));
}

// Removes what `path` selects; S_FALSE (nothing there) is no failure.
HRESULT Remove(IMetadataElements* document, const OLECHAR* path) {
  // Builds the BSTR for the call from the plain path constant and frees it on return.
  BString elementPath(path);
  return document->DeleteElements(elementPath);
}

HRESULT RemoveAll(IMetadataElements* document, std::initializer_list<const OLECHAR*> paths) {
  for (const OLECHAR* path : paths) {
    HRESULT hr = Remove(document, path);
    // S_FALSE passes this test, so a section that is absent does not keep the later paths from
    // being removed.
    if (FAILED(hr)) return hr;
  }
  // Callers see S_OK whether or not anything was there to remove.
  return S_OK;
}

// 1 divided by `scale`, "%f", written to each of `paths`.
HRESULT WriteResolution(IMetadataElements* document, double scale, std::initializer_list<const OLECHAR*> paths) {
  for (const OLECHAR* path : paths) {
    // The scale counts storage steps per unit, so its reciprocal is the smallest distinguishable
    // distance: a scale of 1000 gives 0.001.
    HRESULT hr = WriteSyncReal(document, path, 1.0 / scale);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The XY resolution to `paths` when the spatial reference has XY precision.
HRESULT WriteXYResolution(IMetadataElements* document, ICoordinateFrame* frame,
                          std::initializer_list<const OLECHAR*> paths) {
  VARIANT_BOOL defined = VARIANT_FALSE;
  HRESULT hr = frame->HasXYPrecision(&defined);
  // Without XY precision this returns the success code of the query and leaves the resolution
  // elements as they are.
  if (FAILED(hr) || !defined) return hr;
  // The origin is fetched only because the call delivers it together with the scale; it is not
  // written.
  double x = 0, y = 0, scale = 0;
  hr = frame->XYOriginAndUnits(&x, &y, &scale);
  return FAILED(hr) ? hr : WriteResolution(document, scale, paths);
}

HRESULT SyncGeographicSystem(IMetadataElements* document, ICoordinateFrame* frame, IGeographicFrame* geographic) {
  // Removing the whole planar element takes the map projection, grid system and distance unit
  // below it along, so they need no paths of their own here.
  HRESULT hr = RemoveAll(document, {kPlanar, kLocal});
  if (FAILED(hr)) return hr;
  InterfacePtr<IFrameItem> unit;
  hr = geographic->AngularUnit(unit.Reset());
  // The unit is dereferenced only after AngularUnit has succeeded; the same chaining of `hr`
  // protects the pointers in the other writers.
  if (SUCCEEDED(hr)) hr = WriteNameOf(document, kAngularUnit, unit.Get(), kAngularUnits);
  if (FAILED(hr)) return hr;
  return WriteXYResolution(document, frame, {kLatitudeResolution, kLongitudeResolution});
}

// The value of a parameter element: the first getter of its rule that succeeds.
bool ParameterValue(IProjectedFrame* projected, std::u16string_view element, double* value) {
  // False means either that no rule names the element or that each getter of its rule failed. In
  // the second case a getter may already have touched *value, so callers must not use it after
  // false.
  for (const ParameterRule& rule : kParameterRules) {
    if (rule.element != element) continue;
    // Getters are asked in table order and the first success wins, so for "longcm" the longitude
    // of origin is read only if the central meridian and the longitude of center both fail.
    for (Getter getter : rule.getters)
      if (getter && SUCCEEDED(getter(projected, value))) return true;
    // An element has one rule, so there is no point in searching further once its getters have
    // failed.
    return false;
  }
  return false;
}

// Each parameter of `row` with a value, under `base` + "/" + the parameter element; "stdparll[0]"
// without one is written as 0.
HRESULT WriteParameters(IMetadataElements* document, IProjectedFrame* projected, const ProjectionRow& row,
                        const String& base) {
  for (std::u16string_view element : row.parameters) {
    // Shorter lists end at the first empty view, while a full list of eight ends with the loop.
    if (element.empty()) break;
    double value = 0;
    if (!ParameterValue(projected, element, &value)) {
      // Other parameters without a value are left out entirely, with no placeholder. This works
      // because the callers' removal step has already cleared values from an earlier projection.
      if (element != u"stdparll[0]") continue;
      // Set again because a getter that failed may have left something in the variable.
      value = 0.0;
    }
    // With the base "spref/horizsys/planar/mapproj/albers" and the element "stdparll[0]" the path
    // becomes "spref/horizsys/planar/mapproj/albers/stdparll[0]". An element may itself hold a
    // slash, as "obqlazim/azimangl" does, and then reaches one level deeper.
    String path = base + u"/";
    path.Append(element.data(), LONG(element.size()));
    HRESULT hr = WriteSyncReal(document, path, value);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The grid-system name and zone of a UTM or State Plane system; the base path of its parameters.
// A State Plane code without a zone gets the grid-system name and no zone element.
HRESULT WriteGridSystem(IMetadataElements* document, LONG code, const GridSystem& grid, String* base) {
  // The base path is set even if a write failed, so the caller has to look at the result before
  // using it.
  if (grid.kind == GridSystemKind::kUtm) {
    HRESULT hr = WriteText(document, kGridSystemName, u"Universal Transverse Mercator");
    // The sign carries the hemisphere: zone 33 is written as 33 in the north and as -33 in the
    // south.
    if (SUCCEEDED(hr)) hr = WriteSyncInteger(document, kUtmZone, grid.north ? grid.zone : -grid.zone);
    *base = u"spref/horizsys/planar/gridsys/utm/";
    return hr;
  }
  // Whatever is neither UTM nor State Plane 1927 gets the 1983 name, so the caller must rule out
  // kNone beforehand.
  HRESULT hr = WriteText(document, kGridSystemName,
                         grid.kind == GridSystemKind::kStatePlane1927 ? u"State Plane Coordinate System 1927"
                                                                      : u"State Plane Coordinate System 1983");
  LONG zone = 0;  // no State Plane zone is 0
  // The result is not needed: if no zone is found the variable keeps its 0, and the test below
  // then skips the zone element.
  StatePlaneZone(code, &zone);
  if (SUCCEEDED(hr) && zone != 0) hr = WriteSyncInteger(document, kStatePlaneZone, zone);
  *base = u"spref/horizsys/planar/gridsys/spcs/";
  return hr;
}

// The map projection or grid system with its parameters.
HRESULT WriteProjection(IMetadataElements* document, IProjectedFrame* projected) {
  InterfacePtr<IFrameItem> projection;
  BString name;
  HRESULT hr = projected->Projection(projection.Reset());
  if (SUCCEEDED(hr)) hr = projection->Name(&name);
  LONG code = 0;
  // The code, not the projection name, decides whether this is a grid system; the name decides
  // which parameters are written.
  if (SUCCEEDED(hr)) hr = projected->FactoryCode(&code);
  if (FAILED(hr)) return hr;
  // Looked up for grid systems as well, since their parameters sit in the same projection element.
  // A UTM system based on "Transverse_Mercator" writes its scale factor to
  // "spref/horizsys/planar/gridsys/utm/transmer/sfctrmer".
  const ProjectionRow& row = ProjectionRowOf(ViewOf(name));
  const GridSystem grid = ClassifyGridSystem(code);
  String base;
  if (grid.kind == GridSystemKind::kNone) {
    // Only kOtherProjection has a null name text, so an unlisted projection appears under the name
    // the frame reports.
    hr = WriteText(document, kMapProjectionName, row.mapProjectionName ? row.mapProjectionName : ViewOf(name));
    base = u"spref/horizsys/planar/mapproj/";
  } else {
    hr = WriteGridSystem(document, code, grid, &base);
  }
  // Each base ends with a slash, so the row's element can be appended directly; WriteParameters
  // adds the next slash itself.
  return FAILED(hr) ? hr : WriteParameters(document, projected, row, base + row.element);
}

HRESULT SyncProjectedSystem(IMetadataElements* document, ICoordinateFrame* frame, IProjectedFrame* projected) {
  // Must run before WriteProjection, which would otherwise lose what it had just written. The
  // planar element itself stays and only its alternatives go, because the encoding, unit and
  // resolutions below "planci" are rewritten in place. The old map projection is removed even when
  // a new one follows, since WriteParameters skips parameters without a value and stale ones would
  // survive.
  HRESULT hr = RemoveAll(document, {kGeographic, kLocal, kGridSystem, kMapProjection, kLocalPlanar});
  if (SUCCEEDED(hr)) hr = WriteProjection(document, projected);
  if (SUCCEEDED(hr)) hr = WriteText(document, kEncoding, u"coordinate pair");
  InterfacePtr<IFrameItem> unit;
  if (SUCCEEDED(hr)) hr = projected->LinearUnit(unit.Reset());
  if (SUCCEEDED(hr)) hr = WriteNameOf(document, kDistanceUnit, unit.Get(), kLinearUnits);
  if (FAILED(hr)) return hr;
  return WriteXYResolution(document, frame, {kAbscissaResolution, kOrdinateResolution});
}

// Datum, ellipsoid, semi-major axis and the denominator of flattening of the geographic system.
HRESULT SyncGeodeticModel(IMetadataElements* document, IGeographicFrame* geographic) {
  InterfacePtr<IFrameDatum> datum;
  InterfacePtr<IFrameSpheroid> spheroid;
  // Each call depends on the one before: the spheroid comes from the datum, and both numbers come
  // from the spheroid. A failure skips everything after it, so no null pointer from a failed call
  // is used.
  HRESULT hr = geographic->Datum(datum.Reset());
  if (SUCCEEDED(hr)) hr = WriteNameOf(document, kDatum, datum.Get(), kDatums);
  if (SUCCEEDED(hr)) hr = datum->Spheroid(spheroid.Reset());
  if (SUCCEEDED(hr)) hr = WriteNameOf(document, kEllipsoid, spheroid.Get(), kEllipsoids);
  double axis = 0, flattening = 0;
  if (SUCCEEDED(hr)) hr = spheroid->SemiMajorAxis(&axis);
  if (SUCCEEDED(hr)) hr = WriteSyncReal(document, kSemiAxis, axis);
  if (SUCCEEDED(hr)) hr = spheroid->Flattening(&flattening);
  if (FAILED(hr)) return hr;
  // A sphere has flattening 0 and no finite denominator, so the word is written and the division
  // below is avoided. For GRS 1980 the flattening is about 0.00335281 and the denominator about
  // 298.257.
  if (flattening == 0.0) return WriteText(document, kFlatteningDenominator, u"infinity");
  return WriteSyncReal(document, kFlatteningDenominator, 1.0 / flattening);
}

// The vertical system when the spatial reference carries elevations; nothing removed otherwise.
HRESULT SyncVerticalSystem(IMetadataElements* document, ICoordinateFrame* frame) {
  VARIANT_BOOL defined = VARIANT_FALSE;
  HRESULT hr = frame->HasZPrecision(&defined);
  // A reference without elevations is a normal case and returns success.
  if (FAILED(hr) || !defined) return hr;
  double origin = 0, scale = 0;
  hr = frame->ZOriginAndUnits(&origin, &scale);
  if (SUCCEEDED(hr))
    hr = WriteText(document, kAltitudeEncoding, u"Explicit elevation coordinate included with horizontal coordinates");
  return FAILED(hr) ? hr : WriteResolution(document, scale, {kAltitudeResolution});
}

HRESULT SyncFrames(IMetadataElements* document, ICoordinateFrame* frame) {
  InterfacePtr<IProjectedFrame> projected;
  InterfacePtr<IGeographicFrame> geographic;
  HRESULT hr = S_OK;
  // The projected interface is tried first, and the geographic one only if that fails. Either way
  // `geographic` is set afterwards, because the geographic name and the geodetic model are written
  // for both kinds.
  if (SUCCEEDED(projected.QueryFrom(frame))) {
    hr = projected->GeographicBase(geographic.Reset());
    if (FAILED(hr)) return hr;
  } else if (FAILED(geographic.QueryFrom(frame))) {
    // A frame of neither kind is refused before the first write, so the document is still
    // unchanged.
    return E_FAIL;
  }
  hr = WriteNameOf(document, kGeographicName, geographic.Get());
  // A geographic system has no projected name, so one left by an earlier run is removed rather
  // than kept beside the new geographic name.
  if (SUCCEEDED(hr)) hr = projected ? WriteNameOf(document, kProjectedName, projected.Get()) : Remove(document, kProjectedName);
  if (SUCCEEDED(hr))
    hr = projected ? SyncProjectedSystem(document, frame, projected.Get())
                   : SyncGeographicSystem(document, frame, geographic.Get());
  if (SUCCEEDED(hr)) hr = SyncGeodeticModel(document, geographic.Get());
  if (SUCCEEDED(hr)) hr = SyncVerticalSystem(document, frame);
  // Turns other success codes, such as S_FALSE from a removal that found nothing, into plain S_OK.
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace fgdc_spatial_reference_detail

HRESULT SyncSpatialReference(IMetadataElements* document, const VARIANT& value) {
  if (!document) return E_POINTER;
  try {
    InterfacePtr<ICoordinateFrame> frame;
    // The cause of the failure is not passed on: an item of the wrong type and an object without
    // the frame interface both give E_FAIL.
    if (FAILED(ObjectOfItem(value, uuidof<ICoordinateFrame>(), reinterpret_cast<void**>(frame.Reset()))))
      return E_FAIL;
    return fgdc_spatial_reference_detail::SyncFrames(document, frame.Get());
  } catch (const std::bad_alloc&) {
    // The string and variant helpers allocate, and running out of memory has to reach the caller
    // as an HRESULT instead of an exception.
    return E_OUTOFMEMORY;
  }
}

}  // namespace fgdc
