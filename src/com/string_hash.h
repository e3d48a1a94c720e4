// StringHash<V> and IntHash<V, K>: the library's chained hash tables, keyed by wide text and by
// integers. Any code creates one as a member or a local with a bucket count fixed for its life (17
// is the common choice; the table never rehashes) and owns it; exported functions take StringHash
// tables by reference, so the fields bucketCount, entryCount, buckets, in that order, are shared.
// Each chain stays in ascending order of the keys' hash, so a miss stops at the first greater hash.
// A node owns its key (a String copy for StringHash, or the String FindOrAdd takes over) and its
// value; a String value is held as a copy, but interface-pointer values are not referenced: owners
// release them before Clear. Nodes and the bucket array come from the global operator new; when
// memory runs out the operation throws ThrowTemplateError ("StringHash: alloc error" / "IntHash:
// alloc error") and the table is unchanged.
// One thread at a time.
//
// Hash of a key: StringHash uses HashProc of the text and compares keys exactly by code unit (a
// null text is the empty key); IntHash takes the low 32 bits of the key as unsigned, shifted right
// by 4, so each aligned run of 16 keys shares one hash and one chain, and compares whole keys.
// The bucket of a key is its hash modulo the bucket count.
#pragma once

#include <cassert>
#include <new>
#include <string_view>
#include <utility>

#include "com/template_error.h"
#include "wendle/hash_proc.h"
#include "wendle/string.h"

// How StringHash stores, hashes and compares its keys.
struct StringHashKeys {
  using Key = LPCOLESTR;  // the key as callers pass it; null is the empty text
  using StoredKey = String;
  static constexpr const char* kAllocError = "StringHash: alloc error";
  static uint32_t Hash(Key key) { return HashProc(key); }
  static Key View(const StoredKey& stored) { return stored.c_str(); }
  static bool Equal(const StoredKey& stored, Key key) {
    return stored.Compare(key ? std::u16string_view(key) : std::u16string_view()) == 0;
  }
};

// How IntHash stores, hashes and compares its keys (K is int32_t, or int64_t for the 64-bit tables).
template <class K>
struct IntHashKeys {
  using Key = K;
  using StoredKey = K;
  static constexpr const char* kAllocError = "IntHash: alloc error";
  static uint32_t Hash(Key key) { return uint32_t(uint64_t(key)) >> 4; }
  static Key View(StoredKey stored) { return stored; }
  static bool Equal(StoredKey stored, Key key) { return stored == key; }
};

template <class Keys, class V>
class ChainedHashTable {
 public:
  using Key = typename Keys::Key;
  struct Node {
    typename Keys::StoredKey key;
    V value;
    Node* next;
    uint32_t hash;
  };

  // An empty table of `bucketCount` (at least 1) empty buckets.
  explicit ChainedHashTable(int32_t bucketCount = 17) : bucketCount_(bucketCount) {
    assert(bucketCount >= 1);
    buckets_ = new (std::nothrow) Node*[size_t(bucketCount)]();
    if (!buckets_) ThrowTemplateError(Keys::kAllocError);
  }
  ChainedHashTable(const ChainedHashTable&) = delete;
  ChainedHashTable& operator=(const ChainedHashTable&) = delete;
  // Destroy: Clear, then the bucket array is freed.
  ~ChainedHashTable() {
    Clear();
    delete[] buckets_;
  }

  // Stores `value` under `key`: 1 when the key was present and its value replaced, 0 when a new
  // entry was made.
  int Set(Key key, V value) {
    const uint32_t hash = Keys::Hash(key);
    Node*& head = buckets_[hash % uint32_t(bucketCount_)];
    Node* previous = nullptr;
    if (Node* found = Seek(head, key, hash, &previous)) {
      found->value = std::move(value);
      return 1;
    }
    Node* node = NewNode(key, std::move(value), hash);
    LinkAfter(head, previous, node);
    ++entryCount_;
    return 0;
  }

  // The value stored under `key`; when absent, a new entry of `key` (taken over, not copied) and
  // the value `make()` answers. *added tells which. The key is hashed once.
  template <class Make>
  V* FindOrAdd(typename Keys::StoredKey&& key, Make&& make, bool* added) {
    const Key view = Keys::View(key);
    const uint32_t hash = Keys::Hash(view);
    Node*& head = buckets_[hash % uint32_t(bucketCount_)];
    Node* previous = nullptr;
    *added = false;
    if (Node* found = Seek(head, view, hash, &previous)) return &found->value;
    Node* node = NewNode(std::move(key), make(), hash);
    LinkAfter(head, previous, node);
    ++entryCount_;
    *added = true;
    return &node->value;
  }

