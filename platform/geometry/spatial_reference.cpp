// SpatialReference: the class behind CLSID_SpatialReference (spatial_reference.h).
//
// Stream form (version 1, little-endian, field by field):
//   int16 version | definition (WriteString) | int16 has XY, double false X, false Y, XY units |
//   int16 has Z, double Z origin, Z units | int16 has M, double M origin, M units | double XY tolerance
// Version 2, written only once a measure setting was given, adds int16 measure setting (-1 or 0).
#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <string>

#include "geometry/frame_objects.h"
#include "geometry/geometry_support.h"
#include "geometry/projection.h"
#include "ole/bstr.h"
#include "ole/platform_object.h"
#include "wendle/duplicable_value.h"
#include "wendle/persistence.h"

namespace geometry {

namespace {

// Implements the spatial reference object: a coordinate-system text with its precision grids,
// tolerance and measure setting, all held in one State value. Setters check their arguments before
// they touch that state, so a refused call changes nothing. The frame getters work from a
// description of the text that Frame() makes on first use and keeps; whoever replaces the text
// must drop that description in the same step. Copying takes over another object's State whole,
// and loading fills a separate State, checks it and only then swaps it in. Save and ReadState must
// name the same fields in the same order, because the stream carries no field tags.
struct XYGridValues {
  bool has = false;
  double falseX = 0;
  double falseY = 0;
  double units = 1;
  bool operator==(const XYGridValues&) const = default;
};

// Used for Z and for M alike. The defaulted comparison includes `has`, so an axis explicitly set
// to origin 0 and units 1 is not equal to one that was never set, although both read back 0 and 1.
struct AxisGridValues {
  bool has = false;
  double origin = 0;
  double units = 1;
  bool operator==(const AxisGridValues&) const = default;
};

// Everything that is copied, compared and saved. The cached frame description stays outside, since
// it can be made again from `definition`. A new field also needs a place in SameContent, Save,
// ReadState and GetSizeMax; copying picks it up by itself.
struct State {
  std::u16string definition;  // empty for the unknown system
  // `units` starts at 1 and is accepted only above 0, so XYDomain can divide by it whether or not
  // a grid was set.
  XYGridValues xy;
  AxisGridValues z;
  AxisGridValues m;
  // Finite and not negative; both the setter and Load hold to this through ValidTolerance.
  double tolerance = 0;
  // Kept apart from the value because a setting given as false differs from none given: it changes
  // the stream version and makes two objects unequal.
  bool measureSet = false;   // a measure setting was given
  bool measureSetting = false;
};

// The version with the measure setting.
constexpr int16_t kMeasureVersion = 2;

// One origin with its units, which fits Z and M directly. An XY grid has a second origin, so its
// callers test false Y separately.
bool ValidGrid(double origin, double units) { return std::isfinite(origin) && std::isfinite(units) && units > 0; }
// Zero passes, being the value of an object whose tolerance was never set. The finite test is what
// keeps out positive infinity, which `>= 0` alone would accept.
bool ValidTolerance(double tolerance) { return std::isfinite(tolerance) && tolerance >= 0; }

// Whether two coordinate-system texts name the same system (two unknown ones do). S_OK; the
// failure of SameSystem.
HRESULT SameDefinition(const std::u16string& a, const std::u16string& b, bool* same) {
  *same = a == b;
  // Equal texts need no further look, and a known system never equals the unknown one, so
  // SameSystem is called only with two different texts that are both non-empty. With one text
  // empty, *same stays false and the answer is still S_OK.
  if (*same || a.empty() || b.empty()) return S_OK;
  return SameSystem(a, b, same);
}

// Writes fields one after the other; after the first failure nothing more is written and Result()
// answers it.
class FieldWriter {
 public:
  explicit FieldWriter(IStream* stream) : stream_(stream) {}
  // The type of the argument decides how many bytes go out, so a caller must pass exactly the type
  // the stream form names, such as int16_t for the version. The first failure sticks in hr_, which
  // lets a whole chain be written and checked once at the end.
  template <class T>
  FieldWriter& Value(T value) {
    if (SUCCEEDED(hr_)) hr_ = WriteValue(stream_, value);
    return *this;
  }
  // VARIANT_TRUE is -1, so a set flag goes out as the int16 value -1 and a clear one as 0.
  FieldWriter& Flag(bool flag) { return Value(int16_t(flag ? VARIANT_TRUE : VARIANT_FALSE)); }
  FieldWriter& Text(const std::u16string& text) {
    if (FAILED(hr_)) return *this;
    // The length is passed along, so the copy does not depend on a terminator. An empty text still
    // yields a real, empty BSTR; a null result therefore means that memory ran out.
    BSTR copy = SysAllocStringLen(text.data(), UINT(text.size()));
    hr_ = copy ? WriteString(stream_, copy) : E_OUTOFMEMORY;
    SysFreeString(copy);
    return *this;
  }
  HRESULT Result() const { return hr_; }

