// Four-minute MP3 files made at bench time, and libmad alone decoding one: the baseline of
// the import benchmarks.
#pragma once

#include <mad.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "codec/sample_conversion.h"

namespace melodrift::bench {

constexpr int kTrackSeconds = 240;

// Makes a four-minute stereo 44.1 kHz 128 kbit/s MP3 file with sox and lame: pink noise
// under two tones, `low_hz` and 1.5 times it.
inline void MakeFourMinuteMp3(const std::string& mp3, int low_hz = 220) {
  const std::string wav = mp3 + ".wav";
  const std::string synth = "sox -R -n -r 44100 -c 2 -b 16 '" + wav + "' synth " +
                            std::to_string(kTrackSeconds) + " pinknoise sine " +
                            std::to_string(low_hz) + " sine " + std::to_string(low_hz * 3 / 2) +
                            " remix 1v0.3,2v0.2 1v0.2,3v0.2 2>/dev/null";
  const std::string encode = "lame --quiet -b 128 '" + wav + "' '" + mp3 + "'";
  Require(std::system(synth.c_str()) == 0, "sox made the WAV file");
  Require(std::system(encode.c_str()) == 0, "lame made the MP3 file");
  std::filesystem::remove(wav);
}

// The MP3 file, made once per run.
class FourMinuteTrack {
 public:
  static const FourMinuteTrack& Get() {
    static const FourMinuteTrack track;
    return track;
  }
  const std::string& mp3() const { return mp3_; }

 private:
  FourMinuteTrack() : mp3_(folder_.File("track.mp3")) { MakeFourMinuteMp3(mp3_); }

  BenchFolder folder_;
  std::string mp3_;
};

// libmad alone: what any import must at least do.
class BareDecoder {
 public:
  // The number of 16-bit samples decoded.
  size_t Decode(const std::string& mp3) {
    std::ifstream in(mp3, std::ios::binary);
    input_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    samples_.clear();
    samples_.reserve(size_t{kTrackSeconds + 2} * 44100 * 2);
    input_given_ = false;
    mad_decoder decoder;
    mad_decoder_init(
        &decoder, this,
        [](void* data, mad_stream* stream) {
          auto* self = static_cast<BareDecoder*>(data);
          if (self->input_given_) return MAD_FLOW_STOP;
          mad_stream_buffer(stream, self->input_.data(), self->input_.size());
          self->input_given_ = true;
          return MAD_FLOW_CONTINUE;
        },
        nullptr, nullptr,
        [](void* data, const mad_header*, mad_pcm* pcm) {
          auto* self = static_cast<BareDecoder*>(data);
          const size_t at = self->samples_.size();
          self->samples_.resize(at + size_t{pcm->length} * pcm->channels);
          int16_t* out = self->samples_.data() + at;
          for (unsigned i = 0; i < pcm->length; ++i) {
            for (unsigned c = 0; c < pcm->channels; ++c)
              *out++ = MadSampleToInt16(pcm->samples[c][i]);
          }
          return MAD_FLOW_CONTINUE;
        },
        [](void*, mad_stream*, mad_frame*) { return MAD_FLOW_CONTINUE; }, nullptr);
    mad_decoder_run(&decoder, MAD_DECODER_MODE_SYNC);
    mad_decoder_finish(&decoder);
    return samples_.size();
  }

 private:
  std::vector<unsigned char> input_;
  std::vector<int16_t> samples_;
  bool input_given_ = false;
};

}  // namespace melodrift::bench
