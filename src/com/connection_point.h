// Connection points: how the library's event sources publish their outgoing interfaces. A source
// class is built on ConnectionPointContainerImpl (constructed first, with the outer object the
// source received), adds one point per outgoing interface in its constructor and fires an event by
// FindConnectionPoint, EnumConnections and Next, one connection at a time, calling each sink:
//
//   class Topology final : public ComObjectOn<ConnectionPointContainerImpl, ITopology> {
//    public:
//     explicit Topology(IUnknown* outer) : ComObjectOn(outer) { AddConnectionPoint(IID_ITopologyEvents); }
//   };
//
// The container holds its points and releases them when it goes (or at DestroyConnectionPointContainer).
// Each ConnectionPointImpl keeps its connections in advise order; cookies count up from 100 per
// point. A sink may Unadvise while the source walks the point: removals are deferred while any
// ConnectionEnumerator of that point is alive, so the walk neither skips nor repeats a connection.
// Everything here lives in its creator's apartment; nothing is synchronised.
#pragma once

#include "com/base_array.h"
#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "ole/connection_point.h"

// One connection of a point: the sink as the outgoing interface, holding one reference (a raw
// pointer, as BaseArray moves records as bytes; released when the record is removed), its cookie
// and whether an Unadvise is waiting for the enumerators.
struct ConnectionRecord {
  IUnknown* sink;
  DWORD cookie;
  DWORD removalPending;
};
// The growth rule counts a record as three 4-byte fields, as it counts pointers as 4 bytes.
template <>
inline constexpr int32_t kBaseArrayRuleSize<ConnectionRecord> = 12;

class ConnectionPointContainerImpl : public ComObject<IConnectionPointContainer> {
 public:
  // An enumerator of the points, in the order added. S_OK; OLE_E_NOCONNECTION when there are none;
  // E_POINTER; E_OUTOFMEMORY. *out is null on failure.
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override;
  // The first point whose interface is `iid`. S_OK; E_NOINTERFACE when none; E_POINTER.
  // *out is null on failure.
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;

 protected:
  // The source's start: the object base with `outer` (null for a stand-alone source), no points and
  // room for 16. Throws the template's exhaustion exception when that room cannot be had.
  explicit ConnectionPointContainerImpl(IUnknown* outer) : ComObjectOn(outer) {}
  // Runs DestroyConnectionPointContainer.
  ~ConnectionPointContainerImpl() override;

  // Adds a point for the outgoing interface `iid`; the container holds its only reference.
  // S_OK; E_OUTOFMEMORY (no point added).
  HRESULT AddConnectionPoint(REFIID iid) noexcept;
  // Releases every point and frees the array. Points that clients still hold outlive it, without a
  // container. Safe to call again.
  void DestroyConnectionPointContainer() noexcept;

 private:
  BaseArray<IConnectionPoint*> points_;  // each holds one reference
};

class ConnectionPointImpl final : public ComObject<IConnectionPoint> {
 public:
  // A point of `container` (not held: the container owns the point) for the interface `iid`.
  // Throws the template's exhaustion exception when the record array cannot be made.
  ConnectionPointImpl(IConnectionPointContainer* container, REFIID iid);
  ConnectionPointImpl(const ConnectionPointImpl&) = delete;
  ConnectionPointImpl& operator=(const ConnectionPointImpl&) = delete;

  // The outgoing interface. S_OK; E_POINTER.
  HRESULT GetConnectionInterface(IID* iid) override;
  // The container (a new reference). S_OK; E_POINTER; E_UNEXPECTED once the container is gone.
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) override;
  // Records the sink's answer for the interface and hands out the next cookie (100, 101, ...).
  // S_OK; CONNECT_E_CANNOTCONNECT when the sink lacks the interface; E_POINTER; E_OUTOFMEMORY.
  // *cookie is 0 on failure.
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  // Removes the connection, or marks it for removal while an enumerator of this point lives.
  // S_OK; E_INVALIDARG for cookie 0; CONNECT_E_NOCONNECTION for a cookie not recorded.
  HRESULT Unadvise(DWORD cookie) override;
  // An enumerator of the live connections. S_OK; OLE_E_NOCONNECTION when there are no records;
  // E_POINTER; E_OUTOFMEMORY. *out is null on failure.
  HRESULT EnumConnections(IEnumConnections** out) override;

 private:
  friend class ConnectionPointContainerImpl;
  friend class ConnectionEnumerator;

  // For ConnectionEnumerator: the records (pending ones included) and its own life.
  const BaseArray<ConnectionRecord>& Records() const noexcept { return connections_; }
  void EnumeratorStarted() noexcept { ++enumeratorCount_; }
  // The last enumerator to go removes the records marked for removal.
  void EnumeratorEnded() noexcept;
  // For the container: it is going, so the point no longer answers it.
  void DetachContainer() noexcept { container_ = nullptr; }

  // Releases every recorded sink.
  ~ConnectionPointImpl() override;
  // Removes the record at `index`, then releases its sink (so that a re-entrant Unadvise from the
  // sink's release finds the array consistent).
  void RemoveRecord(int32_t index) noexcept;

  IConnectionPointContainer* container_;  // not held: the container owns this point
  IID iid_;
  DWORD nextCookie_ = 100;
  BaseArray<ConnectionRecord> connections_;  // in advise order
  LONG enumeratorCount_ = 0;
};

