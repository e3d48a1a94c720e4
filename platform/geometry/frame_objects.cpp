// FrameItem, FrameSpheroid, FrameDatum and GeographicFrame: the snapshot objects the coordinate
// frames hand out (frame_objects.h). None is creatable by class ID.
#include "geometry/frame_objects.h"

#include <new>
#include <string>

#include "ole/hand_out.h"
#include "ole/platform_object.h"

namespace geometry {

namespace frame_objects_detail {

// Holds nothing but its own copy of the text, so it stays valid after the frame that handed it out
// is gone.
class FrameItem final : public PlatformObject<FrameItem, IFrameItem> {
 public:
  HRESULT Name(BSTR* name) override { return HandOutText(name_, name); }

 private:
  friend class PlatformObject<FrameItem, IFrameItem>;
  explicit FrameItem(std::u16string name) : name_(std::move(name)) {}
  std::u16string name_;
};

// Keeps a copy of the whole geographic description, although it answers just the spheroid name,
// semi-major axis and flattening from it.
class FrameSpheroid final : public PlatformObject<FrameSpheroid, IFrameSpheroid> {
 public:
  HRESULT Name(BSTR* name) override { return HandOutText(geographic_.spheroid, name); }
  HRESULT SemiMajorAxis(double* axis) override { return HandOutValue(geographic_.semiMajorAxis, axis); }
  HRESULT Flattening(double* flattening) override { return HandOutValue(geographic_.flattening, flattening); }

 private:
  // The constructor is private, so the base's Create needs this friendship to build the object.
  friend class PlatformObject<FrameSpheroid, IFrameSpheroid>;
  explicit FrameSpheroid(GeographicDescription geographic) : geographic_(std::move(geographic)) {}
  GeographicDescription geographic_;
};

// Carries the full description rather than the datum name alone, because Spheroid must pass the
// axis and flattening on to the object it makes.
class FrameDatum final : public PlatformObject<FrameDatum, IFrameDatum> {
 public:
  HRESULT Name(BSTR* name) override { return HandOutText(geographic_.datum, name); }
  HRESULT Spheroid(IFrameSpheroid** spheroid) override;

 private:
  friend class PlatformObject<FrameDatum, IFrameDatum>;
  explicit FrameDatum(GeographicDescription geographic) : geographic_(std::move(geographic)) {}
  GeographicDescription geographic_;
};

class GeographicFrame final : public PlatformObject<GeographicFrame, IGeographicFrame> {
 public:
  HRESULT Name(BSTR* name) override { return HandOutText(geographic_.name, name); }
  HRESULT FactoryCode(LONG* code) override { return HandOutValue(LONG(geographic_.factoryCode), code); }
  // Makes a new object on each call, so two calls give different pointers with equal content.
  HRESULT AngularUnit(IFrameItem** unit) override { return NewFrameItem(geographic_.angularUnit, unit); }
  HRESULT Datum(IFrameDatum** datum) override { return NewFrameDatum(geographic_, datum); }

 private:
  friend class PlatformObject<GeographicFrame, IGeographicFrame>;
  explicit GeographicFrame(GeographicDescription geographic) : geographic_(std::move(geographic)) {}
  GeographicDescription geographic_;
};

// *out = a new T made from `args`. S_OK; E_POINTER; E_OUTOFMEMORY (*out null).
template <class T, class I, class... Args>
HRESULT HandOutNew(I** out, Args&&... args) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Copying the strings of a GeographicDescription can throw. The assignment is then skipped and
  // *out is still null, so a throw and a null from Create both end as E_OUTOFMEMORY below.
  try {
    *out = T::Create(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
  }
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Defined down here because it needs HandOutNew, which follows the classes.
HRESULT FrameDatum::Spheroid(IFrameSpheroid** spheroid) { return HandOutNew<FrameSpheroid>(spheroid, geographic_); }

}  // namespace frame_objects_detail

HRESULT NewFrameItem(std::u16string_view name, IFrameItem** item) {
  return frame_objects_detail::HandOutNew<frame_objects_detail::FrameItem>(item, std::u16string(name));
}

HRESULT NewGeographicFrame(const GeographicDescription& geographic, IGeographicFrame** frame) {
  return frame_objects_detail::HandOutNew<frame_objects_detail::GeographicFrame>(frame, geographic);
}

HRESULT NewFrameDatum(const GeographicDescription& geographic, IFrameDatum** datum) {
  return frame_objects_detail::HandOutNew<frame_objects_detail::FrameDatum>(datum, geographic);
}

HRESULT FrameParameterAnswer(const FrameDescription& frame, FrameParameter parameter, double* value) {
  if (!value) return E_POINTER;
  // The index is not range-checked: `parameter` must be below kFrameParameterCount.
  const auto& answer = frame.parameters[parameter];
  // Tests whether a value is present, not the number itself: a false easting held as 0.0 gives
  // S_OK and 0, while an empty entry gives E_FAIL.
  if (!answer) return E_FAIL;
  *value = *answer;
  return S_OK;
}

bool IsFrameInterface(REFIID iid) {
  return iid == IID_IProjectedFrame || iid == IID_IGeographicFrame || iid == IID_IUndefinedFrame;
}

// The match is exact: a projected system does not answer IGeographicFrame, even though its
// description holds a geographic base. kOther falls to the default and answers none of the three.
bool AnswersFrame(FrameKind kind, REFIID iid) {
  switch (kind) {
    case FrameKind::kProjected: return iid == IID_IProjectedFrame;
    case FrameKind::kGeographic: return iid == IID_IGeographicFrame;
    case FrameKind::kUndefined: return iid == IID_IUndefinedFrame;
    default: return false;
  }
}

}  // namespace geometry
