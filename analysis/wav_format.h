// The 16-bit PCM WAV file the converter writes: the 44-byte header with its estimated data
// length.
//
//   0 "RIFF"  4 data+36  8 "WAVE"  12 "fmt "  16 16  20 1 (PCM)  22 channels  24 rate
//   28 rate*channels*2  32 channels*2  34 16 (bits)  36 "data"  40 data length
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "codec/sample_conversion.h"

namespace melodrift {

inline constexpr int kWavHeaderBytes = 44;

using WavHeader = std::array<uint8_t, kWavHeaderBytes>;

// Bytes of one MPEG frame: ceil(144 x bit rate / sample rate). Rates must be above 0.
double MpegFrameBytes(uint64_t bit_rate, uint32_t sample_rate);

// The data length announced in the header, from the MP3 file's size and its first frame:
// round(file bytes / frame bytes x 1152) x channels x 2, halves to even, then 32-bit
// arithmetic (which wraps for files of hundreds of megabytes; the field is only an estimate).
// Empty when the first frame has no bit rate (free format) or no sample rate.
std::optional<int32_t> EstimatedDataBytes(int64_t mp3_file_bytes, uint64_t bit_rate,
                                          uint32_t sample_rate, int channels);

// The header, written once at the first frame and never corrected.
WavHeader MakeWavHeader(int channels, uint32_t sample_rate, int32_t data_bytes);

}  // namespace melodrift
