// RelatedObjectsCursor: the (source object, related object) pairs of many source objects of one
// side of a keyed relationship class, found with one search. Made by the relationship classes for
// OpenRelatedObjects, OpenRelatedObjectsForArray and OpenRelatedObjectsOfSet, not creatable by
// class ID and not aggregatable. On creation it decides from the first source object on which side
// of the class the sources lie, reads their keys, searches the other class once with every distinct
// key in one IN list (beside the caller's filter) and files each object found under its key text
// (KeyMapText: texts compare exactly) in a key map (KeyMap), whose lists are chains through one
// array of the objects in filing order (so that thousands of keys cost no block of their own, and
// the objects go in the order they were made); Next then pairs each source, in order, with the
// objects filed under its key. The object events keep the map current when a caller connects the
// cursor to a class's event source (it connects to nothing itself). It holds the class, the two end
// classes, a copy of the source list and every object found, one reference each; nothing holds it
// back. Failures are result codes only (no error information). The caller's thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "com/interface_ptr.h"
#include "com/object_base.h"
#include "interfaces/events.h"
#include "interfaces/filters.h"
#include "interfaces/relationships.h"
#include "interfaces/rows.h"
#include "interfaces/tables.h"
#include "wendle/object_array_helper.h"
#include "wendle/object_set.h"
#include "wendle/string.h"
#include "wendle/variant.h"

// The four key-field indexes of a relationship class, as IRelationshipKeyIndexes hands them out. The
// cursor reads the origin primary key (in the origin class) and the origin foreign key (in the
// destination class).
struct RelationshipKeyFieldIndexes {
  LONG originPrimaryKey = -1;
  LONG destPrimaryKey = -1;
  LONG originForeignKey = -1;
  LONG destForeignKey = -1;
};

