// The spectrum of a WAV file measured while its bytes arrive, in order, without the file: the
// same blocks in the same order as MeasureWavBytes over all the bytes, so the values are
// equal to the bit. Holds only the bytes of blocks not yet measured.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/wav_spectrum.h"

namespace melodrift {

class WavStreamSpectrum {
 public:
  // The next bytes of the file (the header first).
  void Add(const void* data, size_t n);
  // Every block BlockIsMeasured admits in a file of the bytes added, and their seconds.
  WavMeasurement Finish() const;

 private:
  WavSpectrum spectrum_;
  std::vector<uint8_t> pending_;  // the file's bytes from offset base_ on
  int64_t base_ = 0;
  int64_t total_ = 0;  // bytes added
  int64_t next_block_ = kFirstBlockOffset;
};

}  // namespace melodrift
