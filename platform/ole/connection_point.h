// Connection points: how an event source hands out its outgoing interfaces and how clients connect
// a sink to one. Declarations only, in the standard slot order; the library's container and point
// implementations live in src/com. A point keeps its connections in the order they were advised,
// and its enumerators walk them in that order.
#pragma once

#include "ole/unknown.h"

struct IConnectionPoint;

// One connection: the sink (a reference the enumerator's caller releases) and its cookie.
struct CONNECTDATA {
  IUnknown* pUnk;
  DWORD dwCookie;
};

KES_INTERFACE(IEnumConnectionPoints, "c81e49e9-3d0e-460d-a86f-d3b9746da7d5");
struct IEnumConnectionPoints : IUnknown {
  // Up to `count` next points (each a reference the caller releases). S_OK when all `count` came,
  // S_FALSE when fewer did; *fetched (may be null when `count` is 1) receives how many.
  virtual HRESULT Next(ULONG count, IConnectionPoint** points, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnectionPoints** out) = 0;
};

KES_INTERFACE(IEnumConnections, "4f83357f-9814-49b2-ad9c-90c178528b0a");
struct IEnumConnections : IUnknown {
  // Up to `count` next connections; each pUnk is a reference the caller releases. S_OK when all
  // `count` came, S_FALSE when fewer did; *fetched (may be null when `count` is 1) receives how many.
  virtual HRESULT Next(ULONG count, CONNECTDATA* connections, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnections** out) = 0;
};

KES_INTERFACE(IConnectionPointContainer, "6ae26895-852b-4134-b840-3a3d93a64b84");
struct IConnectionPointContainer : IUnknown {
  // An enumerator of the container's points.
  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) = 0;
  // The point of the outgoing interface `iid`: S_OK, or CONNECT_E_NOCONNECTION with *out null.
  virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) = 0;
};

KES_INTERFACE(IConnectionPoint, "f481e5eb-e0d6-46a1-ae48-bd468a95408a");
struct IConnectionPoint : IUnknown {
  // The outgoing interface's ID.
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  // The container the point belongs to (a new reference).
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) = 0;
  // Connects `sink`: S_OK and a cookie; CONNECT_E_CANNOTCONNECT when the sink lacks the outgoing
  // interface; CONNECT_E_ADVISELIMIT when the point takes no more.
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  // Disconnects: S_OK, or CONNECT_E_NOCONNECTION for a cookie that is not connected.
  virtual HRESULT Unadvise(DWORD cookie) = 0;
  // An enumerator of the current connections, in advise order.
  virtual HRESULT EnumConnections(IEnumConnections** out) = 0;
};