class RelatedObjectsCursor final
    : public ComObject<IObjectEventsSink, IRelatedObjectCollector, IRelatedObjectsLookup> {
 public:
  // A new cursor in *out (one reference) over the pairs of `sources` (walked from the start, the
  // set's walk left rewound) or of the elements of `sources` (an array, copied) related by
  // `relationshipClass`, whose key fields are at `keys`. `keepAll` files every object found under a
  // key; VARIANT_FALSE files only the first found. `filter` (may be null) selects among the related
  // objects; it is copied (IDuplicable), never changed. S_OK; E_FAIL with *out null when the
  // sources are empty or their first element is no object, that object's class is neither end
  // class, a key field is missing, a source is no stored row or the search fails; E_POINTER.
  static HRESULT Create(IRelationshipClassAccess* relationshipClass, IObjectSet* sources,
                        const RelationshipKeyFieldIndexes& keys, VARIANT_BOOL keepAll, IRowFilter* filter,
                        IRelatedObjectCollector** out) noexcept;
  static HRESULT Create(IRelationshipClassAccess* relationshipClass, IObjectArray* sources,
                        const RelationshipKeyFieldIndexes& keys, VARIANT_BOOL keepAll, IRowFilter* filter,
                        IRelatedObjectCollector** out) noexcept;

  // The where clause of the one search: the key field of `relatedTable` at `relatedKeyIndex`
  // (delimited by its dialect), " in (", the distinct key literals of the elements of `sources` at
  // `sourceKeyIndex` in first-seen order joined by "," (texts quoted with their apostrophes doubled,
  // other values converted; NULL, EMPTY and unconvertible keys left out), ")". The text grows with
  // its keys, however many and long. S_OK; S_FALSE with an empty clause when no key was listed;
  // E_FAIL when the key field is missing or an element is no stored row; E_OUTOFMEMORY.
  static HRESULT KeyClause(IRowTable* relatedTable, LONG relatedKeyIndex, IObjectArray* sources,
                           LONG sourceKeyIndex, String* clause) noexcept;

  // The next pair, each with a reference: every object filed under a source's key, source by source
  // in order; sources without a key or without filed objects give none. S_OK; S_FALSE with both null
  // at the end; E_FAIL when a source's key cannot be converted; E_POINTER.
  HRESULT Next(IObjectRow** source, IObjectRow** related) override;
  // Back to the first source. S_OK.
  HRESULT Reset() override;
  // IRelatedObjectsLookup (interfaces/relationships.h). SetSourceObjects keeps the key map and the
  // sides; a refused array leaves the old sources and count.
  HRESULT SetSourceObjects(IObjectArray* sources) override;
  HRESULT RelatedObjects(IObjectRow* object, IObjectSet** related) override;
  // Created: files `object` under its key (keep-all off: only when the key has none yet). S_OK, also
  // for an object that is no stored row (nothing filed); S_FALSE when its key has no text.
  HRESULT OnObjectCreated(IObjectRow* object) override;
  // Deleted: with keep-all off, or a key filing fewer than two objects, the key leaves the map with
  // its objects (whichever object under it was deleted); otherwise the object with `object`'s ID
  // leaves its list. S_OK; S_FALSE when its key has no text, its ID is -1 or no filed object has it.
  HRESULT OnObjectDeleted(IObjectRow* object) override;
  // Changed: only a new object (ID -1) is handled; it replaces the first object filed under its key,
  // unless keep-all files two or more there. S_OK; S_FALSE for a stored object (nothing changes: the
  // map does not know under which key it was filed), a key without text or an ambiguous list.
  HRESULT OnObjectChanged(IObjectRow* object) override;

 private:
  template <class T, class... Args>
  friend T* NewComObject(Args&&... args) noexcept;

  // A source: its stored-row face (null when it is no stored row) and its object face (null when it
  // is no object).
  struct Source {
    InterfacePtr<IStoredRow> row;
    InterfacePtr<IObjectRow> object;
  };
  // An object filed under a key and the next one filed under the same key (an index into filed_;
  // -1 at the end of the list). An object that leaves its list is let go and unlinked.
  struct Filed {
    InterfacePtr<IObjectRow> object;
    int32_t next = -1;
  };
  // The objects filed under one key, in filing order: a chain through filed_.
  struct ObjectList {
    int32_t first = -1;
    int32_t last = -1;
    size_t size = 0;
  };
  // The key map: each key text with its list, in the order the keys came (so that look-ups in about
  // that order read the entries one after another), found through an open-addressed table of their
  // indexes, a power of two kept at least twice the entries. An erased key leaves an entry no
  // look-up finds until the next rebuild. Pointers to lists stay valid until a key is added.
  class KeyMap {
   public:
    // Room for `count` keys without a rebuild.
    void Reserve(size_t count);
    // The list of `key`, or null.
    ObjectList* Find(std::u16string_view key);
    // The list of `key` and false; when absent, a new empty list and true. Throws std::bad_alloc.
    std::pair<ObjectList*, bool> TryEmplace(std::u16string_view key);
    // Drops `key` and its list (which must be empty of objects).
    void Erase(std::u16string_view key);

   private:
    struct Entry {
      std::u16string key;
      ObjectList list;
      bool erased = false;
    };
    // The slot of `key`'s entry, or the empty slot (-1) where its index would go.
    size_t SlotOf(std::u16string_view key) const;
    // Drops the erased entries and indexes the rest in a table of `slots` slots.
    void Rebuild(size_t slots);

    std::vector<Entry> entries_;
    std::vector<int32_t> slots_;
  };
  // What Next knows of the current source: its key value as read last and the list filed under it
  // (null: none), valid while no key came or went and no object was let go since (listChanges_).
  struct SourceKey {
    bool known = false;
    Variant value;
    ObjectList* list = nullptr;
    uint64_t changes = 0;
  };
  // Where Next stood last in a list: the entry it handed out at `ordinal` - 1, valid while the list
  // lost no object and no key came or went since (listChanges_), so that it goes on from there
  // without walking the chain from its start.
  struct ListWalk {
    const ObjectList* list = nullptr;
    size_t ordinal = 0;
    int32_t previous = -1;
    uint64_t changes = 0;
  };
  static constexpr int32_t kListEnd = -1;
  // The key File filed an object under last and its list, valid while listChanges_ is `changes`.
  struct FiledKey {
    std::u16string key;
    ObjectList* list = nullptr;
    uint64_t changes = 0;
  };

  RelatedObjectsCursor(IRelationshipClassAccess* relationshipClass, const RelationshipKeyFieldIndexes& keys,
                       VARIANT_BOOL keepAll) noexcept;
  ~RelatedObjectsCursor() override;

  // Appends the two faces of `element` to *sources. S_OK; E_OUTOFMEMORY.
  static HRESULT SourceOf(IUnknown* element, std::vector<Source>* sources);
  // The elements of `array` as sources, in order. S_OK; E_FAIL when an element cannot be had;
  // E_OUTOFMEMORY.
  static HRESULT SourcesOf(IObjectArray* array, std::vector<Source>* sources);
  // KeyClause over sources already copied.
  static HRESULT KeyClauseOf(IRowTable* relatedTable, LONG relatedKeyIndex, const std::vector<Source>& sources,
                             LONG sourceKeyIndex, String* clause);
  static HRESULT Made(IRelationshipClassAccess* relationshipClass, std::vector<Source> sources,
                      const RelationshipKeyFieldIndexes& keys, VARIANT_BOOL keepAll, IRowFilter* filter,
                      IRelatedObjectCollector** out) noexcept;
  // Decides the side of `first`, makes the key map and runs the search. S_OK; E_FAIL.
  HRESULT Init(IObjectRow* first, IRowFilter* filter);
  HRESULT ChooseSide(IObjectRow* first);
  HRESULT Query(IRowFilter* filter);
  // The list filed under the key text of `object` at `index` (left in key_), or null. S_OK; S_FALSE
  // without a key text (NULL, EMPTY); E_FAIL when it cannot be converted; E_POINTER for no stored row.
  HRESULT ListOf(IUnknown* object, LONG index, ObjectList** list);
  // Files `object` (whose stored-row face is `row`) under its key, taking the reference it holds:
  // OnObjectCreated's answers for a stored row.
  HRESULT File(IStoredRow* row, InterfacePtr<IObjectRow> object);
  // Takes the object at `entry` of `list` out of it (let go), `previous` its entry before (-1: none).
  void Unlink(ObjectList& list, int32_t entry, int32_t previous);
  // Lets every object of `list` go and drops its key (key_) from the map.
  void Drop(ObjectList& list);
  // The entry of the object at `ordinal` in `list`, kListEnd past its end.
  int32_t EntryAt(const ObjectList& list, size_t ordinal);
  // ListOf for the current source at the source key index, its key value read anew on each call:
  // the look-up is made again only when the value differs from the one read last for this source or
  // the map gained or lost a key since.
  HRESULT CurrentList(ObjectList** list);

  InterfacePtr<IRelationshipClassAccess> class_;
  std::vector<Source> sources_;  // the copy of the source list
  size_t position_ = 0;
  RelationshipKeyFieldIndexes keys_;
  bool keepAll_;
  LONG sourceKeyIndex_ = -1;
  LONG relatedKeyIndex_ = -1;
  InterfacePtr<IRowTable> sourceTable_;
  InterfacePtr<IRowTable> relatedTable_;
  KeyMap map_;  // by key text
  std::vector<Filed> filed_;                             // every object filed, in filing order
  IObjectRow* current_ = nullptr;     // the source in the middle of its list (sources_ holds it), or null
  SourceKey currentKey_;              // for current_
  size_t nextRelated_ = 0;            // the position in current_'s list Next hands out next
  uint64_t listChanges_ = 0;          // counts the objects let go and the keys gained or lost
  ListWalk walk_;
  FiledKey lastFiled_;
  std::u16string key_;                // the key text ListOf and File read last (reused)
};

