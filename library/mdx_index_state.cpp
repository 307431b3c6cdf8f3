/*
 * Keeps the B-tree of each tag in an index file: it loads and checks nodes through the block
 * cache, descends and steps along leaves, inserts and removes (key, record number) entries with
 * node splits and the freeing of emptied nodes, and writes changes back. Leaf entries are ordered
 * by key, then by record number; each entry is a 4-byte pointer followed by the key, where an
 * interior entry pairs a child with the last key of that child's subtree and a final pointer after
 * the n entries leads to the rightmost child. Changes only mark cache blocks and headers dirty;
 * Flush writes them, then the file header with the page count and free list head. Freed blocks
 * form a chain through kFreeLink that AllocateBlock reuses before the file grows, and any
 * inconsistency found throws MdxDamaged.
 */
#include <algorithm>
#include <cstring>

#include "base/byte_order.h"
#include "library/mdx_index_impl.h"
#include "library/table_error.h"

namespace melodrift::mdx {

namespace {

// Longest possible entry, the size of the one-entry buffers used for inserts and separators.
constexpr size_t kMaxEntryLength = EntryLengthFor(kMaxCharKeyLength);
// An expanded node: one entry more than fits, and the rightmost pointer.
constexpr size_t kScratchSize = kNodeEntries + (kNodeUsable / 4 + 2) * kMaxEntryLength + 4;
// Upper bound, 4 MiB, on one coalesced write in Flush.
constexpr size_t kMaxWriteRun = size_t{4} << 20;

[[noreturn]] void Damaged(const std::string& what) {
  throw MdxDamaged(what);
}

}  // namespace

IndexState::IndexState(std::string p, std::unique_ptr<TableFile> f)
    : path(std::move(p)), file(std::move(f)), cache(file.get()), scratch_(kScratchSize) {}

// A node page must start a block, come after the header pages, end inside page_count and not be
// any tag's header block; a pointer breaking any of these is damage.
void IndexState::CheckNodePage(uint32_t page) const {
  if (page < kHeaderPages || page % kBlockPages != 0 ||
      uint64_t{page} + kBlockPages > uint64_t{page_count})
    Damaged("node page " + std::to_string(page) + " lies outside the file");
  for (const TagState& t : tags)
    if (t.layout.header_page == page)
      Damaged("node page " + std::to_string(page) + " is a tag header");
}

// A cache miss is checked for position before it is loaded. Each block is then checked once per
// tag, with checked_for_tag naming the tag that last did it: entry count within max_entries, leaf
// record numbers in 1 to record_count, interior child pointers valid node pages. Children are not
// loaded here, so each level is checked as a descent reaches it.
const uint8_t* IndexState::Node(const TagState& t, uint32_t page) {
  Block* block = cache.Find(page);
  if (block == nullptr) {
    CheckNodePage(page);
    block = cache.Load(page);
  }
  if (block->checked_for_tag != t.index) {
    const uint8_t* b = block->data.data();
    uint32_t n = NodeCount(b);
    if (n > t.shape.max_entries)
      Damaged("node at page " + std::to_string(page) + " holds " + std::to_string(n) + " entries");
    if (IsLeaf(b, t.shape)) {
      for (uint32_t j = 0; j < n; ++j) {
        uint32_t recno = EntryPointer(b, t.shape, j);
        if (recno < 1 || recno > record_count)
          Damaged("leaf at page " + std::to_string(page) + " names record " +
                  std::to_string(recno));
      }
    } else {
      for (uint32_t j = 0; j <= n; ++j) CheckNodePage(EntryPointer(b, t.shape, j));
    }
    block->checked_for_tag = t.index;
  }
  return block->data.data();
}

// Runs Node's checks before marking the block dirty, so a damaged node throws before anything is
// changed.
uint8_t* IndexState::MutableNode(const TagState& t, uint32_t page) {
  Node(t, page);
  Block* block = cache.Find(page);
  cache.MarkDirty(block);
  return block->data.data();
}

// Descending tags negate the comparison, so every search, split and separator rule below works in
// one direction.
int IndexState::Compare(const TagState& t, const uint8_t* a, const uint8_t* b) const {
  int c = t.def.key_type == MdxKeyType::kNumeric ? CompareNumericKeys(a, b)
                                                 : std::memcmp(a, b, t.shape.key_length);
  return t.def.descending ? -c : c;
}

// Lower bound by binary search. Example: keys a, c, c, e with key c give 1; key f gives 4, one
// past the end.
uint32_t IndexState::FirstNotLess(const TagState& t, const uint8_t* node, uint32_t n,
                                  const uint8_t* key) const {
  uint32_t lo = 0, hi = n;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    if (Compare(t, EntryKey(node, t.shape, mid), key) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// In an interior node the entry at lo is the first whose subtree ends at or after key, and lo
// equal to n follows the final pointer. In the leaf lo may equal the count, which Settle turns
// into the next leaf's first entry.
void IndexState::DescendLowerBound(const TagState& t, const uint8_t* key, Path& path) {
  path.clear();
  uint32_t page = t.layout.root;
  for (;;) {
    if (path.size() >= kMaxDepth) Damaged("tree deeper than " + std::to_string(kMaxDepth));
    const uint8_t* node = Node(t, page);
    uint32_t lo = FirstNotLess(t, node, NodeCount(node), key);
    path.push_back({page, lo});
    if (IsLeaf(node, t.shape)) return;
    page = EntryPointer(node, t.shape, lo);
  }
}

// Follows final pointers down to the last entry of the subtree at page, giving 0 for an empty
// leaf; depth continues the caller's level count so kMaxDepth bounds the whole descent.
uint32_t IndexState::LastRecNo(const TagState& t, uint32_t page, size_t depth) {
  for (;;) {
    if (depth++ >= kMaxDepth) Damaged("tree deeper than " + std::to_string(kMaxDepth));
    const uint8_t* node = Node(t, page);
    uint32_t n = NodeCount(node);
    if (IsLeaf(node, t.shape)) return n == 0 ? 0 : EntryPointer(node, t.shape, n - 1);
    page = EntryPointer(node, t.shape, n);
  }
}

// Finds where (key, recno) sits or would go, using the record number as a second key among equal
// keys; InsertKey, RemoveKey and SeekEntry depend on this order.
void IndexState::DescendPair(const TagState& t, const uint8_t* key, uint32_t recno, Path& path) {
  path.clear();
  uint32_t page = t.layout.root;
  for (;;) {
    if (path.size() >= kMaxDepth) Damaged("tree deeper than " + std::to_string(kMaxDepth));
    const uint8_t* node = Node(t, page);
    uint32_t n = NodeCount(node);
    if (IsLeaf(node, t.shape)) {
      uint32_t lo = 0, hi = n;
      while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        int c = Compare(t, EntryKey(node, t.shape, mid), key);
        if (c < 0 || (c == 0 && EntryPointer(node, t.shape, mid) < recno))
          lo = mid + 1;
        else
          hi = mid;
      }
      path.push_back({page, lo});
      return;
    }
    // First separator not less than the key; among separators equal to it, the first child
    // whose last record number is not below recno.
    uint32_t lo = FirstNotLess(t, node, n, key);
    // Example: separators c, c, e with key c give lo 0 and end 2; the two children ending in c are
    // binary-searched by their last record number, and if neither reaches recno, lo becomes 2, the
    // child running up to e.
    uint32_t end = lo, hi;
    while (end < n && Compare(t, EntryKey(node, t.shape, end), key) == 0) ++end;
    hi = end;
    while (lo < hi) {
      uint32_t mid = (lo + hi) / 2;
      uint32_t child = EntryPointer(node, t.shape, mid);
      if (LastRecNo(t, child, path.size() + 1) < recno)
        lo = mid + 1;
      else
        hi = mid;
      // The parent is looked up again after LastRecNo has read other blocks through the cache, and
      // the next step reads its child pointer from this lookup.
      node = Node(t, page);
    }
    path.push_back({page, lo});
    page = EntryPointer(node, t.shape, lo);
  }
}

// Leftmost takes index 0 at every level; rightmost takes the final pointer n in interior nodes and
// the last entry of the leaf, or 0 when the leaf is empty.
void IndexState::DescendEdge(const TagState& t, bool rightmost, Path& path) {
  path.clear();
  uint32_t page = t.layout.root;
  for (;;) {
    if (path.size() >= kMaxDepth) Damaged("tree deeper than " + std::to_string(kMaxDepth));
    const uint8_t* node = Node(t, page);
    uint32_t n = NodeCount(node);
    bool leaf = IsLeaf(node, t.shape);
    uint32_t index = rightmost ? (leaf ? (n == 0 ? 0 : n - 1) : n) : 0;
    path.push_back({page, index});
    if (leaf) return;
    page = EntryPointer(node, t.shape, index);
  }
}

// Climbs to the nearest ancestor with a child to the right, goes down that child's leftmost path,
// and repeats while the leaf reached is empty. Past the last leaf the path is restored unchanged
// and false returned; true leaves index 0 in a non-empty leaf.
bool IndexState::NextLeaf(const TagState& t, Path& path) {
  Path saved = path;
  // A tree cannot have more leaves than the file has blocks.
  for (uint32_t skipped = 0; skipped <= page_count; ++skipped) {
    path.pop_back();
    while (!path.empty()) {
      const uint8_t* node = Node(t, path.back().page);
      if (path.back().index < NodeCount(node)) {
        ++path.back().index;
        break;
      }
      path.pop_back();
    }
    if (path.empty()) {
      path = std::move(saved);
      return false;
    }
    uint32_t page = EntryPointer(Node(t, path.back().page), t.shape, path.back().index);
    for (;;) {
      if (path.size() >= kMaxDepth) Damaged("tree deeper than " + std::to_string(kMaxDepth));
      const uint8_t* node = Node(t, page);
      path.push_back({page, 0});
      if (IsLeaf(node, t.shape)) break;
      page = EntryPointer(node, t.shape, 0);
    }
    if (NodeCount(Node(t, path.back().page)) > 0) return true;
  }
  Damaged("endless chain of empty leaves");
}

// Mirror of NextLeaf ending on the last entry of the previous non-empty leaf; ancestor steps at
// index 0 have nothing to their left and are popped.
bool IndexState::PriorLeaf(const TagState& t, Path& path) {
  Path saved = path;
  for (uint32_t skipped = 0; skipped <= page_count; ++skipped) {
    path.pop_back();
    while (!path.empty() && path.back().index == 0) path.pop_back();
    if (path.empty()) {
      path = std::move(saved);
      return false;
    }
    --path.back().index;
    uint32_t page = EntryPointer(Node(t, path.back().page), t.shape, path.back().index);
    for (;;) {
      if (path.size() >= kMaxDepth) Damaged("tree deeper than " + std::to_string(kMaxDepth));
      const uint8_t* node = Node(t, page);
      uint32_t n = NodeCount(node);
      if (IsLeaf(node, t.shape)) {
        path.push_back({page, n == 0 ? 0 : n - 1});
        if (n > 0) return true;
        break;
      }
      path.push_back({page, n});
      page = EntryPointer(node, t.shape, n);
    }
  }
  Damaged("endless chain of empty leaves");
}

// A leaf position at or past the count (a lower bound past the last entry, or an empty leaf) moves
// to the first entry of the next non-empty leaf; false when none follows.
bool IndexState::Settle(const TagState& t, Path& path) {
  if (path.back().index < NodeCount(Node(t, path.back().page))) return true;
  return NextLeaf(t, path);
}

// ---------------------------------------------------------------- changes

void IndexState::FixSeparatorsAbove(const TagState& t, const Path& path, size_t level,
                                    const uint8_t* key) {
  // The key of a child in its parent is the last key of the child's subtree; a rightmost
  // child has none there, so the change goes up to the first ancestor where it has one.
  for (size_t l = level; l > 0; --l) {
    const PathStep& parent = path[l - 1];
    const uint8_t* node = Node(t, parent.page);
    if (parent.index < NodeCount(node)) {
      // Separator bytes follow the child pointer in the entry; they are written only when they
      // differ, so an unchanged parent is not marked dirty.
      if (std::memcmp(EntryKey(node, t.shape, parent.index), key, t.shape.key_length) != 0) {
        uint8_t* m = MutableNode(t, parent.page);
        std::memcpy(EntryAt(m, t.shape, parent.index) + 4, key, t.shape.key_length);
      }
      return;
    }
  }
}

// Takes the free list head when there is one, else extends page_count by one block. A free block
// is read only for its link, which is checked before becoming the new head, and is then created
// afresh; marking it checked for t keeps Node from checking contents the caller is about to write.
// node_pages and both headers are marked for the next Flush.
uint32_t IndexState::AllocateBlock(TagState& t) {
  uint32_t page;
  Block* block;
  if (free_head != 0) {
    page = free_head;
    CheckNodePage(page);
    block = cache.Find(page);
    if (block == nullptr) block = cache.Load(page);
    uint32_t next = GetU32(block->data.data() + kFreeLink);
    if (next != 0) CheckNodePage(next);
    free_head = next;
    block = cache.Create(page);
  } else {
    page = page_count;
    // Growing past the largest 32-bit page number is reported as damage.
    if (page > UINT32_MAX - kBlockPages) Damaged("index file is full");
    page_count += kBlockPages;
    block = cache.Create(page);
  }
  block->checked_for_tag = t.index;
  t.layout.node_pages += kBlockPages;
  t.header_dirty = true;
  header_dirty = true;
  return page;
}

// The block becomes the new free head, holding the old head as its link; checked_for_tag -1 makes
// any later Node read check it again.
void IndexState::FreeBlock(TagState& t, uint32_t page) {
  Block* block = cache.Create(page);
  PutU32(block->data.data() + kFreeLink, free_head);
  block->checked_for_tag = -1;
  free_head = page;
  t.layout.node_pages -= kBlockPages;
  t.header_dirty = true;
  header_dirty = true;
}

// Inserts entry at pos of the node at path[level], splitting upward as needed. In an interior
// node, entry points at the left half of a split child with that half's last key, and right_child
// goes into the next slot, whose key, the old separator, now bounds the right half.
void IndexState::InsertIntoNode(TagState& t, Path& path, size_t level, uint32_t pos,
                                const uint8_t* entry, uint32_t right_child) {
  const NodeShape& s = t.shape;
  const uint32_t L = s.entry_length;
  const bool leaf = level + 1 == path.size();
  const uint32_t page = path[level].page;
  uint8_t* node = MutableNode(t, page);
  const uint32_t n = NodeCount(node);

  // The node as if it had room: entries shifted up from pos, the new one at pos, and for an
  // interior node the right half of the split child in the slot after it.
  uint8_t* x = scratch_.data();
  std::memset(x, 0, scratch_.size());
  // Copies the count word, the n entries and the trailing pointer; the shift below carries that
  // pointer along.
  std::memcpy(x, node, kNodeEntries + n * L + 4);
  uint8_t* at = EntryAt(x, s, pos);
  std::memmove(at + L, at, (n - pos) * L + 4);
  std::memcpy(at, entry, L);
  if (!leaf) PutU32(EntryAt(x, s, pos + 1), right_child);
  const uint32_t total = n + 1;
  PutU32(x, total);
  if (total <= s.max_entries) {
    std::memcpy(node, x, kBlockSize);
    return;
  }

  // Split. An insertion at the very end (appending) leaves the left node full and moves only
  // the new entry to the right, so ascending appends give packed nodes.
  const bool at_end = pos == n;
  uint32_t left_count, right_begin;
  std::array<uint8_t, kMaxEntryLength> promoted{};
  if (leaf) {
    // Example with max_entries 4 and a fifth key in the middle of a leaf: the left keeps 3, the
    // right gets 2, and the left's last key goes up. Appending instead leaves 4 and 1.
    left_count = at_end ? s.max_entries : (total + 1) / 2;
    right_begin = left_count;
    std::memcpy(promoted.data() + 4, EntryKey(x, s, left_count - 1), s.key_length);
  } else {
    // Slot `left_count` gives the left node's rightmost child and the separator to promote.
    left_count = at_end ? s.max_entries - 1 : total / 2;
    // Example with total 5 in an interior node not appended to: slot 2 gives the left's final
    // pointer and the promoted key, and entries 3 and 4 go right.
    right_begin = left_count + 1;
    std::memcpy(promoted.data() + 4, EntryKey(x, s, left_count), s.key_length);
  }
  const uint32_t right_count = total - right_begin;
  const uint32_t right_page = AllocateBlock(t);
  uint8_t* right = cache.Find(right_page)->data.data();
  node = cache.Find(page)->data.data();  // still cached: nothing is evicted within an operation

  std::memset(node, 0, kBlockSize);
  PutU32(node, left_count);
  std::memcpy(EntryAt(node, s, 0), EntryAt(x, s, 0), left_count * L);
  // Interior halves need final pointers: the left takes slot left_count's pointer, the right the
  // expanded node's final pointer at slot total.
  if (!leaf) PutU32(EntryAt(node, s, left_count), EntryPointer(x, s, left_count));
  PutU32(right, right_count);
  std::memcpy(EntryAt(right, s, 0), EntryAt(x, s, right_begin), right_count * L);
  if (!leaf) PutU32(EntryAt(right, s, right_count), EntryPointer(x, s, total));
  // The left half keeps the old page, so first_leaf cannot change and only last_leaf may move.
  if (leaf && t.layout.last_leaf == page) t.layout.last_leaf = right_page;

  // The promoted entry points at the left half, and its key is that half's last key.
  PutU32(promoted.data(), page);
  // A split root gets a new root above it with one entry for the left half and the right half as
  // its final pointer, making the tree one level deeper.
  if (level == 0) {
    uint32_t root = AllocateBlock(t);
    uint8_t* r = cache.Find(root)->data.data();
    PutU32(r, 1);
    std::memcpy(EntryAt(r, s, 0), promoted.data(), L);
    PutU32(EntryAt(r, s, 1), right_page);
    t.layout.root = root;
    t.header_dirty = true;
    return;
  }
  // The parent step's index is where the split child sat, so the left half's entry goes there and
  // the old entry moves one slot right to describe the right half.
  InsertIntoNode(t, path, level - 1, path[level - 1].index, promoted.data(), right_page);
}

void IndexState::InsertKey(TagState& t, const uint8_t* key, uint32_t recno) {
  Path path;
  // For a unique tag an existing key is not added again; its entry keeps the lowest record number
  // seen with that key.
  if (t.def.unique) {
    DescendLowerBound(t, key, path);
    if (Settle(t, path)) {
      const uint8_t* leaf = Node(t, path.back().page);
      if (Compare(t, EntryKey(leaf, t.shape, path.back().index), key) == 0) {
        // The key belongs to the first record that has it.
        if (recno < EntryPointer(leaf, t.shape, path.back().index))
          PutU32(EntryAt(MutableNode(t, path.back().page), t.shape, path.back().index), recno);
        return;
      }
    }
  }
  DescendPair(t, key, recno, path);
  std::array<uint8_t, kMaxEntryLength> entry{};
  PutU32(entry.data(), recno);
  std::memcpy(entry.data() + 4, key, t.shape.key_length);
  const size_t leaf_level = path.size() - 1;
  const uint32_t pos = path.back().index;
  // Appending past a leaf's last key raises that leaf's maximum, so the separators above are set
  // to the new key first.
  if (pos == NodeCount(Node(t, path.back().page))) FixSeparatorsAbove(t, path, leaf_level, key);
  InsertIntoNode(t, path, leaf_level, pos, entry.data(), 0);
  ++t.layout.key_count;
  t.header_dirty = true;
  header_dirty = true;
}

// Removes the child at path[level].index from that interior node after the child block itself has
// been freed.
void IndexState::RemoveChild(TagState& t, Path& path, size_t level) {
  const NodeShape& s = t.shape;
  const uint32_t L = s.entry_length;
  const uint32_t page = path[level].page;
  const uint32_t j = path[level].index;
  uint8_t* node = MutableNode(t, page);
  const uint32_t n = NodeCount(node);
  if (n == 0) {  // its only child is gone
    if (level == 0) {
      std::memset(node, 0, kBlockSize);  // the root becomes an empty leaf
      return;
    }
    FreeBlock(t, page);
    RemoveChild(t, path, level - 1);
    return;
  }
  // A child with its own entry leaves with its key; the slots above, final pointer included, shift
  // down one.
  if (j < n) {
    uint8_t* at = EntryAt(node, s, j);
    std::memmove(at, at + L, (n - j - 1) * L + 4);
    std::memset(EntryAt(node, s, n - 1) + 4, 0, L);
    PutU32(node, n - 1);
  } else {
    // The rightmost child went: the child before it takes its place and its key leaves.
    std::array<uint8_t, kMaxEntryLength> last_key{};
    std::memcpy(last_key.data(), EntryKey(node, s, n - 1), s.key_length);
    uint32_t child = EntryPointer(node, s, n - 1);
    std::memset(EntryAt(node, s, n - 1), 0, L + 4);
    PutU32(EntryAt(node, s, n - 1), child);
    PutU32(node, n - 1);
    if (level > 0) FixSeparatorsAbove(t, path, level, last_key.data());
  }
  // Removing from the root can leave it holding only its final pointer; CollapseRoot then lowers
  // the tree.
  if (level == 0) CollapseRoot(t);
}

// While the root is an interior node with no keys, its only child becomes the root and the old
// block is freed.
void IndexState::CollapseRoot(TagState& t) {
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    const uint8_t* root = Node(t, t.layout.root);
    if (IsLeaf(root, t.shape) || NodeCount(root) > 0) return;
    uint32_t child = EntryPointer(root, t.shape, 0);
    FreeBlock(t, t.layout.root);
    t.layout.root = child;
  }
  Damaged("tree deeper than " + std::to_string(kMaxDepth));
}

// Freeing a leaf may change the first or last leaf, so both are found again from the root.
void IndexState::RefreshLeafEnds(TagState& t) {
  Path path;
  DescendEdge(t, false, path);
  t.layout.first_leaf = path.back().page;
  DescendEdge(t, true, path);
  t.layout.last_leaf = path.back().page;
}

// Returns false when the exact (key, recno) pair is not stored. An emptied leaf below the root is
// freed and unlinked from its parent; removing a leaf's last entry makes its new last key the
// separator above. A root leaf stays even when empty.
bool IndexState::RemoveKey(TagState& t, const uint8_t* key, uint32_t recno) {
  Path path;
  DescendPair(t, key, recno, path);
  if (!Settle(t, path)) return false;
  const NodeShape& s = t.shape;
  const uint8_t* found = Node(t, path.back().page);
  const uint32_t pos = path.back().index;
  if (EntryPointer(found, s, pos) != recno || Compare(t, EntryKey(found, s, pos), key) != 0)
    return false;

  const size_t leaf_level = path.size() - 1;
  uint8_t* leaf = MutableNode(t, path.back().page);
  const uint32_t n = NodeCount(leaf);
  uint8_t* at = EntryAt(leaf, s, pos);
  // Leaves have no final pointer, so only the entries after pos move; the vacated last slot is
  // then zeroed.
  std::memmove(at, at + s.entry_length, (n - pos - 1) * s.entry_length);
  std::memset(EntryAt(leaf, s, n - 1), 0, s.entry_length + 4);
  PutU32(leaf, n - 1);
  --t.layout.key_count;
  t.header_dirty = true;
  header_dirty = true;
  if (leaf_level > 0) {
    if (n == 1) {
      FreeBlock(t, path.back().page);
      RemoveChild(t, path, leaf_level - 1);
      RefreshLeafEnds(t);
    } else if (pos == n - 1) {
      FixSeparatorsAbove(t, path, leaf_level, EntryKey(leaf, s, n - 2));
    }
  }
  return true;
}

// Drops every cached block and lays the tags out anew: after the header pages each tag gets its
// header block followed by an empty root leaf. Example with two tags: tag 0's header at
// kHeaderPages and its root one block later, tag 1's pair right after. Pages beyond the last pair
// are cut off by the truncate at the next Flush.
void IndexState::ResetToEmpty() {
  cache.DropAll();
  free_head = 0;
  record_count = 0;
  uint32_t next = kHeaderPages;
  for (size_t i = 0; i < tags.size(); ++i) {
    TagState& t = tags[i];
    t.layout = TagLayout{};
    t.layout.header_page = next;
    t.layout.root = t.layout.first_leaf = t.layout.last_leaf = next + kBlockPages;
    t.layout.node_pages = kBlockPages;
    FormatTagHeader(t.def, t.layout, t.header_block.data());
    t.header_dirty = true;
    PutTagHeaderPage(i, t.layout.header_page, header.data());
    next += 2 * kBlockPages;
  }
  page_count = next;
  for (TagState& t : tags) cache.Create(t.layout.root)->checked_for_tag = t.index;
  truncate_pending = true;
  header_dirty = true;
}

// ---------------------------------------------------------------- flush

void IndexState::WriteOrDie(int64_t offset, const void* data, size_t n) {
  // write_failed makes every later Flush return at once after the table error is raised.
  int err = file->WriteAt(offset, data, n);
  if (err != 0) {
    write_failed = true;
    RaiseTableError(TableErrorCodeFromErrno(err, path, table_error::kDiskWrite),
                    "File:  " + path + " [WriteIndex]");
  }
}

void IndexState::Flush() {
  // Does nothing for a damaged index, after a failed write, or when nothing has changed.
  if (damaged || write_failed) return;
  bool tag_headers_dirty = false;
  for (const TagState& t : tags) tag_headers_dirty |= t.header_dirty;
  if (!cache.HasDirty() && !header_dirty && !tag_headers_dirty) return;

  // Clear the mark first: a process that dies before the header below is written leaves a
  // file that the next Open refuses.
  if (disk_consistent) {
    const uint8_t cleared = 0;
    WriteOrDie(kHdrConsistent, &cleared, 1);
    disk_consistent = false;
  }

  struct Piece {
    uint32_t page;
    const uint8_t* data;
  };
  std::vector<Piece> pieces;
  // Dirty node blocks and changed tag headers go out in page order; adjacent ones share one write
  // through staging_, up to kMaxWriteRun bytes.
  for (Block* b : cache.DirtyBlocks()) pieces.push_back({b->page, b->data.data()});
  for (TagState& t : tags) {
    if (!t.header_dirty) continue;
    UpdateTagHeader(t.layout, t.header_block.data());
    pieces.push_back({t.layout.header_page, t.header_block.data()});
  }
  std::sort(pieces.begin(), pieces.end(),
            [](const Piece& a, const Piece& b) { return a.page < b.page; });
  // Adjacent blocks go out in one write.
  for (size_t i = 0; i < pieces.size();) {
    size_t j = i + 1;
    while (j < pieces.size() && pieces[j].page == pieces[j - 1].page + kBlockPages &&
           (j - i + 1) * kBlockSize <= kMaxWriteRun)
      ++j;
    int64_t offset = int64_t{pieces[i].page} * kPageSize;
    if (j == i + 1) {
      WriteOrDie(offset, pieces[i].data, kBlockSize);
    } else {
      staging_.resize((j - i) * kBlockSize);
      for (size_t k = i; k < j; ++k)
        std::memcpy(staging_.data() + (k - i) * kBlockSize, pieces[k].data, kBlockSize);
      WriteOrDie(offset, staging_.data(), staging_.size());
    }
    i = j;
  }
  if (truncate_pending) {
    // Set by ResetToEmpty: the file is cut back to page_count pages.
    int err = file->Truncate(int64_t{page_count} * kPageSize);
    if (err != 0) {
      write_failed = true;
      RaiseTableError(TableErrorCodeFromErrno(err, path, table_error::kDiskWrite),
                      "File:  " + path + " [WriteIndex]");
    }
    truncate_pending = false;
  }
  std::vector<TagLayout> layouts;
  for (const TagState& t : tags) layouts.push_back(t.layout);
  // The file header goes last, carrying layouts, page count and free head, so it only describes
  // blocks already written; disk_consistent is set once it is out.
  PutBookkeeping(layouts, page_count, free_head, true, header.data());
  WriteOrDie(0, header.data(), kHeaderSize);
  disk_consistent = true;
  cache.MarkAllClean();
  for (TagState& t : tags) t.header_dirty = false;
  header_dirty = false;
}

}  // namespace melodrift::mdx
