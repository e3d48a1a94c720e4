// RelationshipSettingsMoniker: the part the name objects of relationship classes share, the four
// settings of IRelationshipClassMoniker (cardinality, notification, composite and attributed flags),
// stored unchecked, and their stream form. RelationshipClassName (on the workspace-delegated names)
// and MemoryRelationshipClassName (on the plain dataset names) derive from it and answer the
// feature-dataset pair of the interface themselves. Used by one thread at a time.
//
// Stream form of the settings: Cardinality int32 | Notification int32 | IsComposite int16 |
// IsAttributed int16 (little-endian).
#pragma once

#include "com/object_base.h"
#include "interfaces/names.h"
#include "wendle/hand_out.h"
#include "wendle/persistence.h"

template <class Base>
class RelationshipSettingsMoniker : public ComObjectOn<Base, IRelationshipClassMoniker> {
 public:
  // Gets: E_POINTER for a null out-pointer. Puts store any value. S_OK.
  HRESULT Cardinality(LONG* cardinality) override { return HandOutValue(cardinality_, cardinality); }
  HRESULT SetCardinality(LONG cardinality) override { return Store(cardinality_, cardinality); }
  HRESULT Notification(LONG* notification) override { return HandOutValue(notification_, notification); }
  HRESULT SetNotification(LONG notification) override { return Store(notification_, notification); }
  HRESULT IsComposite(VARIANT_BOOL* composite) override { return HandOutValue(isComposite_, composite); }
  HRESULT SetIsComposite(VARIANT_BOOL composite) override { return Store(isComposite_, composite); }
  HRESULT IsAttributed(VARIANT_BOOL* attributed) override { return HandOutValue(isAttributed_, attributed); }
  HRESULT SetIsAttributed(VARIANT_BOOL attributed) override { return Store(isAttributed_, attributed); }

 protected:
  using ComObjectOn<Base, IRelationshipClassMoniker>::ComObjectOn;

  // The four settings in their stream form; each answers S_OK or the first failing step's code (what
  // was read before a failure stays read).
  HRESULT SaveSettings(IStream* stream) const {
    HRESULT hr = WriteValue(stream, cardinality_);
    if (SUCCEEDED(hr)) hr = WriteValue(stream, notification_);
    if (SUCCEEDED(hr)) hr = WriteValue(stream, isComposite_);
    return FAILED(hr) ? hr : WriteValue(stream, isAttributed_);
  }
  HRESULT LoadSettings(IStream* stream) {
    HRESULT hr = ReadValue(stream, &cardinality_);
    if (SUCCEEDED(hr)) hr = ReadValue(stream, &notification_);
    if (SUCCEEDED(hr)) hr = ReadValue(stream, &isComposite_);
    return FAILED(hr) ? hr : ReadValue(stream, &isAttributed_);
  }

  LONG HeldCardinality() const noexcept { return cardinality_; }
  bool HeldIsAttributed() const noexcept { return isAttributed_ != 0; }

 private:
  template <class T>
  static HRESULT Store(T& field, T value) noexcept {
    field = value;
    return S_OK;
  }

  LONG cardinality_ = 2;
  LONG notification_ = 1;
  VARIANT_BOOL isComposite_ = 0;
  VARIANT_BOOL isAttributed_ = 0;
};