// The container's points as they were when the enumerator was made; the owner reference keeps them
// alive. A fresh enumerator stands before the first point.
class ConnectionPointEnumerator final : public ComObject<IEnumConnectionPoints> {
 public:
  // Holds `owner`; copies `points` (without references of its own) and starts at `position`.
  // Throws the template's exhaustion exception when the copy cannot be made.
  ConnectionPointEnumerator(IConnectionPointContainer* owner, const BaseArray<IConnectionPoint*>& points,
                            int32_t position);

  // Nulls the first `count` elements, then copies up to `count` points (one reference each).
  // S_OK, also when fewer came; S_FALSE at the end (*fetched untouched); E_POINTER when `points`
  // or `fetched` is null, whatever the count.
  HRESULT Next(ULONG count, IConnectionPoint** points, ULONG* fetched) override;
  // Moves `count` on: S_OK, or S_FALSE when that reaches the end.
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  // A new enumerator over a copy of the points, at the same position. S_OK; E_POINTER;
  // E_OUTOFMEMORY.
  HRESULT Clone(IEnumConnectionPoints** out) override;

 private:
  InterfacePtr<IConnectionPointContainer> owner_;
  BaseArray<IConnectionPoint*> points_;  // not held: owner_ keeps them
  int32_t position_;
};

// Walks the live records of one point, not a copy: a connection advised during the walk is reached
// when the walk gets there, and one unadvised is skipped. While it lives, the point defers removals.
class ConnectionEnumerator final : public ComObject<IEnumConnections> {
 public:
  // Holds the point and counts itself among its enumerators.
  ConnectionEnumerator(ConnectionPointImpl& point, int32_t position) noexcept;
  ConnectionEnumerator(const ConnectionEnumerator&) = delete;
  ConnectionEnumerator& operator=(const ConnectionEnumerator&) = delete;

  // Copies up to `count` next live connections (sink with one reference, cookie). S_OK when all
  // came; S_FALSE when the records ran out; E_POINTER for a null array, or a null `fetched` with a
  // count above 1.
  HRESULT Next(ULONG count, CONNECTDATA* connections, ULONG* fetched) override;
  // Steps past `count` records of the walk (S_OK), or to the end (S_FALSE).
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  // A new enumerator of the same point at the same position. S_OK; E_POINTER; E_OUTOFMEMORY.
  HRESULT Clone(IEnumConnections** out) override;

 private:
  // Leaves the point's enumerators (purging its pending removals when last), then releases it.
  ~ConnectionEnumerator() override;

  ConnectionPointImpl& Point() const noexcept { return static_cast<ConnectionPointImpl&>(*point_.Get()); }

  InterfacePtr<IConnectionPoint> point_;
  int32_t position_;
};

// Whether a failing sink ends the firing of an event (FireConnectedSinks).
enum class SinkFailures { kEndFiring, kIgnored };

// The firing rule of the library's event sources: the sinks advised on `container`'s point for
// `sinkIid`, in advise order, each released after its turn, handed to `call`. kEndFiring: the first
// failing answer ends the walk and is returned; kIgnored: every sink is called and the answers are
// dropped. S_OK otherwise, also without a point or sinks. A C++ exception out of a sink is caught
// (catch (...)), the floating-point state reset (_fpreset) and the walk goes on; a hardware fault in
// a sink is no C++ exception on Linux and cannot be caught.
HRESULT FireConnectedSinks(IConnectionPointContainer* container, REFIID sinkIid, SinkFailures rule, void* context,
                           HRESULT (*call)(IUnknown* connected, void* context)) noexcept;
// The same with `call` an HRESULT(Sink*); a connected sink that does not answer Sink is passed over.
template <class Sink, class Call>
HRESULT FireConnectedSinks(IConnectionPointContainer* container, SinkFailures rule, Call call) noexcept {
  return FireConnectedSinks(container, InterfaceIdOf<Sink>::value, rule, &call,
                            [](IUnknown* connected, void* context) -> HRESULT {
                              auto sink = InterfacePtr<Sink>::ConstructQuery(connected);
                              return sink ? (*static_cast<Call*>(context))(sink.Get()) : S_OK;
                            });
}
