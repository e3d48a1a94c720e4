#include "com/id_skip_list.h"

#include <algorithm>
#include <cstdlib>

#include "com/template_error.h"

// A node is an array of words: word 0 the value pointer, then its links. Every word is a void*,
// read and written only as such; Node itself is never defined.
using Node = IdSkipList::Node;

namespace {

constexpr const char* kBlockAllocError = "IdSkipList: block alloc error";
constexpr const char* kNoPendingNode = "IdSkipList: no pending node";

void** Words(const Node* node) { return reinterpret_cast<void**>(const_cast<Node*>(node)); }
Node* LinkOf(const Node* node, int level) { return static_cast<Node*>(Words(node)[1 + level]); }
void SetLink(Node* node, int level, Node* to) { Words(node)[1 + level] = to; }

void* AllocateOrThrow(size_t bytes) {
  void* memory = std::malloc(bytes);
  if (!memory) ThrowTemplateError(kBlockAllocError);
  return memory;
}

}  // namespace

const double IdSkipList::kLevelTable[kLevelTableSize] = {
    0.875,           0.96875,           0.9921875,           0.998046875,
    0.99951171875,   0.9998779296875,   0.999969482421875,   0.99999237060546875,
    0.9999980926513671875, 0.999999523162841796875, 0.99999988079071044921875, 1.0};

// One allocation of nodes (and of their cells in the own-cells layout), chained oldest first.
struct IdSkipList::Block {
  void** nodes;
  uint8_t* cells;
  Block* next;
};

IdSkipList::IdSkipList(CompareFunction compare, size_t cellSize, int32_t nodesPerBlock, bool compact, uint32_t seed)
    : random_(seed),
      nodesPerBlock_(std::max<int32_t>(nodesPerBlock, 1)),
      cellSize_(compact ? 0 : std::max<size_t>(cellSize, 1)),
      compare_(compare),
      compact_(compact) {
  ResetEmpty();
}

Node* IdSkipList::header() const { return reinterpret_cast<Node*>(const_cast<void**>(headerWords_)); }

void* IdSkipList::ValueOf(const Node* node) { return Words(node)[0]; }

Node* IdSkipList::NextAt(const Node* node, int level) { return LinkOf(node, level); }

// Empty state: the header's links point at itself, every finger and the search position on it.
void IdSkipList::ResetEmpty() {
  Node* end = header();
  headerWords_[0] = nullptr;
  for (int level = 0; level < kHeaderLevels; ++level) {
    SetLink(end, level, end);
    fingers_[level] = end;
  }
  searchPosition_.list_ = this;
  searchPosition_.mark_ = searchPosition_.current_ = end;
  state_ = kEmpty;
  count_ = 0;
}

int IdSkipList::Compare(const void* key, Node* node) {
  searchPosition_.mark_ = searchPosition_.current_ = node;
  lastCompare_ = compare_(key, ValueOf(node), &searchPosition_);
  return lastCompare_;
}

bool IdSkipList::Before(const void* key, Node* node) { return Compare(key, node) > 0; }

Node* IdSkipList::Find(const void* key, uint8_t* found) {
  if (found) *found = 0;
  if (count_ == 0) return header();
  lastCompare_ = 1;
  Search(key);
  Node* answer = Current();
  if (found) *found = answer != header() && lastCompare_ == 0;
  state_ = answer == header() ? kAtEnd : kAtNode;
  return answer;
}

// Leaves fingers_[l] on the last node of each level whose value sorts before the key.
void IdSkipList::Search(const void* key) {
  Node* end = header();
  Node* start = fingers_[0];
  int stop = 0;
  if (start == end || Before(key, start)) {
    // The key lies ahead of the fingers (the header sorts before every key): climb while the
    // finger's successor is still before the key.
    for (; stop < kHeaderLevels; ++stop) {
      Node* next = LinkOf(fingers_[stop], stop);
      if (next == end || !Before(key, next)) break;
      start = next;
    }
  } else {
    // The fingers are at or after the key: climb to the first finger before it.
    for (stop = 1; fingers_[stop] != end && !Before(key, fingers_[stop]); ++stop) {
    }
    start = fingers_[stop];
  }
  Descend(key, stop - 1, start);
}

