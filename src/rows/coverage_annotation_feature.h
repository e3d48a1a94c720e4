// CoverageAnnotationFeature: the annotation feature of a coverage-topology dataset, created by class
// ID as its annotation classes' instance class. It aggregates a Feature (RowObject) made with this
// object's controlling object as its outer object and answers every row and feature interface
// through it unchanged, under its own identity; its own interface only holds an object a client
// associates with it (counted; the library never reads it). Used by one thread at a time.
#pragma once

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/coverage.h"

class CoverageAnnotationFeature final : public ComObject<ICoverageAnnotationFeature> {
 public:
  explicit CoverageAnnotationFeature(IUnknown* outer) noexcept : ComObjectOn(outer) {}
  // Releases the associated object, then the inner feature.
  ~CoverageAnnotationFeature() override;

  // Creates the inner Feature (the controlling object its outer object, a reference to this object
  // held for the duration). The creation's failure, with nothing held.
  HRESULT FinalConstruct() noexcept override;

  // ---- ICoverageAnnotationFeature (interfaces/coverage.h).
  HRESULT GetAssociatedObject(IUnknown** object) override;
  HRESULT PutAssociatedObject(IUnknown* object) override;

 protected:
  // Every interface but ICoverageAnnotationFeature and IUnknown: the inner feature's answer.
  HRESULT QueryOtherInterface(REFIID iid, void** out) noexcept override;

 private:
  InterfacePtr<IUnknown> associated_;
  InterfacePtr<IUnknown> inner_;  // the inner feature's own IUnknown
};
