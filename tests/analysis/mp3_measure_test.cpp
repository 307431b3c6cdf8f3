// The in-memory analysis of the command line's import: the streamed measurement against the
// one-pass measurement of the whole WAV bytes, the whole file against the window program's
// analyser with its temporary WAV file, and the worker threads' order.
#include "analysis/mp3_measure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <vector>

#include "analysis/import_workers.h"
#include "analysis/track_analyser.h"
#include "analysis/wav_spectrum.h"
#include "analysis/wav_stream_spectrum.h"
#include "base/event_pump.h"
#include "base/random_source.h"
#include "tests/analysis/decoding_fixtures.h"
#include "tests/support/temp_dir.h"

namespace melodrift {
namespace {

using testing::TestMp3;

const char* const kTestMp3s[] = {"sine-stereo-44k.mp3", "sine-mono-44k.mp3",
                                 "sine-stereo-22k.mp3", "pink-stereo-44k.mp3",
                                 "white-mono-22k.mp3",  "long-stereo-44k.mp3",
                                 "damaged.mp3",         "empty.mp3",
                                 "not-an-mp3.mp3"};

void ExpectSameMeasurement(const WavMeasurement& got, const WavMeasurement& want) {
  EXPECT_EQ(got.FrameCount, want.FrameCount);
  EXPECT_EQ(got.TrackSeconds, want.TrackSeconds);
  EXPECT_EQ(got.TrackSpectrum, want.TrackSpectrum);  // to the bit
}

// Bytes arriving in pieces of any size, across block boundaries and the header, give the
// sums of measuring all of them at once; sizes around the block limits included.
TEST(WavStreamSpectrumTest, PiecesOfAnySizeGiveTheOnePassSums) {
  std::mt19937 random(7);
  for (size_t size : {size_t{0}, size_t{43}, size_t{44}, size_t{44 + 4096}, size_t{44 + 4097},
                      size_t{44 + 4096 + 2048 + 1}, size_t{3'000'000}}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> wav(size);
    for (uint8_t& b : wav) b = static_cast<uint8_t>(random());
    const WavMeasurement whole = MeasureWavBytes(wav);
    for (size_t largest : {size_t{1}, size_t{4608}, size_t{70'000}}) {
      WavStreamSpectrum stream;
      for (size_t at = 0; at < size;) {
        const size_t n = std::min(size - at, 1 + random() % largest);
        stream.Add(wav.data() + at, n);
        at += n;
      }
      ExpectSameMeasurement(stream.Finish(), whole);
    }
  }
}

class NoEvents final : public EventPump {
 public:
  void ProcessEvents() override {}
};
class FirstDraw final : public RandomSource {
 public:
  int64_t Draw(int64_t) override { return 0; }
};
class NoView final : public AnalysisView {
 public:
  void SetLabel(int, const std::string&) override {}
  void SetProgress(int) override {}
  void Repaint() override {}
};

// Every kind of test file, good, damaged, empty and not an MP3 at all, gives the features and
// seconds of the window program's analysis through the temporary WAV file; a file that cannot
// be opened gives its errno, as the converter's error does.
TEST(Mp3MeasureTest, EachFileGivesTheAnalyserResultWithoutATemporaryFile) {
  testing::TempDir dir;
  TMP3ToWav converter;
  FirstDraw random;
  NoEvents pump;
  NoView view;
  TrackAnalyser analyser(converter, random, pump, view);
  const std::string wav = dir.File("xxxyyzzz.wav");
  for (const char* name : kTestMp3s) {
    SCOPED_TRACE(name);
    analyser.ReadMP3File(TestMp3(name), wav, "", "");
    ASSERT_TRUE(analyser.DoFFT(wav, true));
    const Mp3Measurement measured = MeasureMp3File(TestMp3(name), nullptr);
    EXPECT_EQ(measured.open_error, 0);
    EXPECT_EQ(measured.features, analyser.Finish());
    EXPECT_EQ(measured.seconds, analyser.TrackSeconds());
  }
  const std::string missing = dir.File("gone.mp3");
  const Mp3Measurement measured = MeasureMp3File(missing, nullptr);
  EXPECT_EQ(measured.open_error, ENOENT);
  try {
    analyser.ReadMP3File(missing, wav, "", "");
    ADD_FAILURE() << "the converter opened a missing file";
  } catch (const ConverterError& e) {
    EXPECT_EQ(e.what(), FileFailureText(measured.open_error, "Cannot open", missing));
  }
}

// Results come in the list's order whatever order the threads finish in; an empty path is
// skipped.
TEST(ImportWorkersTest, ResultsComeInTheListsOrder) {
  std::vector<std::string> paths;
  for (int round = 0; round < 3; ++round) {
    for (const char* name : kTestMp3s) paths.push_back(TestMp3(name));
    paths.push_back("");
  }
  ImportWorkers workers(paths, 3);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    std::optional<AnalysedFile> file;
    while (!(file = workers.TakeNext(std::chrono::milliseconds(50)))) {
    }
    EXPECT_TRUE(file->failure.empty());
    if (path.empty()) {
      EXPECT_EQ(file->measured.seconds, -1);
      continue;
    }
    const Mp3Measurement alone = MeasureMp3File(path, nullptr);
    EXPECT_EQ(file->measured.features, alone.features);
    EXPECT_EQ(file->measured.seconds, alone.seconds);
  }
  EXPECT_FALSE(workers.TakeNext(std::chrono::milliseconds(1))) << "nothing beyond the list";
}

}  // namespace
}  // namespace melodrift
