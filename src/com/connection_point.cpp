/*
 * Connects event sources to their sinks. A container lists one connection point per
 * AddConnectionPoint call, and each point keeps a record of sink, cookie and removal mark for
 * every Advise. Connection enumerators walk those records by index, so while one lives Unadvise
 * only marks a record, and the end of the last enumerator removes the marked ones.
 * FireConnectedSinks relies on this: it holds an enumerator while it calls the sinks, which may
 * therefore disconnect themselves during the call.
 */
#include "com/connection_point.h"

#include <algorithm>
#include <new>
#include <utility>

#include "system/memory.h"

// ConnectionPointContainerImpl

ConnectionPointContainerImpl::~ConnectionPointContainerImpl() { DestroyConnectionPointContainer(); }

HRESULT ConnectionPointContainerImpl::AddConnectionPoint(REFIID iid) noexcept {
  auto* point = NewComObject<ConnectionPointImpl>(static_cast<IConnectionPointContainer*>(this), iid);
  if (!point) return E_OUTOFMEMORY;
  try {
    points_.Add(point);  // the array takes over the creation reference
  } catch (char*) {
    // The array is unchanged when Add throws, so the creation reference is still held here and has
    // to be given back.
    point->Release();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void ConnectionPointContainerImpl::DestroyConnectionPointContainer() noexcept {
  // Every point is detached before any is released, because a client may hold a reference that
  // keeps its point alive after the container has gone. The cast holds because AddConnectionPoint
  // adds only ConnectionPointImpl objects.
  for (IConnectionPoint* point : points_) static_cast<ConnectionPointImpl*>(point)->DetachContainer();
  ReleaseAll(points_);
}

HRESULT ConnectionPointContainerImpl::EnumConnectionPoints(IEnumConnectionPoints** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (points_.count == 0) return OLE_E_NOCONNECTION;
  auto* enumerator = NewComObject<ConnectionPointEnumerator>(this, points_, 0);
  if (!enumerator) return E_OUTOFMEMORY;
  *out = enumerator;  // carries the creation reference
  return S_OK;
}

HRESULT ConnectionPointContainerImpl::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The first point with a matching interface answers, so a second one added for the same iid is
  // not reached here.
  for (IConnectionPoint* point : points_) {
    IID pointIid;
    if (SUCCEEDED(point->GetConnectionInterface(&pointIid)) && pointIid == iid)
      return point->QueryInterface(IID_IConnectionPoint, reinterpret_cast<void**>(out));
  }
  return E_NOINTERFACE;
}

// ConnectionPointImpl

ConnectionPointImpl::ConnectionPointImpl(IConnectionPointContainer* container, REFIID iid)
    : ComObjectOn(nullptr), container_(container), iid_(iid) {}

// Removes marked and unmarked records alike, from the end backwards so that no remaining record
// has to move.
ConnectionPointImpl::~ConnectionPointImpl() {
  while (connections_.count > 0) RemoveRecord(connections_.count - 1);
}

HRESULT ConnectionPointImpl::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

HRESULT ConnectionPointImpl::GetConnectionPointContainer(IConnectionPointContainer** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!container_) return E_UNEXPECTED;
  return container_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(out));
}

HRESULT ConnectionPointImpl::Advise(IUnknown* sink, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!sink) return E_POINTER;
  IUnknown* outgoing = nullptr;
  // The record keeps the pointer the sink gave for iid_, not the one passed in, so what
  // enumerators later hand out as IUnknown is really the outgoing interface.
  if (FAILED(sink->QueryInterface(iid_, reinterpret_cast<void**>(&outgoing))) || !outgoing)
    return CONNECT_E_CANNOTCONNECT;
  try {
    // The counter advances only after the record is stored, so a failed Advise uses up no cookie
    // and leaves the caller with 0, which Unadvise rejects.
    connections_.Add({outgoing, nextCookie_, 0});  // the record takes over the query's reference
  } catch (char*) {
    outgoing->Release();
    return E_OUTOFMEMORY;
  }
  *cookie = nextCookie_++;
  return S_OK;
}

HRESULT ConnectionPointImpl::Unadvise(DWORD cookie) {
  if (cookie == 0) return E_INVALIDARG;
  const auto* record = std::find_if(connections_.begin(), connections_.end(),
                                    [cookie](const ConnectionRecord& r) { return r.cookie == cookie; });
  if (record == connections_.end()) return CONNECT_E_NOCONNECTION;
  const auto index = int32_t(record - connections_.begin());
  // Removing at once would shift later records under an enumerator's position: with position_ at
  // 2, taking out record 0 moves record 2 to index 1 and Next would miss it. A marked record is
  // still found by its cookie, so a repeated Unadvise also answers S_OK until the record goes.
  if (enumeratorCount_ > 0)
    connections_[index].removalPending = 1;  // the last enumerator removes it
  else
    RemoveRecord(index);
  return S_OK;
}

HRESULT ConnectionPointImpl::EnumConnections(IEnumConnections** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Marked records count too, so an enumerator may be made that finds no live connection.
  if (connections_.count == 0) return OLE_E_NOCONNECTION;
  auto* enumerator = NewComObject<ConnectionEnumerator>(*this, 0);
  if (!enumerator) return E_OUTOFMEMORY;
  *out = enumerator;  // carries the creation reference
  return S_OK;
}

void ConnectionPointImpl::EnumeratorEnded() noexcept {
  --enumeratorCount_;
  // One record at a time, looked up afresh: a sink's release may re-enter this point, and an
  // enumerator made meanwhile defers the rest again.
  while (enumeratorCount_ == 0) {
    const auto* pending = std::find_if(connections_.begin(), connections_.end(),
                                       [](const ConnectionRecord& r) { return r.removalPending != 0; });
    if (pending == connections_.end()) break;
    RemoveRecord(int32_t(pending - connections_.begin()));
  }
}