void IdSkipList::Descend(const void* key, int level, Node* start) {
  Node* end = header();
  for (; level >= 0; --level) {
    for (Node* next = LinkOf(start, level); next != end && Before(key, next); next = LinkOf(start, level))
      start = next;
    fingers_[level] = start;
  }
}

int IdSkipList::LevelIndexOfFree(const Node* node) const {
  void* word = ValueOf(node);
  return compact_ ? int(uint8_t(reinterpret_cast<uintptr_t>(word))) : int(*static_cast<uint8_t*>(word));
}

// A free node keeps its level index in the first byte of its cell, or in word 0 when compact.
void IdSkipList::WriteLevelIndex(Node* node, int levelIndex) {
  if (compact_)
    Words(node)[0] = reinterpret_cast<void*>(uintptr_t(levelIndex));
  else
    *static_cast<uint8_t*>(ValueOf(node)) = uint8_t(levelIndex);
}

void IdSkipList::PushFree(Node* node, int levelIndex) {
  WriteLevelIndex(node, levelIndex);
  SetLink(node, 0, freeList_);
  freeList_ = node;
}

// A block of nodesPerBlock nodes with levels drawn for all of them at once; they become the free
// list, chained in order through their level-0 links.
void IdSkipList::MakeBlock() {
  if (!levelBuffer_) levelBuffer_ = static_cast<uint8_t*>(AllocateOrThrow(size_t(nodesPerBlock_)));
  size_t words = 0;
  for (int32_t i = 0; i < nodesPerBlock_; ++i) {
    levelBuffer_[i] = uint8_t(random_.FindRandomIndex(kLevelTable, kLevelTableSize));
    words += 2 + levelBuffer_[i];
  }
  Block* block = static_cast<Block*>(AllocateOrThrow(sizeof(Block)));
  block->nodes = static_cast<void**>(std::malloc(words * sizeof(void*)));
  block->cells = compact_ ? nullptr : static_cast<uint8_t*>(std::malloc(size_t(nodesPerBlock_) * cellSize_));
  block->next = nullptr;
  if (!block->nodes || (!compact_ && !block->cells)) {
    std::free(block->nodes);
    std::free(block->cells);
    std::free(block);
    ThrowTemplateError(kBlockAllocError);
  }
  (lastBlock_ ? lastBlock_->next : firstBlock_) = block;
  lastBlock_ = block;
  ++blockCount_;

  void** word = block->nodes;
  Node* previous = nullptr;
  for (int32_t i = 0; i < nodesPerBlock_; ++i) {
    Node* node = reinterpret_cast<Node*>(word);
    const uint8_t level = levelBuffer_[i];
    if (compact_) {
      word[0] = reinterpret_cast<void*>(uintptr_t(level));
    } else {
      word[0] = block->cells + size_t(i) * cellSize_;
      block->cells[size_t(i) * cellSize_] = level;
    }
    SetLink(node, 0, nullptr);
    if (previous)
      SetLink(previous, 0, node);
    else
      freeList_ = node;
    previous = node;
    word += 2 + level;
  }
}

Node* IdSkipList::NewNode() {
  if (!freeList_) MakeBlock();
  Node* node = freeList_;
  pendingLevel_ = LevelIndexOfFree(node);
  freeList_ = LinkOf(node, 0);
  return node;
}

void* IdSkipList::PendingCell() {
  if (!pendingNode_) pendingNode_ = NewNode();
  return ValueOf(pendingNode_);
}

void IdSkipList::SetPendingValue(void* value) {
  if (!pendingNode_) pendingNode_ = NewNode();
  Words(pendingNode_)[0] = value;
}

