// FrameDescription: what PROJ reads of a coordinate-system definition, in the form the coordinate
// frames (coordinate_frames.h) hand out: kind, names in the underscored form, EPSG code, units,
// datum, spheroid and the projection's parameters. Internal to platform/geometry; made once per
// definition by the spatial reference that answers the frames.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "ole/hresult.h"

namespace geometry {

enum class FrameKind { kUndefined, kGeographic, kProjected, kOther };

// The projection parameters the projected frame answers, one getter each.
enum FrameParameter {
  kCentralMeridian,        // longitude of the natural origin
  kLongitudeOfFalseOrigin, // answers CentralMeridian unless the natural origin alone is asked
  kLongitudeOfOrigin,
  kLongitudeOfCenter,
  kOriginLatitude1,
  kOriginLatitude2,
  kOriginLatitude3,
  kStandardParallel1,
  kStandardParallel2,
  kFalseEasting,
  kFalseNorthing,
  kScaleFactor,
  kAzimuth,
  kPoint1Latitude,
  kPoint1Longitude,
  kPoint2Latitude,
  kPoint2Longitude,
  kFrameParameterCount
};

struct GeographicDescription {
  std::u16string name;
  int32_t factoryCode = 0;
  std::u16string angularUnit;
  std::u16string datum;
  std::u16string spheroid;
  double semiMajorAxis = 0;
  double flattening = 0;
};

struct FrameDescription {
  FrameKind kind = FrameKind::kUndefined;
  std::u16string name;  // the system's own ("Unknown" for the undefined one)
  int32_t factoryCode = 0;
  GeographicDescription geographic;  // the system itself, or the base of a projected one
  std::u16string projection;         // projected systems only
  std::u16string linearUnit;
  std::array<std::optional<double>, kFrameParameterCount> parameters;
};

// Describes the system of `definition` (empty: the undefined system). S_OK; E_INVALIDARG when PROJ
// reads no coordinate system from it; E_OUTOFMEMORY.
HRESULT DescribeFrame(std::u16string_view definition, FrameDescription* description);

// The underscored names of the PROJ names of projections (methods), units, datums and spheroids:
// a fixed table for the names metadata writers look for, else spaces become underscores.
std::u16string FrameProjectionName(std::string_view methodName);
std::u16string FrameUnitName(std::string_view unitName);
std::u16string FrameDatumName(std::string_view datumName);
std::u16string FrameSpheroidName(std::string_view spheroidName);

}  // namespace geometry