 private:
  IStream* stream_;
  HRESULT hr_ = S_OK;
};

// Reads fields one after the other, as FieldWriter writes them.
class FieldReader {
 public:
  explicit FieldReader(IStream* stream) : stream_(stream) {}
  // After a failure the target keeps the value it had, so a caller must look at Result() before
  // using what was read.
  template <class T>
  FieldReader& Value(T* value) {
    if (SUCCEEDED(hr_)) hr_ = ReadValue(stream_, value);
    return *this;
  }
  FieldReader& Flag(bool* flag) {
    // Starts at 0 so that the flag comes out false, not undefined, when an earlier or this read
    // failed. Any nonzero number counts as true, not just the -1 that FieldWriter writes.
    int16_t value = 0;
    Value(&value);
    *flag = value != 0;
    return *this;
  }
  FieldReader& Text(std::u16string* text) {
    if (FAILED(hr_)) return *this;
    BSTR read = nullptr;
    hr_ = ReadString(stream_, &read);
    if (SUCCEEDED(hr_)) *text = WideTextOf(read);
    SysFreeString(read);
    return *this;
  }
  HRESULT Result() const { return hr_; }

 private:
  IStream* stream_;
  HRESULT hr_ = S_OK;
};

class SpatialReference;
using SpatialReferenceBase =
    PlatformObject<SpatialReference, ISpatialReference, ISpatialReferencePrecision, IMSpatialReference,
                   IProjectedFrame, IGeographicFrame, IUndefinedFrame, IDuplicable, IPersistStream,
                   Via<IPersist, IPersistStream>>;

// Interface calls arrive here and mostly pass to state_ or to the description from Frame(). Which
// of the three frame interfaces is answered depends on the definition at the time of the request,
// so FindInterface has to consult the description before the base class sees the identifier.
class SpatialReference final : public DuplicableValue<SpatialReferenceBase> {
 public:
  // ISpatialReference.
  HRESULT Definition(BSTR* text) override;
  HRESULT SetDefinition(BSTR text) override;
  HRESULT IsDefined(VARIANT_BOOL* defined) override;
  HRESULT IsSameSystem(ISpatialReference* other, VARIANT_BOOL* same) override;
  HRESULT XYTolerance(double* tolerance) override;
  HRESULT SetXYTolerance(double tolerance) override;

  // ISpatialReferencePrecision.
  HRESULT HasXYPrecision(VARIANT_BOOL* has) override { return HandOutFlag(state_.xy.has, has); }
  HRESULT HasZPrecision(VARIANT_BOOL* has) override { return HandOutFlag(state_.z.has, has); }
  HRESULT HasMPrecision(VARIANT_BOOL* has) override { return HandOutFlag(state_.m.has, has); }
  HRESULT XYOriginAndUnits(double* falseX, double* falseY, double* units) override;
  HRESULT SetXYOriginAndUnits(double falseX, double falseY, double units) override;
  HRESULT ZOriginAndUnits(double* origin, double* units) override { return AxisGrid(state_.z, origin, units); }
  HRESULT SetZOriginAndUnits(double origin, double units) override { return SetAxisGrid(&state_.z, origin, units); }
  HRESULT MOriginAndUnits(double* origin, double* units) override { return AxisGrid(state_.m, origin, units); }
  HRESULT SetMOriginAndUnits(double origin, double units) override { return SetAxisGrid(&state_.m, origin, units); }
  HRESULT XYDomain(double* xMin, double* xMax, double* yMin, double* yMax) override;
  HRESULT SetXYDomainFromExtent(WKSEnvelope extent) override;
  HRESULT PrecisionSetting(VARIANT_BOOL* snap) override { return HandOutFlag(state_.xy.has, snap); }

  // IMSpatialReference.
  HRESULT HasMeasureSetting(VARIANT_BOOL* has) override { return HandOutFlag(state_.measureSet, has); }
  HRESULT MeasureSetting(VARIANT_BOOL* complete) override { return HandOutFlag(state_.measureSetting, complete); }
  HRESULT SetMeasureSetting(VARIANT_BOOL complete) override;

