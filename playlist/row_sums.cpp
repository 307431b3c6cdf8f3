/*
 * Caches each row's weighted sum by block of kBlock rows. SumAt fills a block on its first use and
 * drops every block when the boost changes. FillBlock sends the column-order tracks of a block
 * through WeightedSums side by side and sums any other track alone.
 */
#include "playlist/row_sums.h"

#include <algorithm>

namespace melodrift {

RowSums::RowSums(TTzVFile& copy, SpectrumCache& spectra, const DistanceCalculator& distance,
                 int64_t rows)
    : copy_(copy),
      spectra_(spectra),
      distance_(distance),
      rows_(rows),
      unique_id_field_(copy.FieldNumber("unique_id", "RowSums")),
      sums_(static_cast<size_t>(std::max<int64_t>(rows, 0))),
      filled_(static_cast<size_t>((std::max<int64_t>(rows, 0) + kBlock - 1) / kBlock)) {}

double RowSums::SumAt(int64_t row, BoostType boost, int boost_weight) {
  if (boost != boost_ || boost_weight != boost_weight_) {
    boost_ = boost;
    boost_weight_ = boost_weight;
    // Only the flags are cleared; each block is refilled under the new boost when next reached.
    std::fill(filled_.begin(), filled_.end(), 0);
  }
  // Rows are 1-based: row kBlock is in block 0, row kBlock + 1 in block 1.
  const int64_t block = (row - 1) / kBlock;
  if (!filled_[static_cast<size_t>(block)]) FillBlock(block);
  return sums_[static_cast<size_t>(row - 1)];
}

void RowSums::FillBlock(int64_t block) {
  const int64_t first = block * kBlock + 1;
  // The last block stops at rows_.
  const int64_t last = std::min(first + kBlock - 1, rows_);
  const int32_t* batch[kBlock] = {};
  int64_t batch_rows[kBlock] = {};
  int count = 0;
  for (int64_t row = first; row <= last; ++row) {
    const int32_t unique_id = copy_.FieldIntIn(copy_.PeekRecord(row, "RowSums"), unique_id_field_);
    const int32_t* values = spectra_.ColumnValues(unique_id);
    if (values == nullptr) {
      // A track without the usual 256 rows in column order is summed row by row.
      sums_[static_cast<size_t>(row - 1)] =
          distance_.WeightedSum(spectra_.Rows(unique_id), boost_, boost_weight_);
      continue;
    }
    batch[count] = values;
    batch_rows[count] = row;
    ++count;
  }
  double sums[kBlock] = {};
  // A block with no column-order tracks gives count 0, and WeightedSums then returns at once.
  distance_.WeightedSums(batch, count, boost_, boost_weight_, sums);
  for (int i = 0; i < count; ++i) sums_[static_cast<size_t>(batch_rows[i] - 1)] = sums[i];
  filled_[static_cast<size_t>(block)] = 1;
}

}  // namespace melodrift
