/*
 * Extracts each tag's key from the records a scan delivers and works out the order in which those
 * keys go into the index. CollectSortedKeys runs the scan once, appending per tag the key bytes
 * and the record number to parallel arrays, then sorts each tag. Both sorts leave the arrays in
 * scan order and fill `order` with slot indices into them, ties going by ascending record number;
 * unique tags keep only the first slot of each run of equal keys.
 */
#include "library/mdx_key_sort.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/byte_order.h"
#include "library/mdx_layout.h"
#include "library/mdx_numeric_key.h"

namespace melodrift::mdx {

namespace {

constexpr uint32_t kProgressSteps = 100;
constexpr size_t kMaxReservedRecords = size_t{1} << 20;

// A numeric key's value order packed into two integers, so the sort compares integers.
struct NumericItem {
  uint64_t high;
  uint64_t low;
  // recno breaks ties between equal keys; slot indexes the key and recno arrays and is what goes
  // into order.
  uint32_t recno;
  uint32_t slot;
};

void SortNumeric(const MdxTagDef& tag, SortedKeys& sorted) {
  size_t count = sorted.recnos.size();
  std::vector<NumericItem> items(count);
  for (size_t i = 0; i < count; ++i) {
    uint8_t form[kNumericSortKeyLength];
    NumericSortKey(sorted.KeyAt(static_cast<uint32_t>(i)), form);
    // The sort form splits into its first 8 bytes and the rest, both read big-endian, so comparing
    // high then low follows the byte order of the form.
    uint64_t high = GetBigEndian(form, 8);
    uint64_t low = GetBigEndian(form + 8, kNumericSortKeyLength - 8);
    if (tag.descending) {  // reverse the keys, keep equal keys in record order
      // Complementing both halves inverts their comparison, while the recno tie-break in less
      // still runs ascending.
      high = ~high;
      low = ~low;
    }
    items[i] = {high, low, sorted.recnos[i], static_cast<uint32_t>(i)};
  }
  auto less = [](const NumericItem& a, const NumericItem& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return a.recno < b.recno;
  };
  // Tables are usually appended in key order; skip the sort then.
  if (!std::is_sorted(items.begin(), items.end(), less))
    std::sort(items.begin(), items.end(), less);
  sorted.order.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    // Equal keys are adjacent after the sort, so the one kept has the lowest record number.
    if (tag.unique && i > 0 && items[i].high == items[i - 1].high &&
        items[i].low == items[i - 1].low)
      continue;
    sorted.order.push_back(items[i].slot);
  }
}

void SortCharacter(const MdxTagDef& tag, SortedKeys& sorted) {
  size_t count = sorted.recnos.size();
  std::vector<uint32_t> slots(count);
  for (size_t i = 0; i < count; ++i) slots[i] = static_cast<uint32_t>(i);
  const size_t length = sorted.key_length;
  const bool descending = tag.descending;
  // Descending flips only the memcmp result; equal keys still go by ascending record number.
  auto less = [&](uint32_t a, uint32_t b) {
    int c = std::memcmp(sorted.KeyAt(a), sorted.KeyAt(b), length);
    if (c != 0) return descending ? c > 0 : c < 0;
    return sorted.recnos[a] < sorted.recnos[b];
  };
  if (!std::is_sorted(slots.begin(), slots.end(), less))
    std::sort(slots.begin(), slots.end(), less);
  sorted.order.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (tag.unique && i > 0 &&
        std::memcmp(sorted.KeyAt(slots[i]), sorted.KeyAt(slots[i - 1]), length) == 0)
      continue;
    sorted.order.push_back(slots[i]);
  }
}

}  // namespace

// out needs room for KeyLength() bytes: numeric fields are encoded from the field's characters,
// other keys are copied raw from field_offset.
void KeyOfRecordTo(const MdxTagDef& tag, const uint8_t* record, uint8_t* out) {
  const uint8_t* field = record + tag.field_offset;
  if (tag.key_type == MdxKeyType::kNumeric) {
    EncodeNumericKeyTo(std::string_view(reinterpret_cast<const char*>(field),
                                        static_cast<size_t>(tag.field_length)),
                       out);
  } else {
    std::memcpy(out, field, static_cast<size_t>(tag.KeyLength()));
  }
}

std::vector<SortedKeys> CollectSortedKeys(const std::vector<MdxTagDef>& tags, uint32_t record_count,
                                          const MdxRecordScan& scan,
                                          const std::function<void()>& step) {
  std::vector<SortedKeys> sorted(tags.size());
  // The count comes from a table header, which may be damaged (a scan past the records ends
  // in a fatal error): room is made ahead for at most a million records, more grow it.
  const size_t reserved = std::min<size_t>(record_count, kMaxReservedRecords);
  for (size_t t = 0; t < tags.size(); ++t) {
    sorted[t].key_length = static_cast<uint32_t>(tags[t].KeyLength());
    sorted[t].keys.reserve(reserved * sorted[t].key_length);
    sorted[t].recnos.reserve(reserved);
  }
  // For 250 records interval is (250 + 99) / 100 = 3, so step runs after every third record; zero
  // records still give an interval of 1.
  const uint32_t interval =
      std::max<uint32_t>(1, (record_count + kProgressSteps - 1) / kProgressSteps);
  uint32_t until_step = interval;
  scan([&](uint32_t recno, const uint8_t* record) {
    for (size_t t = 0; t < tags.size(); ++t) {
      SortedKeys& s = sorted[t];
      size_t at = s.keys.size();
      // Keys sit back to back, key_length bytes apart, in scan order, parallel to recnos.
      s.keys.resize(at + s.key_length);
      KeyOfRecordTo(tags[t], record, s.keys.data() + at);
      s.recnos.push_back(recno);
    }
    if (--until_step == 0) {
      until_step = interval;
      if (step) step();
    }
  });
  for (size_t t = 0; t < tags.size(); ++t) {
    if (tags[t].key_type == MdxKeyType::kNumeric)
      SortNumeric(tags[t], sorted[t]);
    else
      SortCharacter(tags[t], sorted[t]);
  }
  return sorted;
}

}  // namespace melodrift::mdx
