// EditedFeatureSet (edit_feedback.h): the collection of move items, an ObjectSet (wendle) with a
// read interface for the client. The set's owner adds through IObjectSet; the client walks through
// IEditFeedback; both reach one list and one walk.
#include "geometry/edit_feedback.h"
#include "ole/held_ref.h"
#include "ole/platform_object.h"
#include "wendle/object_set.h"

namespace geometry {

class EditedFeatureSet final : public PlatformObject<EditedFeatureSet, IObjectSet, IEditFeedback> {
 public:
  // A new set with one reference; null when memory runs out.
  static EditedFeatureSet* Make() {
    EditedFeatureSet* set = Create();
    if (set && !set->members_) {
      set->Release();
      return nullptr;
    }
    return set;
  }

  HRESULT Add(IUnknown* object) override { return members_->Add(object); }
  HRESULT Remove(IUnknown* object) override { return members_->Remove(object); }
  HRESULT RemoveAll() override { return members_->RemoveAll(); }
  HRESULT Contains(IUnknown* object, VARIANT_BOOL* contains) override { return members_->Contains(object, contains); }
  // Both IObjectSet's and IEditFeedback's: one walk.
  HRESULT Next(IUnknown** object) override { return members_->Next(object); }
  HRESULT Reset() override { return members_->Reset(); }
  HRESULT Count(LONG* count) override { return members_->Count(count); }

 private:
  friend PlatformObject<EditedFeatureSet, IObjectSet, IEditFeedback>;
  EditedFeatureSet() = default;
  ~EditedFeatureSet() override = default;

  ole::HeldRef<IObjectSet> members_{ObjectSet::Create()};
};

// The creation function that geometry_classes.cpp enters in the class table.
IUnknown* MakeEditedFeatureSet() { return static_cast<IObjectSet*>(EditedFeatureSet::Make()); }

}  // namespace geometry
