// RecordingSynchronizer: stands in for the shared MetadataSynchronizer while a test holds a
// RecordingRegistration, so that the test sees exactly which items a helper sent: "item=text",
// "item=<empty>", "item=<xmin ymin xmax ymax>" for an envelope as it was when the item arrived
// (whole numbers; EnvelopeItems keeps each envelope item's last corners exactly), "item=<object>"
// for another object. Every item is answered with `answer`. The test's thread.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "dictionary/class_double_registration.h"
#include "geometry/envelope.h"
#include "interfaces/metadata.h"
#include "system/text.h"

namespace metadata_test {

inline std::vector<std::string>& Sent() {
  static std::vector<std::string> sent;
  return sent;
}

// The corners (xmin, ymin, xmax, ymax) of the last envelope each item carried.
inline std::map<std::string, std::array<double, 4>>& EnvelopeItems() {
  static std::map<std::string, std::array<double, 4>> envelopes;
  return envelopes;
}

// The names of the items sent, in order.
inline std::vector<std::string> SentNames() {
  std::vector<std::string> names;
  for (const std::string& sent : Sent()) names.push_back(sent.substr(0, sent.find('=')));
  return names;
}

class RecordingSynchronizer final : public ComObject<IMetadataSyncAgent> {
 public:
  RecordingSynchronizer() : ComObjectOn(nullptr) {}
  HRESULT GetName(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetClassIdentifier(IUID**) override { return E_NOTIMPL; }
  HRESULT SynchronizeItem(IMetadataElements*, BSTR item, VARIANT value) override {
    const std::string name = Utf16ToUtf8(item ? item : u"");
    Sent().push_back(name + "=" + Describe(name, value));
    return answer;
  }
  static inline HRESULT answer = S_OK;

 private:
  static std::string Describe(const std::string& item, const VARIANT& value) {
    if (value.vt == VT_BSTR) return Utf16ToUtf8(value.bstrVal ? value.bstrVal : u"");
    if (value.vt == VT_EMPTY) return "<empty>";
    auto envelope = InterfacePtr<IImportedShape>::ConstructQuery(value.vt == VT_UNKNOWN ? value.punkVal : nullptr);
    if (!envelope) return "<object>";
    std::array<double, 4> corners = {};
    envelope->XMin(&corners[0]);
    envelope->YMin(&corners[1]);
    envelope->XMax(&corners[2]);
    envelope->YMax(&corners[3]);
    EnvelopeItems()[item] = corners;
    std::string text = "<";
    for (double corner : corners) text += (text.size() > 1 ? " " : "") + std::to_string(int(corner));
    return text + ">";
  }
};

// The recording synchroniser in place of the shared one, with an empty record, for its lifetime.
struct RecordingRegistration {
  RecordingRegistration() {
    Sent().clear();
    EnvelopeItems().clear();
    RecordingSynchronizer::answer = S_OK;
  }
  dictionary_test::ClassDoubleRegistration<RecordingSynchronizer> registration{CLSID_MetadataSynchronizer};
};

}  // namespace metadata_test
