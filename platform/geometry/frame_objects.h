// The objects and answers behind the coordinate frames (coordinate_frames.h): the part objects a
// frame hands out (projection, units, datum, spheroid, a projected system's geographic base) and
// the parameter answers, all made from a FrameDescription. Internal to platform/geometry; the
// spatial reference answers its frames through these.
#pragma once

#include <string_view>

#include "geometry/coordinate_frames.h"
#include "geometry/frame_description.h"

namespace geometry {

// A new part object named `name`. S_OK; E_POINTER; E_OUTOFMEMORY (*item null).
HRESULT NewFrameItem(std::u16string_view name, IFrameItem** item);
// A new geographic frame describing `geographic`. Codes as NewFrameItem.
HRESULT NewGeographicFrame(const GeographicDescription& geographic, IGeographicFrame** frame);
// A new datum object (with its spheroid) of `geographic`. Codes as NewFrameItem.
HRESULT NewFrameDatum(const GeographicDescription& geographic, IFrameDatum** datum);
// The value of `parameter` of a projected system. S_OK; E_POINTER; E_FAIL (value untouched) when
// the projection has no such parameter.
HRESULT FrameParameterAnswer(const FrameDescription& frame, FrameParameter parameter, double* value);
// Whether a system of `kind` answers the frame interface `iid` (one of the three frames).
bool AnswersFrame(FrameKind kind, REFIID iid);
// True for the IIDs of IProjectedFrame, IGeographicFrame and IUndefinedFrame.
bool IsFrameInterface(REFIID iid);

}  // namespace geometry
