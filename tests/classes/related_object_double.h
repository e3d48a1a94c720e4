// RelatedObject: a stored row of the SQLite provider dressed as an object of a test class that hears
// what its related objects went through (IRelatedObjectNotify). Each message goes into a MessageLog
// as one line, "<name> <message> by <source> <relationship class>", the objects, sets and geometries
// named as the test named them (MessageLog::Name); the object answers `answer`, and while `refires`
// is above 0 a message makes it fire its own class's changed event for itself (one fewer each time),
// as an object that changes when told would. Holds its row; its class and the log are the test's.
// The test's thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "com/method_bodies.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/relationships.h"
#include "test_support/row_forwarder.h"
#include "wendle/object_set.h"

namespace classes_test {

// The lines the doubles write and the names they write them with.
class MessageLog {
 public:
  explicit MessageLog(std::vector<std::string>* lines) : lines_(lines) {}

  void Name(IUnknown* object, std::string name) { names_.emplace_back(Identity(object), std::move(name)); }
  // The name of `object` ("?" for one the test did not name, "-" for null).
  std::string NameOf(IUnknown* object) const {
    if (!object) return "-";
    IUnknown* identity = Identity(object);
    for (const auto& [named, name] : names_)
      if (named == identity) return name;
    return "?";
  }
  // The names of the members of `set`, "{a b}"; the set is left reset.
  std::string NamesOf(IObjectSet* set) const {
    std::string text;
    InterfacePtr<IUnknown> member;
    set->Reset();
    while (set->Next(member.Reset()) == S_OK) text += (text.empty() ? "" : " ") + NameOf(member.Get());
    set->Reset();
    return "{" + text + "}";
  }
  // "R<id>" of a relationship class.
  static std::string NameOf(IRelationshipClassAccess* relationshipClass) {
    LONG id = -1;
    relationshipClass->RelClassID(&id);
    return "R" + std::to_string(id);
  }
  void Write(std::string line) { lines_->push_back(std::move(line)); }

 private:
  // The COM identity of `object`, not held (the test keeps the objects it names alive).
  static IUnknown* Identity(IUnknown* object) {
    InterfacePtr<IUnknown> identity;
    object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.Reset()));
    return identity.Get();
  }

  std::vector<std::string>* lines_;
  std::vector<std::pair<IUnknown*, std::string>> names_;
};

class RelatedObject final
    : public test_support::RowForwarder<ComObject<IObjectRow, Via<IStoredRow, IObjectRow>, IRelatedObjectNotify>> {
 public:
  // `row` (held) dressed as `name`, an object of `objectClass` (not held).
  RelatedObject(IStoredRow* row, IObjectClassSchema* objectClass, std::string name, MessageLog* log)
      : RowForwarder(row), class_(objectClass), name_(std::move(name)), log_(log) {}

  HRESULT answer = S_OK;
  int refires = 0;

  HRESULT Class(IObjectClassSchema** objectClass) override {
    *objectClass = class_;
    class_->AddRef();
    return S_OK;
  }
  HRESULT RelatedObjectChanged(IRelationshipClassAccess* r, IObjectRow* source) override {
    return Heard("changed by " + log_->NameOf(source), r);
  }
  HRESULT RelatedObjectMoved(IRelationshipClassAccess* r, IObjectRow* source, IImportedGeometry* offset) override {
    return Heard("moved by " + log_->NameOf(source) + " " + log_->NameOf(offset), r);
  }
  HRESULT RelatedSetMoved(IRelationshipClassAccess* r, IObjectSet* related, IObjectSet* sources,
                          IImportedGeometry* offset) override {
    return Heard("set " + log_->NamesOf(related) + " moved by " + log_->NamesOf(sources) + " " + log_->NameOf(offset),
                 r);
  }
  HRESULT RelatedObjectRotated(IRelationshipClassAccess* r, IObjectRow* source, IPointCoords* origin,
                               double angle) override {
    return Heard("rotated by " + log_->NameOf(source) + " " + log_->NameOf(origin) + " " + std::to_string(angle), r);
  }
  HRESULT RelatedSetRotated(IRelationshipClassAccess* r, IObjectSet* related, IObjectSet* sources,
                            IPointCoords* origin, double angle) override {
    return Heard("set " + log_->NamesOf(related) + " rotated by " + log_->NamesOf(sources) + " " +
                     log_->NameOf(origin) + " " + std::to_string(angle),
                 r);
  }

 private:
  HRESULT Heard(const std::string& message, IRelationshipClassAccess* relationshipClass) {
    log_->Write(name_ + " " + message + " " + MessageLog::NameOf(relationshipClass));
    if (refires > 0) {
      --refires;
      auto firing = InterfacePtr<IClassEventFiring>::ConstructQuery(class_);
      const HRESULT hr = firing->FireObjectChanged(this);
      if (FAILED(hr)) return hr;
    }
    return answer;
  }

  IObjectClassSchema* class_;  // not held: the test keeps the class
  std::string name_;
  MessageLog* log_;
};

}  // namespace classes_test
