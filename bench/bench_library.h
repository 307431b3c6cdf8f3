// A program folder holding a whole library for the start-up benchmarks: 20,000 tracks, their
// 5,120,000 feature rows, valid indexes and a filled average table.
#pragma once

#include <filesystem>
#include <string>

#include "analysis/library_average.h"
#include "app/library_opening.h"
#include "bench/bench_support.h"
#include "bench/bench_tables.h"

namespace melodrift::bench {

inline constexpr int kLibraryTracks = 20000;

// A program folder whose tables/ holds a library of kLibraryTracks tracks with valid indexes and
// a filled average table.
// Its feature values lie below `feature_modulus`: the shared library's reach 1,000,000,000 (the
// widest numbers the tables hold); the spectrum library's stay below 30,000, as measured
// spectra do, so that its distances are those of real music.
struct LibraryFixture {
  explicit LibraryFixture(uint64_t feature_modulus = 1'000'000'000, int tracks = kLibraryTracks) {
    std::filesystem::create_directory(folder.File("tables"));
    WriteTrackTable(folder.File("tables/track_id.dbf"), tracks);
    WriteFeatureTable(folder.File("tables/feature_values.dbf"), tracks, feature_modulus);
    LibraryTables tables;
    tables.SetFileNames(program_folder);
    NoEventPump pump;
    RandomSource random;
    LibraryAverage average;
    SilentOpeningView view;
    OpenLibrary(tables, average, pump, random, view);  // builds indexes and the average
    tables.CloseAll();
  }

  BenchFolder folder;
  std::string program_folder = folder.path() + "/";
};

inline LibraryFixture& SharedLibrary() {
  static LibraryFixture fixture;
  return fixture;
}

inline LibraryFixture& SpectrumLibrary() {
  static LibraryFixture fixture(30'000);
  return fixture;
}

}  // namespace melodrift::bench
