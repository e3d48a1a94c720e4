// IdSkipList: the library's ordered container, a skip list of fixed-size values kept in the order
// of a compare function that its user supplies (ID sets, working lists of network features, lists
// of the topology graph). Its user constructs it as a member or a local and owns it; it owns its
// nodes, which come in blocks of nodesPerBlock with their levels drawn for the whole block, are
// recycled through a free list and are given back only by FreeAll (the destructor). Levels come from
// the list's own RandomGenerator seeded at construction, so the same insertions give the same
// structure on every run. One thread at a time.
//
// Searches start from the fingers (per level, the last node before the search position) that the
// previous operation left, so ascending work costs a few comparisons per step.
//
// Values: in the own-cells layout each node has a cell of cellSize bytes that the user fills
// (plain records only: cells are never constructed or destroyed). In the compact layout the user
// stores in word 0 of the node a pointer to a value that the user owns; Remove and Clear overwrite
// word 0 of the nodes they free, so the user reads and destroys those values first. Either way
// ValueOf(node) is the value pointer that compare functions and iterators see.
//
//   IdSkipList list(CompareIds, sizeof(int32_t), 32, false, 1);
//   uint8_t found;
//   list.Find(&id, &found);                                      // test for presence
//   if (!found) { *static_cast<int32_t*>(list.PendingCell()) = id; list.Insert(false); }
//   for (auto* n = list.First(); n != list.End(); n = list.Step()) Use(IdSkipList::ValueOf(n));
//
// Running out of memory for a block throws ThrowTemplateError("IdSkipList: block alloc error");
// Insert without a pending node throws it with "IdSkipList: no pending node".
#pragma once

#include <cstddef>

#include "ole/types.h"
#include "wendle/random_generator.h"

class IdSkipList {
 public:
  // A node: word 0 is the value pointer, then the forward links of levels 0 .. its level index.
  // Handed out as an opaque pointer; End() (the header) marks the end of every chain.
  struct Node;
  class Iterator;
  // Negative, 0 or positive as the key sorts before, with or after the value. Before each call the
  // list's search-position iterator stands (mark and current) on the node being compared.
  using CompareFunction = int (*)(const void* key, const void* value, Iterator* position);

  // Level indexes run 0 .. 11 (at most 12 links per node); the header and the fingers have 14.
  static constexpr int kLevelTableSize = 12;
  static constexpr int kHeaderLevels = 14;
  // The cumulative probabilities of the level indexes: 1 - 2^-(2k+3) for k = 0 .. 10, then 1.0.
  // One node in eight rises above level 0; each further level takes one node in four.
  static const double kLevelTable[kLevelTableSize];

  // Where Iterator::Init and Iterator::Seek put an iterator.
  enum Where { kSearchPosition = 0, kEnd = 1, kEndToo = 2, kMark = 3 };

  // An iterator over a list's level-0 chain, standing on a node (the header stands for the end).
  // A removed node must not be stood on: its links then belong to the free list.
  class Iterator {
   public:
    Iterator() = default;
    // Binds to `list`: mark = the list's current node, current = the node that `start` names.
    void Init(IdSkipList* list, int start);
    // Moves to the level-0 successor; its value pointer, or null at the end (and staying there).
    void* Next();
    // Moves to the node that `where` names; its value pointer, or null at the end.
    void* Seek(int where);
    Node* Mark() const { return mark_; }
    Node* Current() const { return current_; }

   private:
    friend class IdSkipList;
    Node* NodeAt(int where) const;
    void* ValueHere() const;

    IdSkipList* list_ = nullptr;
    Node* mark_ = nullptr;
    Node* current_ = nullptr;
  };

  // An empty list. cellSize is the bytes of a value in the own-cells layout (ignored when compact).
  IdSkipList(CompareFunction compare, size_t cellSize, int32_t nodesPerBlock, bool compact, uint32_t seed = 1);
  IdSkipList(const IdSkipList&) = delete;
  IdSkipList& operator=(const IdSkipList&) = delete;
  ~IdSkipList() { FreeAll(); }

  // The first node whose value is not before `key`, or End(); *found (when given) is 1 when that
  // node's value compares equal to the key, else 0. Moves the search position and the fingers
  // there. An empty list answers End() without calling compare.
  Node* Find(const void* key, uint8_t* found = nullptr);
  // The pending node's value pointer (its cell), first taking a node (NewNode: from the free list,
  // or a new block when it is empty) when none is pending.
  void* PendingCell();
  // Compact layout: stores `value` in word 0 of the pending node, taking a node first when none is.
  void SetPendingValue(void* value);
  // Links the pending node in: after a finger search for its value when `search` is set (before
  // values equal to it), else at the fingers that the last Find left. No duplicate test is made.
  void Insert(bool search);
  // Finds `key` and, when present, unlinks that node and frees it; whether it was present. The
  // search position moves on to the successor, so a walk continues with Current(), not Step().
  bool Remove(const void* key);
  // Every node back to the free list; the list is empty. No memory is given back.
  void Clear();
  // The search position to the first node; answers it (End() when empty, state unchanged).
  Node* First();
  // The node at the search position (End() at the end).
  Node* Current() const;
  // Moves the search position one node on and answers that node (End() at the end).
  Node* Step();
  // The next Step starts again from the first node.
  void RestartWalk() { state_ = kRestartPending; }
  // Gives back every block and the level buffer; the list is empty and usable again.
  void FreeAll();

  Node* End() const { return header(); }
  int32_t Count() const { return count_; }
  // The value pointer of a node (word 0).
  static void* ValueOf(const Node* node);
  // The successor of `node` at `level`. REQUIRES: node is End() or is linked at that level (it was
  // reached along that level's chain from End()).
  static Node* NextAt(const Node* node, int level);
  // Blocks allocated so far.
  int32_t BlockCount() const { return blockCount_; }

 private:
  enum State { kEmpty = 0, kAtNode = 1, kRestartPending = 2, kAtEnd = 3 };
  struct Block;

  Node* header() const;
  int Compare(const void* key, Node* node);
  bool Before(const void* key, Node* node);  // the node's value sorts before the key
  void Search(const void* key);
  void Descend(const void* key, int level, Node* start);
  Node* NewNode();
  void MakeBlock();
  void WriteLevelIndex(Node* node, int levelIndex);
  void PushFree(Node* node, int levelIndex);
  int LevelIndexOfFree(const Node* node) const;
  void ResetEmpty();

  int32_t state_ = kEmpty;
  int32_t count_ = 0;
  int32_t pendingLevel_ = 0;
  Node* pendingNode_ = nullptr;
  Node* freeList_ = nullptr;
  void* headerWords_[1 + kHeaderLevels];  // word 0 null, then the 14 links
  Node* fingers_[kHeaderLevels];
  RandomGenerator random_;
  Block* firstBlock_ = nullptr;
  Block* lastBlock_ = nullptr;
  int32_t blockCount_ = 0;
  int32_t nodesPerBlock_;
  size_t cellSize_;
  Iterator searchPosition_;
  CompareFunction compare_;
  uint8_t* levelBuffer_ = nullptr;
  bool compact_;
  int lastCompare_ = 1;
};