void ConnectionPointImpl::RemoveRecord(int32_t index) noexcept {
  // The sink is read and its record taken out before Release, since the release may re-enter this
  // point and change the array, after which index could name another record.
  IUnknown* sink = connections_[index].sink;
  connections_.RemoveAt(1, index);
  sink->Release();
}

// ConnectionPointEnumerator

ConnectionPointEnumerator::ConnectionPointEnumerator(IConnectionPointContainer* owner,
                                                     const BaseArray<IConnectionPoint*>& points, int32_t position)
    : ComObjectOn(nullptr), owner_(owner), points_(points), position_(position) {}

HRESULT ConnectionPointEnumerator::Next(ULONG count, IConnectionPoint** points, ULONG* fetched) {
  if (!points || !fetched) return E_POINTER;
  // Clears the whole output first, so entries beyond the points delivered are null.
  std::fill_n(points, count, nullptr);
  if (position_ >= points_.count) return S_FALSE;
  *fetched = 0;
  while (*fetched < count && position_ < points_.count) {
    IConnectionPoint* point = points_[position_++];
    point->AddRef();
    points[(*fetched)++] = point;
  }
  return S_OK;
}

HRESULT ConnectionPointEnumerator::Skip(ULONG count) {
  // The sum is 64 bits wide so that a large count cannot overflow before it is clamped. With 3
  // points and position 1, Skip(5) gives 6, stores 3 and answers S_FALSE.
  const int64_t position = int64_t(position_) + count;
  position_ = int32_t(std::min<int64_t>(position, points_.count));
  return position >= points_.count ? S_FALSE : S_OK;
}

HRESULT ConnectionPointEnumerator::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT ConnectionPointEnumerator::Clone(IEnumConnectionPoints** out) {
  if (!out) return E_POINTER;
  *out = NewComObject<ConnectionPointEnumerator>(owner_.Get(), points_, position_);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// ConnectionEnumerator

ConnectionEnumerator::ConnectionEnumerator(ConnectionPointImpl& point, int32_t position) noexcept
    : ComObjectOn(nullptr), point_(&point), position_(position) {
  // Paired with EnumeratorEnded in the destructor; removals stay deferred for as long as the two
  // calls are unbalanced.
  point.EnumeratorStarted();
}

ConnectionEnumerator::~ConnectionEnumerator() { Point().EnumeratorEnded(); }

HRESULT ConnectionEnumerator::Next(ULONG count, CONNECTDATA* connections, ULONG* fetched) {
  if (!connections || (!fetched && count > 1)) return E_POINTER;
  if (fetched) *fetched = 0;
  if (count == 0) return S_OK;
  const BaseArray<ConnectionRecord>& records = Point().Records();
  ULONG copied = 0;
  HRESULT hr = S_FALSE;
  // Marked records are passed over without counting towards count. With records live, marked,
  // live, Next(2) delivers the first and third, leaves position_ at 3 and answers S_OK; Next(3)
  // delivers the same two but answers S_FALSE.
  while (position_ < records.count && hr != S_OK) {
    const ConnectionRecord& record = records[position_++];
    if (record.removalPending) continue;
    record.sink->AddRef();
    connections[copied++] = {record.sink, record.cookie};
    if (copied == count) hr = S_OK;
  }
  if (fetched) *fetched = copied;
  return hr;
}

HRESULT ConnectionEnumerator::Skip(ULONG count) {
  if (count == 0) return S_OK;
  const BaseArray<ConnectionRecord>& records = Point().Records();
  ULONG passed = 0;
  for (;;) {
    // Steps before it tests, so the current record is left behind first. From position 0 with
    // record 1 marked and record 2 live, Skip(1) passes 1, stops at 2 and answers S_OK.
    if (++position_ >= records.count) {
      position_ = records.count;
      return S_FALSE;
    }
    // The live record reached last is the one Next answers next.
    if (!records[position_].removalPending && ++passed == count) return S_OK;
  }
}

HRESULT ConnectionEnumerator::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT ConnectionEnumerator::Clone(IEnumConnections** out) {
  if (!out) return E_POINTER;
  *out = NewComObject<ConnectionEnumerator>(Point(), position_);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Calls each live sink connected for sinkIid in turn. A missing container, point or connection
// means there is nobody to tell and counts as success. Under kEndFiring the first failure is
// returned and the remaining sinks are not called; otherwise failures are dropped.
HRESULT FireConnectedSinks(IConnectionPointContainer* container, REFIID sinkIid, SinkFailures rule, void* context,
                           HRESULT (*call)(IUnknown* connected, void* context)) noexcept {
  InterfacePtr<IConnectionPoint> point;
  InterfacePtr<IEnumConnections> connections;
  if (!container || FAILED(container->FindConnectionPoint(sinkIid, point.Reset())) ||
      FAILED(point->EnumConnections(connections.Reset())) || !connections)
    return S_OK;
  CONNECTDATA connection{};
  while (connections->Next(1, &connection, nullptr) == S_OK) {
    InterfacePtr<IUnknown> sink;
    // Attach takes over the reference that Next added, so the sink survives its own disconnection
    // during the call and is released at the end of each round.
    sink.Attach(connection.pUnk);
    HRESULT hr = S_OK;
    try {
      hr = call(sink.Get(), context);
    } catch (...) {
      // An exception leaves hr at S_OK, so firing goes on to the next sink even under kEndFiring.
      // The floating-point state is reset in case the sink left it changed.
      _fpreset();
    }
    if (FAILED(hr) && rule == SinkFailures::kEndFiring) return hr;
  }
  return S_OK;
}
