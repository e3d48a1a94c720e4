/*
 * Turns the text of a coordinate system definition into a FrameDescription by querying PROJ.
 * DescribeFrame is the way in: it gets the parsed system from the thread's ProjSession, reduces it
 * to its horizontal part and fills a local description that reaches the caller only on success.
 * The geographic part is described for geographic and projected systems alike, the projection for
 * projected ones only. Names from PROJ pass through small tables, with a general spelling rule for
 * names that no row matches.
 */
#include "geometry/frame_description.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <span>
#include <string_view>

#include "geometry/proj_session.h"

namespace geometry {

namespace frame_description_detail {

// Lets PjHandle own the objects that PROJ creates for the caller. The system from ProjSession is
// borrowed and must not be put in one.
struct DestroyPj {
  void operator()(PJ* object) const { proj_destroy(object); }
};
using PjHandle = std::unique_ptr<PJ, DestroyPj>;

struct NamePair {
  const char* proj;
  const char16_t* frame;
};

// Spaces become underscores; brackets go ("Mercator (variant A)" gives "Mercator_variant_A").
std::u16string Underscored(std::string_view name) {
  std::u16string text = Utf8ToUtf16(name);
  std::u16string out;
  for (char16_t c : text) {
    if (c == u'(' || c == u')') continue;
    out.push_back(c == u' ' ? u'_' : c);
  }
  return out;
}

// The table's name for `name` (a row matches the whole name, or its start when the row ends in
// "*"), else the underscored name.
std::u16string FromTable(std::string_view name, std::span<const NamePair> table) {
  // The first matching row wins and case counts. "Polar Stereographic (variant B)" matches a row
  // ending in "*" and gives "Stereographic"; "Transverse Mercator" matches none and gives
  // "Transverse_Mercator".
  for (const NamePair& row : table) {
    std::string_view key(row.proj);
    if (key.ends_with('*') ? name.starts_with(key.substr(0, key.size() - 1)) : name == key) return row.frame;
  }
  return Underscored(name);
}

// A row is needed only where the underscored name would be wrong. The two Hotine variants are
// written out in full because each has its own frame name, so one "*" row could not serve both.
constexpr NamePair kProjections[] = {
    {"Lambert Conic Conformal*", u"Lambert_Conformal_Conic"},
    {"Albers Equal Area", u"Albers"},
    {"Equidistant Cylindrical*", u"Equidistant_Cylindrical"},
    {"Mercator (*", u"Mercator"},
    {"American Polyconic", u"Polyconic"},
    {"Cassini-Soldner", u"Cassini"},
    {"Oblique Stereographic", u"Double_Stereographic"},
    {"Polar Stereographic*", u"Stereographic"},
    {"Hotine Oblique Mercator (variant A)", u"Hotine_Oblique_Mercator_Azimuth_Natural_Origin"},
    {"Hotine Oblique Mercator (variant B)", u"Hotine_Oblique_Mercator_Azimuth_Center"},
    {"Van Der Grinten", u"Van_der_Grinten_I"},
    {"Modified Azimuthal Equidistant", u"Azimuthal_Equidistant"},
    {"Lambert Azimuthal Equal Area*", u"Lambert_Azimuthal_Equal_Area"},
};

constexpr NamePair kUnits[] = {
    {"metre", u"Meter"},   {"foot", u"Foot"},       {"US survey foot", u"Foot_US"}, {"degree", u"Degree"},
    {"grad", u"Grad"},     {"radian", u"Radian"},   {"arc-minute", u"Minute"},      {"arc-second", u"Second"},
    {"kilometre", u"Kilometer"},
};

// Each name here already starts with "D_", which FrameDatumName relies on to avoid adding it
// twice.
constexpr NamePair kDatums[] = {
    {"North American Datum 1927", u"D_North_American_1927"},
    {"North American Datum 1983", u"D_North_American_1983"},
    {"World Geodetic System 1984*", u"D_WGS_1984"},
};

// Other ellipsoids get by without a row: "GRS 1980" becomes "GRS_1980" through the underscore
// rule.
constexpr NamePair kSpheroids[] = {
    {"WGS 84", u"WGS_1984"},
};

// The parameter an EPSG parameter code gives, or kFrameParameterCount.
FrameParameter ParameterOfCode(int code) {
  // Several codes share one result because methods name the same quantity after different origins:
  // 8806, 8826 and 8816 all give the false easting.
  switch (code) {
    case 8802: return kCentralMeridian;
    case 8822: return kLongitudeOfFalseOrigin;
    case 8833: return kLongitudeOfOrigin;
    case 8812: return kLongitudeOfCenter;
    case 8801: case 8821: return kOriginLatitude1;
    case 8811: return kOriginLatitude2;
    case 8832: return kOriginLatitude3;
    case 8823: return kStandardParallel1;
    case 8824: return kStandardParallel2;
    case 8806: case 8826: case 8816: return kFalseEasting;
    case 8807: case 8827: case 8817: return kFalseNorthing;
    case 8805: case 8815: return kScaleFactor;
    case 8813: return kAzimuth;
    // The count stands for "no such parameter". It lies past the last valid index, so callers must
    // test for it before using the result as one.
    default: return kFrameParameterCount;
  }
}

// Maps a name to a code and not straight to a FrameParameter, so that both ways of giving a
// parameter end in ParameterOfCode and cannot disagree.
struct ParameterName {
  const char* name;
  int code;
};

// EPSG parameter names, for definitions that give a parameter by name only.
constexpr ParameterName kParameterNames[] = {
    {"Latitude of natural origin", 8801},        {"Longitude of natural origin", 8802},
    {"Scale factor at natural origin", 8805},    {"False easting", 8806},
    {"False northing", 8807},                    {"Latitude of projection centre", 8811},
    {"Longitude of projection centre", 8812},    {"Azimuth of initial line", 8813},
    {"Scale factor on initial line", 8815},      {"Easting at projection centre", 8816},
    {"Northing at projection centre", 8817},     {"Latitude of false origin", 8821},
    {"Longitude of false origin", 8822},         {"Latitude of 1st standard parallel", 8823},
    {"Latitude of 2nd standard parallel", 8824}, {"Easting at false origin", 8826},
    {"Northing at false origin", 8827},          {"Latitude of standard parallel", 8832},
    {"Longitude of origin", 8833},
};

// A parameter given by name: an EPSG name, or one of the two points of a two-point projection,
// which have no EPSG code.
FrameParameter ParameterOfName(std::string_view name) {
  for (const ParameterName& row : kParameterNames)
    if (name == row.name) return ParameterOfCode(row.code);
  if (name == "Latitude of 1st point") return kPoint1Latitude;
  if (name == "Longitude of 1st point") return kPoint1Longitude;
  if (name == "Latitude of 2nd point") return kPoint2Latitude;
  if (name == "Longitude of 2nd point") return kPoint2Longitude;
  return kFrameParameterCount;
}

// PROJ returns null for text it does not have, and a string_view must not be built from a null
// pointer.
std::string_view TextOf(const char* text) { return text ? std::string_view(text) : std::string_view(); }

// The EPSG code of `object`: its own identifier, else the one PROJ identifies it with for certain.
int32_t EpsgCodeOf(PJ_CONTEXT* context, PJ* object) {
  // An object with its own EPSG identifier skips the search through the PROJ database below.
  if (TextOf(proj_get_id_auth_name(object, 0)) == "EPSG") return int32_t(std::atoi(proj_get_id_code(object, 0)));
  int* confidence = nullptr;
  PJ_OBJ_LIST* matches = proj_identify(context, object, "EPSG", nullptr, &confidence);
  int32_t code = 0;
  // PROJ lists the best match first, so only that entry is looked at. A confidence of 90 is not
  // enough, and the code stays 0.
  if (matches && proj_list_get_count(matches) > 0 && confidence && confidence[0] == 100) {
    PjHandle match(proj_list_get(context, matches, 0));
    if (match && TextOf(proj_get_id_auth_name(match.get(), 0)) == "EPSG")
      code = int32_t(std::atoi(proj_get_id_code(match.get(), 0)));
  }
  // Both lists belong to the caller and are freed whether or not a match was accepted; `match` is
  // a separate object with its own handle.
  proj_int_list_destroy(confidence);
  proj_list_destroy(matches);
  return code;
}

// The name and metres (or radians) per unit of the first axis of a system.
bool FirstAxisUnit(PJ_CONTEXT* context, PJ* system, std::string* name, double* factor) {
  PjHandle cs(proj_crs_get_coordinate_system(context, system));
  const char* unit = nullptr;
  // The unit's text belongs to the coordinate system object, so it is copied into *name before
  // `cs` goes out of scope.
  if (!cs || !proj_cs_get_axis_info(context, cs.get(), 0, nullptr, nullptr, nullptr, factor, &unit, nullptr, nullptr))
    return false;
  *name = TextOf(unit);
  return true;
}

HRESULT DescribeGeographic(PJ_CONTEXT* context, PJ* system, GeographicDescription* out) {
  // For a projected system this gives the geographic system underneath it; a geographic one gives
  // itself. Its absence is the only failure here: a missing unit, datum or ellipsoid just leaves
  // those fields at their defaults.
  PjHandle geographic(proj_crs_get_geodetic_crs(context, system));
  if (!geographic) return E_FAIL;
  out->name = Utf8ToUtf16(TextOf(proj_get_name(geographic.get())));
  out->factoryCode = EpsgCodeOf(context, geographic.get());
  std::string unit;
  double factor = 0;
  if (FirstAxisUnit(context, geographic.get(), &unit, &factor)) out->angularUnit = FrameUnitName(unit);
  // The forced form also gives a datum when the system is defined on a datum ensemble, as current
  // WGS 84 definitions are.
  if (PjHandle datum(proj_crs_get_datum_forced(context, geographic.get())); datum)
    out->datum = FrameDatumName(TextOf(proj_get_name(datum.get())));
  PjHandle ellipsoid(proj_get_ellipsoid(context, geographic.get()));
  if (!ellipsoid) return S_OK;
  out->spheroid = FrameSpheroidName(TextOf(proj_get_name(ellipsoid.get())));
  double a = 0, b = 0, inverseFlattening = 0;
  int computed = 0;
  if (proj_ellipsoid_get_parameters(context, ellipsoid.get(), &a, &b, &computed, &inverseFlattening)) {
    out->semiMajorAxis = a;
    // A sphere has an inverse flattening of 0, which must not be divided by; its equal axes then
    // give (a - b) / a = 0. For WGS 84, 1 / 298.257223563 gives about 0.0033528.
    out->flattening = inverseFlattening != 0 ? 1.0 / inverseFlattening : (a > 0 ? (a - b) / a : 0);
  }
  return S_OK;
}

// A parameter's value in degrees (angles) or in the system's linear unit (`linearFactor` metres).
double ParameterValue(double value, double unitFactor, std::string_view category, double linearFactor) {
  // unitFactor is radians per unit here, so 50 grads give 50 * 0.01570796 * 180 / pi = 45 degrees.
  if (category == "angular") return value * unitFactor * 180.0 / std::numbers::pi;
  // Goes through metres: a false easting of 500000 metres in a system measured in feet gives
  // 500000 / 0.3048, about 1640419.95.
  if (category == "linear" && linearFactor > 0) return value * unitFactor / linearFactor;
  // Scale factors end here, as does a linear value when the system's unit is unknown, which then
  // stays in metres. A unit factor of 0 would wipe out the value, so it is ignored.
  return unitFactor > 0 ? value * unitFactor : value;
}

void DescribeProjection(PJ_CONTEXT* context, PJ* system, FrameDescription* out) {
  std::string unit;
  double linearFactor = 1;
  // Has to come before the parameters, which are converted with linearFactor. If the axis cannot
  // be read, the factor of 1 leaves linear values in metres.
  if (FirstAxisUnit(context, system, &unit, &linearFactor)) out->linearUnit = FrameUnitName(unit);
  PjHandle conversion(proj_crs_get_coordoperation(context, system));
  if (!conversion) return;
  const char* method = nullptr;
  if (proj_coordoperation_get_method_info(context, conversion.get(), &method, nullptr, nullptr))
    out->projection = FrameProjectionName(TextOf(method));
  int count = proj_coordoperation_get_param_count(context, conversion.get());
  for (int i = 0; i < count; ++i) {
    const char *name = nullptr, *code = nullptr, *category = nullptr;
    double value = 0, unitFactor = 1;
    if (!proj_coordoperation_get_param(context, conversion.get(), i, &name, nullptr, &code, &value, nullptr,
                                       &unitFactor, nullptr, nullptr, nullptr, &category))
      continue;
    // The name is used only when there is no code at all; a code that is not in the switch is
    // skipped without trying the name.
    FrameParameter which = code ? ParameterOfCode(std::atoi(code)) : ParameterOfName(TextOf(name));
    // The count is tested first because it is not a valid index into the parameters.
    if (which == kFrameParameterCount || out->parameters[which]) continue;
    out->parameters[which] = ParameterValue(value, unitFactor, TextOf(category), linearFactor);
  }
}

// The horizontal system of `system`: a compound system's first part, a bound system's source.
PjHandle HorizontalSystem(PJ_CONTEXT* context, PJ* system) {
  // The default case clones the system so that the returned handle owns its object in every case.
  // Wrapping `system` itself would destroy the object that the session still holds.
  switch (proj_get_type(system)) {
    case PJ_TYPE_COMPOUND_CRS: return PjHandle(proj_crs_get_sub_crs(context, system, 0));
    case PJ_TYPE_BOUND_CRS: return PjHandle(proj_get_source_crs(context, system));
    default: return PjHandle(proj_clone(context, system));
  }
}

FrameKind KindOf(PJ* system) {
  // Geocentric, vertical and other systems count as kOther, and DescribeFrame then fills in
  // nothing beyond the kind.
  switch (proj_get_type(system)) {
    case PJ_TYPE_GEOGRAPHIC_2D_CRS:
    case PJ_TYPE_GEOGRAPHIC_3D_CRS: return FrameKind::kGeographic;
    case PJ_TYPE_PROJECTED_CRS: return FrameKind::kProjected;
    default: return FrameKind::kOther;
  }
}

}  // namespace frame_description_detail


std::u16string FrameProjectionName(std::string_view methodName) { return frame_description_detail::FromTable(methodName, frame_description_detail::kProjections); }
std::u16string FrameUnitName(std::string_view unitName) { return frame_description_detail::FromTable(unitName, frame_description_detail::kUnits); }
std::u16string FrameDatumName(std::string_view datumName) {
  std::u16string name = frame_description_detail::FromTable(datumName, frame_description_detail::kDatums);
  // "European Datum 1950" has no row, so it becomes "European_Datum_1950" and then
  // "D_European_Datum_1950".
  return name.starts_with(u"D_") ? name : u"D_" + name;
}
std::u16string FrameSpheroidName(std::string_view spheroidName) { return frame_description_detail::FromTable(spheroidName, frame_description_detail::kSpheroids); }

HRESULT DescribeFrame(std::u16string_view definition, FrameDescription* description) {
  try {
    // Filled aside, so *description keeps its old content on every failure.
    FrameDescription out;
    // An empty definition is a valid input: it succeeds with the name "Unknown" and is not passed
    // to PROJ.
    if (definition.empty()) {
      out.name = u"Unknown";
      *description = std::move(out);
      return S_OK;
    }
    ProjSession& session = ProjSession::ForThread();
    // Trim runs before the system is fetched, so it cannot affect the borrowed pointer used in the
    // rest of the call.
    session.Trim();
    PJ* system = session.System(std::u16string(definition));
    if (!system) return E_INVALIDARG;
    PJ_CONTEXT* context = session.Context();
    frame_description_detail::PjHandle horizontal = frame_description_detail::HorizontalSystem(context, system);
    if (horizontal) out.kind = frame_description_detail::KindOf(horizontal.get());
    // A system of another kind, or one whose horizontal part could not be obtained, still
    // succeeds, but without name, code or geographic part.
    if (out.kind == FrameKind::kGeographic || out.kind == FrameKind::kProjected) {
      out.name = Utf8ToUtf16(frame_description_detail::TextOf(proj_get_name(horizontal.get())));
      out.factoryCode = frame_description_detail::EpsgCodeOf(context, horizontal.get());
      HRESULT hr = frame_description_detail::DescribeGeographic(context, horizontal.get(), &out.geographic);
      if (FAILED(hr)) return hr;
      if (out.kind == FrameKind::kProjected) frame_description_detail::DescribeProjection(context, horizontal.get(), &out);
    }
    *description = std::move(out);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace geometry
