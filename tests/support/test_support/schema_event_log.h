// SchemaEventLog: an IClassSchemaEvents sink that notes what it hears, in order: "+NAME" for a field
// added, "-NAME" for a field deleted, "changed" for a schema change. The test's thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "com/object_base.h"
#include "interfaces/events.h"
#include "ole/hand_out.h"

namespace test_support {

class SchemaEventLog final : public ComObject<IClassSchemaEvents> {
 public:
  SchemaEventLog() : ComObjectOn(nullptr) {}
  HRESULT OnFieldAdded(BSTR name) override { return Note(u"+" + WideTextOf(name)); }
  HRESULT OnFieldDeleted(BSTR name) override { return Note(u"-" + WideTextOf(name)); }
  HRESULT OnSchemaChanged() override { return Note(u"changed"); }
  std::vector<std::u16string> heard;

 private:
  HRESULT Note(std::u16string what) {
    heard.push_back(std::move(what));
    return S_OK;
  }
};

}  // namespace test_support