void IdSkipList::Insert(bool search) {
  if (!pendingNode_) ThrowTemplateError(kNoPendingNode);
  Node* node = pendingNode_;
  if (search && count_ > 0) Search(ValueOf(node));
  for (int level = 0; level <= pendingLevel_; ++level) {
    SetLink(node, level, LinkOf(fingers_[level], level));
    SetLink(fingers_[level], level, node);
  }
  pendingNode_ = nullptr;
  state_ = kAtNode;
  ++count_;
}

bool IdSkipList::Remove(const void* key) {
  uint8_t found = 0;
  Node* node = Find(key, &found);
  if (!found) return false;
  int levels = 0;
  for (; levels < kHeaderLevels && LinkOf(fingers_[levels], levels) == node; ++levels)
    SetLink(fingers_[levels], levels, LinkOf(node, levels));
  const bool wasLast = LinkOf(node, 0) == header();
  PushFree(node, levels - 1);
  if (--count_ == 0)
    state_ = kEmpty;
  else if (wasLast)
    state_ = kAtEnd;
  return true;
}

// The nodes go to the free list in their order, each unlinked from the header at the levels where
// it leads, which are exactly its levels: so each keeps the level it was drawn with.
void IdSkipList::Clear() {
  if (count_ == 0) return;
  Node* end = header();
  Node* first = LinkOf(end, 0);
  Node* last = first;
  for (Node* node = first; node != end;) {
    int levels = 0;
    for (; levels < kHeaderLevels && LinkOf(end, levels) == node; ++levels)
      SetLink(end, levels, LinkOf(node, levels));
    Node* next = LinkOf(node, 0);
    WriteLevelIndex(node, levels - 1);
    last = node;
    node = next;
  }
  SetLink(last, 0, freeList_);
  freeList_ = first;
  std::fill(std::begin(fingers_), std::end(fingers_), end);
  state_ = kEmpty;
  count_ = 0;
}

Node* IdSkipList::First() {
  if (count_ == 0) return header();
  state_ = kAtNode;
  std::fill(std::begin(fingers_), std::end(fingers_), header());
  return Current();
}

Node* IdSkipList::Current() const { return LinkOf(fingers_[0], 0); }

Node* IdSkipList::Step() {
  if (state_ == kRestartPending) return First();
  Node* end = header();
  Node* current = Current();
  if (state_ != kAtNode || current == end) return end;
  Node* next = LinkOf(current, 0);
  if (next == end) {
    // The walk is over: every finger goes to the last node of its level.
    for (int level = kHeaderLevels - 1; level >= 0; --level)
      while (LinkOf(fingers_[level], level) != end) fingers_[level] = LinkOf(fingers_[level], level);
    state_ = kAtEnd;
    return end;
  }
  fingers_[0] = current;
  for (int level = 1; level < kHeaderLevels && LinkOf(fingers_[level], level) == current; ++level)
    fingers_[level] = current;
  return next;
}

void IdSkipList::FreeAll() {
  for (Block* block = firstBlock_; block;) {
    Block* next = block->next;
    std::free(block->nodes);
    std::free(block->cells);
    std::free(block);
    block = next;
  }
  std::free(levelBuffer_);
  levelBuffer_ = nullptr;
  firstBlock_ = lastBlock_ = nullptr;
  blockCount_ = 0;
  freeList_ = pendingNode_ = nullptr;
  ResetEmpty();
}

// Iterator.

Node* IdSkipList::Iterator::NodeAt(int where) const {
  switch (where) {
    case kSearchPosition:
      return list_->Current();
    case kMark:
      return mark_;
    default:
      return list_->End();
  }
}

void* IdSkipList::Iterator::ValueHere() const {
  return !current_ || current_ == list_->End() ? nullptr : ValueOf(current_);
}

void IdSkipList::Iterator::Init(IdSkipList* list, int start) {
  list_ = list;
  mark_ = list->Current();
  current_ = NodeAt(start);
}

void* IdSkipList::Iterator::Next() {
  if (!current_ || current_ == list_->End()) return nullptr;
  current_ = LinkOf(current_, 0);
  return ValueHere();
}

void* IdSkipList::Iterator::Seek(int where) {
  current_ = NodeAt(where);
  return ValueHere();
}
