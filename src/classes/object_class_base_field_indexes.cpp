// The class's cached field indexes found again after its field list changed, and its extra field.
#include "classes/object_class_base.h"
#include "dictionary/answer_out_of_memory.h"
#include "ole/hand_out.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"

namespace {

// The position of the field named `name` in `fields`; -1 when there is no list or no such field.
LONG PositionOfName(IFieldList* fields, const String& name) {
  LONG position = -1;
  if (!fields || FAILED(fields->FindField(BString(name), &position))) return -1;
  return position;
}

}  // namespace

HRESULT ObjectClassBase::RefreshFieldIndexes() noexcept {
  return AnswerOutOfMemory([&]() -> HRESULT {
    oidFieldIndex = shapeFieldIndex = -1;
    oidFieldIndex = PositionOfName(fields.Get(), oidFieldName);
    shapeFieldIndex = PositionOfName(fields.Get(), shapeFieldName);
    if (subtypeFieldIndex != -1) {
      subtypeFieldIndex = -1;
      subtypeFieldIndex = PositionOfName(fields.Get(), subtypeFieldName);
    }
    areaFieldIndex = lengthFieldIndex = -1;
    LONG count = 0;
    if (fields && FAILED(fields->FieldCount(&count))) count = 0;
    for (LONG i = 0; i < count; ++i) {
      InterfacePtr<IFieldDefinition> field;
      if (FAILED(fields->FieldAt(i, field.Reset())) || !field) continue;
      if (field.Get() == areaField.Get()) areaFieldIndex = i;
      if (field.Get() == lengthField.Get()) lengthFieldIndex = i;
    }
    if (extraFieldIndex != -1) {
      extraFieldIndex = -1;
      extraFieldIndex = PositionOfName(fields.Get(), auxiliaryText);
    }
    return S_OK;
  });
}

// IExtraFieldInfo

HRESULT ObjectClassBase::HasExtraField(VARIANT_BOOL* has) { return HandOutFlag(extraFieldIndex != -1, has); }

HRESULT ObjectClassBase::ExtraFieldName(BSTR* name) { return HandOutText(auxiliaryText, name); }
