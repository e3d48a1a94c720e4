// EntitySection: one entity of a metadata document's entity-and-attribute section,
// "eainfo/detailed[index]", as the FGDC entity and relationship builders write it: the paths below
// it, the synchronizer writes of their values (fgdc::WriteSyncText) and the heading every entity
// starts with. Made on the stack for one builder call; it holds the document without a reference
// (the builder's caller keeps it). Formatting may throw std::bad_alloc, which the builders catch.
#pragma once

#include "interfaces/metadata.h"
#include "metadata/fgdc_builders.h"
#include "wendle/string.h"

namespace fgdc {

class EntitySection {
 public:
  EntitySection(IMetadataElements* document, LONG index);
  EntitySection(const EntitySection&) = delete;
  EntitySection& operator=(const EntitySection&) = delete;

  // "eainfo/detailed[index]/" followed by `format` filled with `args` (String::Format).
  template <class... Args>
  String Path(const OLECHAR* format, const Args&... args) const {
    String below;
    below.Format(format, args...);
    return entity_ + u"/" + below;
  }

  // Writes `value` as text at Path(format, args...) as a synchronizer write. The write's result.
  template <class... Args>
  HRESULT Write(const VARIANT& value, const OLECHAR* format, const Args&... args) const {
    return WriteSyncText(document_, Path(format, args...).c_str(), value);
  }

  // The entity's heading: when `object` answers IDataset, its name as the attribute "Name" of the
  // entity element (set whatever the element's sync mark; the element is made when missing) and as
  // "enttyp/enttypl". S_OK, also for an object without IDataset; otherwise the first failure.
  HRESULT WriteName(IUnknown* object) const;

 private:
  IMetadataElements* document_;  // not held: the builder's caller keeps the document
  String entity_;                // "eainfo/detailed[index]"
};

}  // namespace fgdc