  // IProjectedFrame, IGeographicFrame and IUndefinedFrame (coordinate_frames.h): one of them is
  // answered, by the kind of system of the definition (FindInterface). Name and FactoryCode serve
  // all three.
  HRESULT Name(BSTR* name) override;
  HRESULT FactoryCode(LONG* code) override;
  HRESULT GeographicBase(IGeographicFrame** base) override;
  HRESULT Projection(IFrameItem** projection) override;
  HRESULT LinearUnit(IFrameItem** unit) override;
  HRESULT AngularUnit(IFrameItem** unit) override;
  HRESULT Datum(IFrameDatum** datum) override;
  HRESULT CentralMeridian(VARIANT_BOOL naturalOriginOnly, double* value) override;
  HRESULT LongitudeOfOrigin(double* value) override { return Parameter(kLongitudeOfOrigin, value); }
  HRESULT LongitudeOfCenter(double* value) override { return Parameter(kLongitudeOfCenter, value); }
  HRESULT OriginLatitude1(double* value) override { return Parameter(kOriginLatitude1, value); }
  HRESULT OriginLatitude2(double* value) override { return Parameter(kOriginLatitude2, value); }
  HRESULT OriginLatitude3(double* value) override { return Parameter(kOriginLatitude3, value); }
  HRESULT StandardParallel1(double* value) override { return Parameter(kStandardParallel1, value); }
  HRESULT StandardParallel2(double* value) override { return Parameter(kStandardParallel2, value); }
  HRESULT FalseEasting(double* value) override { return Parameter(kFalseEasting, value); }
  HRESULT FalseNorthing(double* value) override { return Parameter(kFalseNorthing, value); }
  HRESULT ScaleFactor(double* value) override { return Parameter(kScaleFactor, value); }
  HRESULT Azimuth(double* value) override { return Parameter(kAzimuth, value); }
  HRESULT Point1Latitude(double* value) override { return Parameter(kPoint1Latitude, value); }
  HRESULT Point1Longitude(double* value) override { return Parameter(kPoint1Longitude, value); }
  HRESULT Point2Latitude(double* value) override { return Parameter(kPoint2Latitude, value); }
  HRESULT Point2Longitude(double* value) override { return Parameter(kPoint2Longitude, value); }

  // IDuplicable and IPersist::GetClassID are DuplicableValue's: copies and compares the coordinate
  // system (by equivalence), the three grids, the tolerance and the measure setting; a comparison that cannot read the
  // coordinate systems answers E_FAIL.

