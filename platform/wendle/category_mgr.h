// CategoryMgr: walks the classes of one component category and creates them one by one. Workspace
// extensions and metadata synchronisers are found this way: a module registers its classes in the
// category (ole/categories.h), and the walker creates whatever the registry lists there, through
// the class table, so only classes linked into the process can be made. The walk takes a snapshot
// of the category's classes (in class-ID text order) at the first CreateNext. A CategoryMgr is used
// by one thread at a time.
#pragma once

#include "ole/categories.h"
#include "ole/held_ref.h"

class CategoryMgr {
 public:
  explicit CategoryMgr(REFCATID catid) noexcept : catid_(catid) {}
  CategoryMgr(const CategoryMgr&) = delete;
  CategoryMgr& operator=(const CategoryMgr&) = delete;

  // The next class of the category in *clsid and, when `object` is not null, a new object of it
  // answering `iid` (created in-process, without an outer object). S_OK: *clsid filled, *object
  // holds a reference for the caller. S_FALSE: no more classes (*clsid is CLSID_NULL). A failure
  // with *clsid filled: the class is listed but could not be created (the creation's code; the walk
  // goes on with the next class at the next call). A failure with *clsid CLSID_NULL: the category
  // could not be read (the manager's code). E_POINTER for a null `clsid`. *object is null on
  // everything but S_OK.
  HRESULT CreateNext(REFIID iid, void** object, CLSID* clsid);
  // Ends the walk; the next CreateNext starts again from a new snapshot.
  void Close() noexcept { classes_.reset(); }

 private:
  // Takes the snapshot of the category's classes.
  HRESULT Start();

  CATID catid_;
  ole::HeldRef<IEnumGUID> classes_;
};
