// ObjectEventLog: an IObjectEventsSink that notes what it hears, in order: "created #id",
// "deleted #id", "changed #id", and answers `answer`. A test's own sink may derive from it and
// override an event, noting it through Note. The test's thread.
#pragma once

#include <string>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/events.h"
#include "interfaces/rows.h"

namespace test_support {

class ObjectEventLog : public ComObject<IObjectEventsSink> {
 public:
  ObjectEventLog() : ComObjectOn(nullptr) {}
  std::vector<std::string> log;
  HRESULT answer = S_OK;

  HRESULT OnObjectCreated(IObjectRow* object) override { return Note("created", object); }
  HRESULT OnObjectDeleted(IObjectRow* object) override { return Note("deleted", object); }
  HRESULT OnObjectChanged(IObjectRow* object) override { return Note("changed", object); }

 protected:
  HRESULT Note(const char* event, IObjectRow* object) {
    LONG oid = -1;
    if (auto row = InterfacePtr<IStoredRow>::ConstructQuery(object)) row->OID(&oid);
    log.push_back(std::string(event) + " #" + std::to_string(oid));
    return answer;
  }
};

}  // namespace test_support
