// WKSPoint and WKSEnvelope: plain records of double coordinates that pass through interfaces and
// are copied as bytes (spatial caches, extents of classes and dirty areas, engine rectangles).
// An envelope is empty when XMin > XMax; an envelope whose X range is not a number (NaN) counts as
// empty too, so an extent that was never filled cannot poison a union. Y is not consulted for
// emptiness. Header only; no state, no allocation.
#pragma once

#include <algorithm>
#include <limits>

struct WKSPoint {
  double X;
  double Y;
};

struct WKSEnvelope {
  double XMin;
  double YMin;
  double XMax;
  double YMax;

  // True for the empty envelope (XMin > XMax, or an X range that is NaN).
  bool IsEmpty() const { return !(XMin <= XMax); }

  // Makes the envelope empty, so that the next Union or Grow takes the other extent as it is.
  void SetEmpty() {
    XMin = YMin = std::numeric_limits<double>::max();
    XMax = YMax = std::numeric_limits<double>::lowest();
  }

  // Grows to cover `other` as well; an empty `other` changes nothing.
  void Union(const WKSEnvelope& other) {
    if (other.IsEmpty()) return;
    if (IsEmpty()) {
      *this = other;
      return;
    }
    XMin = std::min(XMin, other.XMin);
    YMin = std::min(YMin, other.YMin);
    XMax = std::max(XMax, other.XMax);
    YMax = std::max(YMax, other.YMax);
  }

  // Grows to cover `point`; an empty envelope becomes that point.
  void Grow(const WKSPoint& point) { Union(WKSEnvelope{point.X, point.Y, point.X, point.Y}); }

  // True when the two share at least one point (touching edges count); never for an empty one.
  bool Intersects(const WKSEnvelope& other) const {
    if (IsEmpty() || other.IsEmpty()) return false;
    return XMin <= other.XMax && other.XMin <= XMax && YMin <= other.YMax && other.YMin <= YMax;
  }
};