  // IPersistStream: the stream form above. IsDirty is always S_OK (changes are not tracked); Load
  // refuses another version, a definition PROJ cannot read and grids or a tolerance that setters
  // would refuse (E_FAIL), and leaves the object unchanged on any failure.
  HRESULT IsDirty() override { return S_OK; }
  HRESULT Load(IStream* stream) override;
  HRESULT Save(IStream* stream, BOOL clearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

 private:
  friend SpatialReferenceBase;
  // Constructor and destructor are private, which leaves creation to Create(), as
  // MakeSpatialReference uses it, and keeps objects off the stack, where reference counting would
  // not work.
  SpatialReference() = default;
  ~SpatialReference() override = default;

  // DuplicableValue's hooks.
  const CLSID& DuplicableClassId() const noexcept override { return CLSID_SpatialReference; }
  HRESULT TakeContentFrom(IUnknown* source) noexcept override;
  HRESULT CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept override;
  static HRESULT AxisGrid(const AxisGridValues& grid, double* origin, double* units);
  static HRESULT SetAxisGrid(AxisGridValues* grid, double origin, double units);
  // Reads the stream form into *s: E_FAIL for another version; the read codes of persistence.h.
  static HRESULT ReadState(IStream* stream, State* s);
  HRESULT SameContent(const SpatialReference& other, bool* same) const;

  // Refuses the frame interfaces the system's kind does not answer.
  void* FindInterface(REFIID iid) noexcept override;
  // The description of the coordinate system, made on first use; null when PROJ cannot read it or
  // memory runs out.
  const FrameDescription* Frame() noexcept;
  // The common path of the single-parameter getters: finds the description, then lets
  // FrameParameterAnswer look up the value.
  HRESULT Parameter(FrameParameter parameter, double* value);
  // Takes the state by value, so a copy that runs out of memory throws in the caller, before this
  // object is touched. State and cached description change together; without the reset the frame
  // getters would go on describing the previous system.
  void SetState(State s) {
    state_ = std::move(s);
    frame_.reset();
  }

  State state_;
  // Empty until Frame() succeeds, and emptied again by SetDefinition and SetState.
  std::optional<FrameDescription> frame_;  // of state_.definition
};

}  // namespace

// The creation function that geometry_classes.cpp enters in the class table.
IUnknown* MakeSpatialReference() { return static_cast<ISpatialReference*>(SpatialReference::Create()); }

HRESULT SpatialReference::Definition(BSTR* text) { return HandOutText(state_.definition, text); }

// The new text is copied and checked before anything is stored, so a refused text leaves both the
// old definition and its description in place. An empty text skips the check, as it stands for the
// unknown system.
HRESULT SpatialReference::SetDefinition(BSTR text) {
  try {
    std::u16string definition = WideTextOf(text);
    if (!definition.empty()) {
      HRESULT hr = CheckDefinition(definition);
      if (FAILED(hr)) return hr;
    }
    state_.definition = std::move(definition);
    frame_.reset();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT SpatialReference::IsDefined(VARIANT_BOOL* defined) { return HandOutFlag(!state_.definition.empty(), defined); }

HRESULT SpatialReference::IsSameSystem(ISpatialReference* other, VARIANT_BOOL* same) {
  if (!other || !same) return E_POINTER;
  *same = VARIANT_FALSE;
  try {
    // The other object is asked through DefinitionOf and not cast to this class, so any
    // implementation of the interface can be compared. *same is already false by then and stays so
    // on failure.
    std::u16string text;
    bool equal = false;
    if (FAILED(DefinitionOf(other, &text)) || FAILED(SameDefinition(state_.definition, text, &equal))) return E_FAIL;
    *same = equal ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT SpatialReference::SetMeasureSetting(VARIANT_BOOL complete) {
  state_.measureSet = true;
  // Any value other than VARIANT_FALSE counts as true, so callers that pass 1 instead of -1 are
  // understood.
  state_.measureSetting = complete != VARIANT_FALSE;
  return S_OK;
}

HRESULT SpatialReference::XYTolerance(double* tolerance) { return HandOutValue(state_.tolerance, tolerance); }

HRESULT SpatialReference::SetXYTolerance(double tolerance) {
  if (!ValidTolerance(tolerance)) return E_INVALIDARG;
  state_.tolerance = tolerance;
  return S_OK;
}

HRESULT SpatialReference::XYOriginAndUnits(double* falseX, double* falseY, double* units) {
  if (!falseX || !falseY || !units) return E_POINTER;
  *falseX = state_.xy.falseX;
  *falseY = state_.xy.falseY;
  *units = state_.xy.units;
  return S_OK;
}

// The grid is replaced as a whole, with `has` set in the same assignment, so a refused value
// cannot leave half of a new grid behind.
HRESULT SpatialReference::SetXYOriginAndUnits(double falseX, double falseY, double units) {
  if (!ValidGrid(falseX, units) || !std::isfinite(falseY)) return E_INVALIDARG;
  state_.xy = XYGridValues{true, falseX, falseY, units};
  return S_OK;
}

HRESULT SpatialReference::AxisGrid(const AxisGridValues& grid, double* origin, double* units) {
  if (!origin || !units) return E_POINTER;
  *origin = grid.origin;
  *units = grid.units;
  return S_OK;
}

HRESULT SpatialReference::SetAxisGrid(AxisGridValues* grid, double origin, double units) {
  if (!ValidGrid(origin, units)) return E_INVALIDARG;
  *grid = AxisGridValues{true, origin, units};
  return S_OK;
}

// With false X -400 and units 1000 the span is 1073741824 / 1000 = 1073741.824, so X runs from
// -400 to 1073341.824. Before a grid is set, units 1 and origin 0 give 0 to 1073741824 on both
// axes.
HRESULT SpatialReference::XYDomain(double* xMin, double* xMax, double* yMin, double* yMax) {
  if (!xMin || !xMax || !yMin || !yMax) return E_POINTER;
  double span = kSpatialReferenceGridSteps / state_.xy.units;
  *xMin = state_.xy.falseX;
  *xMax = state_.xy.falseX + span;
  *yMin = state_.xy.falseY;
  *yMax = state_.xy.falseY + span;
  return S_OK;
}

HRESULT SpatialReference::SetXYDomainFromExtent(WKSEnvelope extent) {
  if (extent.IsEmpty()) return E_INVALIDARG;
  // The longer side sets the units for both axes, so the domain is a square that may reach past
  // the extent on its shorter side. An extent from (0, 0) to (100, 50) gives span 100 and units
  // 10737418.24, hence a domain of 0 to 100 on X and on Y.
  double span = std::max(extent.XMax - extent.XMin, extent.YMax - extent.YMin);
  // A single point has span 0 and would lead to a division by zero; the difference of two huge
  // finite coordinates can overflow to infinity. Both are refused here.
  if (!std::isfinite(span) || !(span > 0)) return E_INVALIDARG;
  // The setter checks once more, which also catches a span so tiny that the quotient overflows to
  // infinity.
  return SetXYOriginAndUnits(extent.XMin, extent.YMin, kSpatialReferenceGridSteps / span);
}

HRESULT SpatialReference::TakeContentFrom(IUnknown* other) noexcept {
  // The content is read straight from the other object's state, which works only for this very
  // class; a null pointer or another class gives a null cast and E_FAIL.
  const auto* source = dynamic_cast<const SpatialReference*>(other);
  if (!source) return E_FAIL;
  try {
    // Copies the State for the parameter of SetState. The catch below is needed because this
    // method is noexcept, and an escaping bad_alloc would end the process.
    SetState(source->state_);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT SpatialReference::SameContent(const SpatialReference& other, bool* same) const {
  const State& a = state_;
  const State& b = other.state_;
  *same = a.xy == b.xy && a.z == b.z && a.m == b.m && a.tolerance == b.tolerance && a.measureSet == b.measureSet &&
          a.measureSetting == b.measureSetting;
  // The systems are compared last and only when all else agrees, because that may need PROJ. As a
  // result, unreadable definitions cause a failure only between objects that are otherwise equal.
  return *same ? SameDefinition(a.definition, b.definition, same) : S_OK;
}

HRESULT SpatialReference::CompareContentWith(IUnknown* other, VARIANT_BOOL* equal) noexcept {
  // An object of another class is no error here: `same` stays false and the answer is "not equal".
  const auto* o = dynamic_cast<const SpatialReference*>(other);
  bool same = false;
  try {
    if (o && FAILED(SameContent(*o, &same))) return E_FAIL;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return EqualityAnswer(same, equal);
}

HRESULT SpatialReference::Save(IStream* stream, BOOL) {
  const State& s = state_;
  FieldWriter out(stream);
  // The higher version is used only when there is a measure setting to store, so an object without
  // one keeps the version 1 form.
  out.Value(s.measureSet ? kMeasureVersion : kStreamVersion).Text(s.definition);
  out.Flag(s.xy.has).Value(s.xy.falseX).Value(s.xy.falseY).Value(s.xy.units);
  // Z goes before M, and ReadState walks the two grids in the same order. Swapping them in one
  // place would exchange the grids silently, as their fields have the same types.
  for (const AxisGridValues* grid : {&s.z, &s.m}) out.Flag(grid->has).Value(grid->origin).Value(grid->units);
  out.Value(s.tolerance);
  if (s.measureSet) out.Flag(s.measureSetting);
  return out.Result();
}

HRESULT SpatialReference::ReadState(IStream* stream, State* s) {
  FieldReader in(stream);
  int16_t version = 0;
  // The version is read and checked by itself, because it decides whether a measure flag follows
  // the tolerance.
  HRESULT hr = in.Value(&version).Result();
  if (FAILED(hr)) return hr;
  if (version != kStreamVersion && version != kMeasureVersion) return E_FAIL;
  in.Text(&s->definition);
  in.Flag(&s->xy.has).Value(&s->xy.falseX).Value(&s->xy.falseY).Value(&s->xy.units);
  for (AxisGridValues* grid : {&s->z, &s->m}) in.Flag(&grid->has).Value(&grid->origin).Value(&grid->units);
  in.Value(&s->tolerance);
  // Whether a setting was given is not stored as a field but follows from the version;
  // measureSetting keeps its default false for version 1.
  s->measureSet = version == kMeasureVersion;
  if (s->measureSet) in.Flag(&s->measureSetting);
  return in.Result();
}

HRESULT SpatialReference::Load(IStream* stream) {
  try {
    // A fresh State receives the fields, so a stream that breaks off halfway spoils only this
    // local value.
    State s;
    HRESULT hr = ReadState(stream, &s);
    if (FAILED(hr)) return hr;
    // The grids are checked even when their flag is false, since XYDomain uses the units without
    // looking at the flag. An unset grid as Save writes it, with origin 0 and units 1, passes.
    bool valid = ValidGrid(s.xy.falseX, s.xy.units) && std::isfinite(s.xy.falseY) && ValidGrid(s.z.origin, s.z.units) &&
                 ValidGrid(s.m.origin, s.m.units) && ValidTolerance(s.tolerance) &&
                 (s.definition.empty() || SUCCEEDED(CheckDefinition(s.definition)));
    if (!valid) return E_FAIL;
    SetState(std::move(s));
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

void* SpatialReference::FindInterface(REFIID iid) noexcept {
  // Only the frame interfaces need the description, so requests for the others do not cause the
  // definition to be read through PROJ.
  if (IsFrameInterface(iid)) {
    const FrameDescription* frame = Frame();
    if (!frame || !AnswersFrame(frame->kind, iid)) return nullptr;
  }
  return SpatialReferenceBase::FindInterface(iid);
}

const FrameDescription* SpatialReference::Frame() noexcept {
  // The pointer leads into frame_ and holds only until the definition or the state is replaced;
  // callers use it within one call and do not keep it.
  if (frame_) return &*frame_;
  try {
    FrameDescription description;
    // A failure is not remembered, so the next call tries again. The description is built in a
    // local and moved in on success, which keeps a half-filled one out of the cache.
    if (FAILED(DescribeFrame(state_.definition, &description))) return nullptr;
    frame_ = std::move(description);
    return &*frame_;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

HRESULT SpatialReference::Name(BSTR* name) {
  const FrameDescription* frame = Frame();
  return frame ? HandOutText(frame->name, name) : E_FAIL;
}

HRESULT SpatialReference::FactoryCode(LONG* code) {
  const FrameDescription* frame = Frame();
  return frame ? HandOutValue(LONG(frame->factoryCode), code) : E_FAIL;
}

HRESULT SpatialReference::GeographicBase(IGeographicFrame** base) {
  const FrameDescription* frame = Frame();
  return frame ? NewGeographicFrame(frame->geographic, base) : HandOutNull(base, E_FAIL);
}

HRESULT SpatialReference::Projection(IFrameItem** projection) {
  const FrameDescription* frame = Frame();
  return frame ? NewFrameItem(frame->projection, projection) : HandOutNull(projection, E_FAIL);
}

HRESULT SpatialReference::LinearUnit(IFrameItem** unit) {
  const FrameDescription* frame = Frame();
  return frame ? NewFrameItem(frame->linearUnit, unit) : HandOutNull(unit, E_FAIL);
}

// Taken from the geographic part of the description, so a projected system answers the angular
// unit of its base, not its linear one.
HRESULT SpatialReference::AngularUnit(IFrameItem** unit) {
  const FrameDescription* frame = Frame();
  return frame ? NewFrameItem(frame->geographic.angularUnit, unit) : HandOutNull(unit, E_FAIL);
}

HRESULT SpatialReference::Datum(IFrameDatum** datum) {
  const FrameDescription* frame = Frame();
  return frame ? NewFrameDatum(frame->geographic, datum) : HandOutNull(datum, E_FAIL);
}

HRESULT SpatialReference::CentralMeridian(VARIANT_BOOL naturalOriginOnly, double* value) {
  HRESULT hr = Parameter(kCentralMeridian, value);
  // The second lookup happens only on E_FAIL, so a null `value` comes back as E_POINTER at once. A
  // system with a longitude of false origin but no central meridian answers that longitude when
  // the flag is false, and E_FAIL when it is true.
  return hr == E_FAIL && !IsTrue(naturalOriginOnly) ? Parameter(kLongitudeOfFalseOrigin, value) : hr;
}

HRESULT SpatialReference::Parameter(FrameParameter parameter, double* value) {
  const FrameDescription* frame = Frame();
  // Tested before the description's result is used, so a null pointer is E_POINTER even when the
  // system cannot be described.
  if (!value) return E_POINTER;
  return frame ? FrameParameterAnswer(*frame, parameter, value) : E_FAIL;
}

// An exact size, not just a bound. For "EPSG:4326" without a measure setting: 2 + 4 + 2 * 9 + 6 +
// 64 = 94 bytes, and 96 with one. Any change to the fields in Save has to be carried over here.
HRESULT SpatialReference::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  // Version, definition count and units, three flags, eight doubles (and the measure flag).
  size->QuadPart = 2 + 4 + 2 * uint64_t(state_.definition.size()) + 3 * 2 + 8 * 8 + (state_.measureSet ? 2 : 0);
  return S_OK;
}

}  // namespace geometry