  // The value stored under `key`, or null when absent. Valid until the entry is removed.
  V* Find(Key key) {
    Node* node = Locate(key, nullptr);
    return node ? &node->value : nullptr;
  }
  const V* Find(Key key) const { return const_cast<ChainedHashTable*>(this)->Find(key); }

  // Unlinks and frees the entry of `key`; false (and nothing changes) when absent.
  bool Remove(Key key) {
    Node** link = nullptr;
    Node* node = Locate(key, &link);
    if (!node) return false;
    *link = node->next;
    delete node;
    --entryCount_;
    return true;
  }

  // Frees every entry; the buckets stay, empty.
  void Clear() {
    for (int32_t b = 0; b < bucketCount_; ++b) {
      while (Node* node = buckets_[b]) {
        buckets_[b] = node->next;
        delete node;
      }
    }
    entryCount_ = 0;
  }

  int32_t Count() const { return entryCount_; }
  int32_t BucketCount() const { return bucketCount_; }

  // Walks every entry once: bucket 0 first, each chain in ascending hash order. The table must not
  // change during a walk, except that the entry just visited may be given a new value.
  class Iterator {
   public:
    Node& operator*() const { return *node_; }
    Node* operator->() const { return node_; }
    Iterator& operator++() {
      node_ = node_->next;
      if (!node_) SkipEmpty(bucket_ + 1);
      return *this;
    }
    bool operator==(const Iterator& other) const { return node_ == other.node_; }

   private:
    friend class ChainedHashTable;
    Iterator(const ChainedHashTable* table, int32_t bucket) : table_(table) { SkipEmpty(bucket); }
    // Moves to the head of the first non-empty bucket from `bucket` on; bucket -1 at the end.
    void SkipEmpty(int32_t bucket) {
      for (; bucket < table_->bucketCount_; ++bucket) {
        if ((node_ = table_->buckets_[bucket])) {
          bucket_ = bucket;
          return;
        }
      }
      node_ = nullptr;
      bucket_ = -1;
    }
    const ChainedHashTable* table_;
    int32_t bucket_ = -1;
    Node* node_ = nullptr;
  };
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, bucketCount_); }

 private:
  // The node of `key` (of hash `hash`) in the chain at `head`, or null; *previous receives the node
  // a new entry of the key goes after (LinkAfter's), starting on the head itself.
  static Node* Seek(Node* head, Key key, uint32_t hash, Node** previous) {
    Node* current = head;
    *previous = head;
    while (current && current->hash < hash) *previous = current, current = current->next;
    for (; current && current->hash == hash; *previous = current, current = current->next)
      if (Keys::Equal(current->key, key)) return current;
    return nullptr;
  }

  // `key` is a Key, copied into the node, or a StoredKey taken over.
  template <class KeyArg>
  static Node* NewNode(KeyArg&& key, V&& value, uint32_t hash) {
    try {
      return new Node{typename Keys::StoredKey(std::forward<KeyArg>(key)), std::move(value), nullptr, hash};
    } catch (const std::bad_alloc&) {
      ThrowTemplateError(Keys::kAllocError);
    }
  }

  // The new node follows the last node whose hash is at most its own, except that it goes in
  // front of a head of equal hash that has no equal-hash successor.
  static void LinkAfter(Node*& head, Node* previous, Node* node) {
    if (!head || (previous == head && node->hash <= head->hash)) {
      node->next = head;
      head = node;
    } else {
      node->next = previous->next;
      previous->next = node;
    }
  }

  // The node of `key`, or null; `link` (when given) receives the pointer that points at it.
  Node* Locate(Key key, Node*** link) {
    const uint32_t hash = Keys::Hash(key);
    Node** at = &buckets_[hash % uint32_t(bucketCount_)];
    for (; *at && (*at)->hash <= hash; at = &(*at)->next) {
      if ((*at)->hash == hash && Keys::Equal((*at)->key, key)) {
        if (link) *link = at;
        return *at;
      }
    }
    return nullptr;
  }

  int32_t bucketCount_;
  int32_t entryCount_ = 0;
  Node** buckets_;
};

template <class V>
using StringHash = ChainedHashTable<StringHashKeys, V>;
template <class V, class K = int32_t>
using IntHash = ChainedHashTable<IntHashKeys<K>, V>;
