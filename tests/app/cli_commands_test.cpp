// melodrift-cli's commands, run in-process on a library in a temporary folder.
#include "app/cli_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "app/cli_parser.h"
#include "library/error_log.h"
#include "tests/app/cli_fixture.h"
#include "tests/support/library_fixture.h"
#include "tests/support/validators.h"

namespace melodrift {
namespace {

using testing::LibraryFolder;
using testing::MakeTrack;

using CliTest = testing::CliFixture;

TEST_F(CliTest, HelpAndVersionGoToStandardOutputAndExitWith0) {
  // Each case pairs a command line with fragments that must each appear somewhere in standard
  // output. The test looks them up with find(), so the help text around them can change without
  // breaking it.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> shown;
  };
  for (const Case& c : std::vector<Case>{
           {{"--help"},
            {"Usage: melodrift-cli [OPTIONS] COMMAND\n", "\n  import ", "\n  tracks ",
             "\n  features ", "\n  average ", "\n  check ", "\n  dump ", "\n  rank ",
             "\n  playlist ", "\n  mix ", "\n  graph ", "Exit status",
             "1103 exits as 79; the message names the full code"}},
           {{"features", "--help"}, {"Usage: melodrift-cli features", "ID"}},
           {{"playlist", "-h"},
            {"Usage: melodrift-cli playlist", "--seed ID", "--average", "--seconds-filter MIN MAX",
             "--artist off|same|different", "--boost off|low|high|auto", "--boost-weight 1-5",
             "--random 1-5", "--opposite", "--count N", "--minutes N", "--megabytes N",
             "--output FILE.m3u"}},
           {{"tracks", "--help"}, {"Usage: melodrift-cli tracks"}}}) {
    // Every help request must exit with 0 and write nothing to standard error, whether it is asked
    // for with --help or -h, and whether it comes before a command or after one.
    EXPECT_EQ(Run(c.args), 0) << ::testing::PrintToString(c.args);
    EXPECT_EQ(err_.str(), "");
    for (const std::string& text : c.shown)
      EXPECT_NE(out_.str().find(text), std::string::npos) << text << " in\n" << out_.str();
  }
  ASSERT_EQ(Run({"--version"}), 0);
  // The version line is compared whole: the program name, then MELODRIFT_VERSION spliced in by
  // string-literal concatenation, then exactly one newline.
  EXPECT_EQ(out_.str(), "melodrift-cli " MELODRIFT_VERSION "\n");
  EXPECT_EQ(err_.str(), "");

  // Without arguments: the general help, as a bad command line.
  EXPECT_EQ(Run({}), 2);
  // Unlike --help, an empty command line counts as a usage error. The same general usage text from
  // CliUsage goes to standard error, and the status is 2.
  EXPECT_EQ(err_.str(), CliUsage());
  EXPECT_EQ(out_.str(), "");
}

// Each bad command line exits with 2 before the library is opened, and names its problem.
TEST_F(CliTest, BadArgumentsNameTheProblemAndExitWith2) {
  // Each case holds an argument list and a fragment of the message that must appear in standard
  // error.
  struct Case {
    std::vector<std::string> args;
    std::string problem;
  };
  // The ID cases show how numbers are read: decimal digits only, with no sign, hex prefix or
  // trailing text. The largest accepted value is 2147483647, so 2147483648 is out of range. The
  // choice lists are case-sensitive, since "Same" is refused. rank takes no length limit such as
  // --count. The --seconds-filter bounds differ: 0 to 900 for the minimum and 1 to 9000 for the
  // maximum.
  for (const Case& c : std::vector<Case>{
           {{"frobnicate"}, "unknown command: frobnicate"},
           {{"--frobnicate"}, "--frobnicate"},
           {{"import"}, "DIR is required"},
           {{"import", "-d"}, "not expected: -d"},
           {{"tracks", "extra"}, "not expected: extra"},
           {{"features"}, "ID is required"},
           {{"features", "abc"}, "ID: 'abc' is not a whole number"},
           {{"features", "-1"}, "ID: -1 is not in the range 0 to 2147483647"},
           {{"features", "12abc"}, "'12abc' is not a whole number"},
           {{"features", "0x1"}, "'0x1' is not a whole number"},
           {{"features", "+1"}, "'+1' is not a whole number"},
           {{"features", "2147483648"}, "2147483648 is not in the range"},
           {{"dump"}, "FILE.dbf is required"},
           {{"rank"}, "[--seed,--average]"},
           {{"rank", "--seed"}, "--seed"},
           {{"rank", "--seed", "x"}, "--seed: 'x' is not a whole number"},
           {{"rank", "--seed", "1", "--average"},
            "[--seed,--average] is required and 2 were given"},
           {{"rank", "--average", "--random", "9"}, "--random: 9 is not in the range 1 to 5"},
           {{"rank", "--average", "--boost-weight", "0"}, "--boost-weight: 0 is not in the range"},
           {{"rank", "--average", "--boost", "max"}, "--boost: 'max' is not one of off, low"},
           {{"rank", "--average", "--artist", "sometimes"},
            "--artist: 'sometimes' is not one of off, same, different"},
           {{"rank", "--average", "--artist", "Same"}, "'Same' is not one of"},
           {{"rank", "--average", "--seconds-filter", "5"}, "--seconds-filter"},
           {{"rank", "--average", "--seconds-filter", "901", "1000"},
            "--seconds-filter: 901 is not in the range 0 to 900"},
           {{"rank", "--average", "--seconds-filter", "10", "9001"},
            "--seconds-filter: 9001 is not in the range 1 to 9000"},
           {{"rank", "--average", "--seconds-filter", "1", "2", "3"}, "not expected: 3"},
           {{"rank", "--average", "--count", "3"}, "not expected: --count 3"},
           {{"playlist", "--average", "--count", "3"}, "--output is required"},
           {{"playlist", "--average", "--count", "3", "--output", ""},
            "--output: must not be empty"},
           {{"playlist", "--average", "--output", "x.m3u"}, "[--count,--minutes,--megabytes]"},
           {{"playlist", "--average", "--count", "3", "--minutes", "4", "--output", "x.m3u"},
            "[--count,--minutes,--megabytes] is required and 2 were given"},
           {{"playlist", "--average", "--count", "x", "--output", "x.m3u"},
            "--count: 'x' is not a valid integer value"}}) {
    // Every bad line must exit with 2, name its problem, point to --help, and print nothing on
    // standard output, so nothing is half-done before the refusal.
    EXPECT_EQ(Run(c.args), 2) << ::testing::PrintToString(c.args);
    EXPECT_NE(err_.str().find(c.problem), std::string::npos) << c.problem << " in\n" << err_.str();
    EXPECT_NE(err_.str().find("--help' for"), std::string::npos) << err_.str();
    EXPECT_EQ(out_.str(), "");
  }
  // Parsing fails before the library is opened, so no case may create a single file in the
  // library's folder.
  EXPECT_TRUE(std::filesystem::is_empty(folder_.Table("")));
}

// The options reach the ranking's settings; a repeated option counts with its last value.
TEST_F(CliTest, RankAndPlaylistOptionsFillTheirSettings) {
  // The parser is called directly, without running the command, so the request it builds can be
  // inspected. A bare --seed 7 must leave every ranking setting at its default.
  const CliParse bare = ParseCliArguments({"rank", "--seed", "7"}, out_, err_);
  ASSERT_TRUE(bare.request) << err_.str();
  EXPECT_EQ(bare.request->command, CliCommand::kRank);
  EXPECT_FALSE(bare.request->rank.average_seed);
  EXPECT_EQ(bare.request->rank.seed_id, 7);
  // The test compares against a default-constructed FixedPlaylistSettings rather than literal
  // values, so it stays right if those defaults change.
  const FixedPlaylistSettings window_defaults;
  const FixedPlaylistSettings& bare_settings = bare.request->rank.settings;
  EXPECT_FALSE(bare_settings.filter_on);
  EXPECT_EQ(bare_settings.artist_filter, window_defaults.artist_filter);
  EXPECT_EQ(bare_settings.boost_type, window_defaults.boost_type);
  EXPECT_EQ(bare_settings.boost_weight, window_defaults.boost_weight);
  EXPECT_EQ(bare_settings.random_level, window_defaults.random_level);
  EXPECT_FALSE(bare.request->rank.opposite);

  // clang-format off
  const std::vector<std::string> args{
      "playlist", "--average",
      "--seconds-filter", "1", "2", "--seconds-filter", "011", "14",
      "--artist", "same", "--artist", "different",
      "--boost", "low", "--boost-weight", "5",
      "--random", "4", "--random", "02",
      "--opposite", "--minutes", " -08", "--output", "-x"};
  // clang-format on
  const CliParse full = ParseCliArguments(args, out_, err_);
  // The argument list repeats --seconds-filter, --artist and --random, and the last value of each
  // must win: 11 to 14, different, and 2. Values that look odd, such as " -08" and "-x", are still
  // taken as the values of the options before them.
  ASSERT_TRUE(full.request) << err_.str();
  EXPECT_EQ(full.request->command, CliCommand::kPlaylist);
  const RankCommand& rank = full.request->rank;
  EXPECT_TRUE(rank.average_seed);
  EXPECT_TRUE(rank.settings.filter_on);
  EXPECT_EQ(rank.settings.spin_min, 11);  // decimal, not octal
  EXPECT_EQ(rank.settings.spin_max, 14);
  EXPECT_EQ(rank.settings.artist_filter, ArtistFilter::kDifferent);
  EXPECT_EQ(rank.settings.boost_type, BoostType::kLow);
  EXPECT_EQ(rank.settings.boost_weight, 5);
  // "02" parses as decimal 2 and replaces the earlier --random 4.
  EXPECT_EQ(rank.settings.random_level, 2);
  EXPECT_TRUE(rank.opposite);
  // --minutes selects the time limit, so the song count keeps its default.
  EXPECT_EQ(rank.settings.limit, LimitKind::kTime);
  EXPECT_EQ(rank.settings.minutes, " -08");  // kept as text, as the window's field
  EXPECT_EQ(rank.settings.songs, window_defaults.songs);
  // The output name starts with a dash but is taken as --output's value, not as an option.
  EXPECT_EQ(rank.output, "-x");
}

// Going by the average asserted below, the two stored tracks have every feature at 7 and at 8.
// Track 1 shows 8 below.
TEST_F(CliTest, TracksFeaturesAndAverageOfAStoredLibrary) {
  StoreTwoTracks();
  // The first opening builds the average (7 + 8) / 2 from the features and stores it; later
  // ones read it back, rounded half to even.
  ASSERT_EQ(Run({"average"}), 0) << err_.str();
  EXPECT_EQ(Lines(), std::vector<std::string>(256, "7.5"));
  ASSERT_EQ(Run({"average"}), 0);
  // The stored 7.5 lies exactly halfway between 7 and 8, and rounding half to even gives 8.
  EXPECT_EQ(Lines(), std::vector<std::string>(256, "8"));

  ASSERT_EQ(Run({"tracks"}), 0) << err_.str();
  // There is one tab-separated row per track, in unique_id order. The tab inside track 1's path is
  // printed as a backslash and t, which keeps the row at seven columns. The é is printed as the
  // UTF-8 bytes C3 A9.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "unique_id\tseconds\tartist\talbum\tsong\tinclude\tfilepath",
                         "0\t200\tZappa\tAlbum of Zappa\tPeaches\tT\t/music/Zappa/Peaches.mp3",
                         "1\t200\tabba\xC3\xA9\tAlbum of abba\xC3\xA9\tWaterloo\tT\t"
                         "/music/with\\ttab.mp3"}));

  ASSERT_EQ(Run({"features", "1"}), 0) << err_.str();
  EXPECT_EQ(Lines(), std::vector<std::string>(256, "8"));
  // A leading zero is accepted and read as decimal, so "01" finds track 1.
  ASSERT_EQ(Run({"features", "01"}), 0) << err_.str();
  EXPECT_EQ(Lines(), std::vector<std::string>(256, "8"));
  // A missing track is a runtime failure with exit 1, distinct from the 2 given for a malformed
  // command line.
  EXPECT_EQ(Run({"features", "5"}), 1);
  EXPECT_NE(err_.str().find("no track has unique_id 5"), std::string::npos);
  EXPECT_EQ(Run({"features", "010"}), 1);  // decimal ten, not octal eight
  EXPECT_NE(err_.str().find("no track has unique_id 10\n"), std::string::npos) << err_.str();
}

TEST_F(CliTest, CheckPassesOnAGoodLibraryAndNamesWhatIsBroken) {
  StoreTwoTracks();
  ASSERT_EQ(Run({"tracks"}), 0);  // opens and closes: indexes flushed, average stored
  // The index bytes are taken before check runs, so comparing them afterwards proves that check
  // wrote nothing.
  const std::string before = testing::ReadFileBytes(folder_.Table("feature_values.mdx"));
  EXPECT_EQ(Run({"check"}), 0) << out_.str();
  EXPECT_NE(out_.str().find("check: OK"), std::string::npos);
  EXPECT_EQ(testing::ReadFileBytes(folder_.Table("feature_values.mdx")), before);  // read only

  // Feature rows whose track is missing, between two tracks (the opening leaves them), and an
  // average table that lost a row (the opening builds it again).
  {
    LibraryTables tables;
    tables.SetFileNames(folder_.program_folder());
    // ScopedThrowingTableErrors makes table errors throw, so a failed setup step fails the test
    // instead of going on quietly.
    ScopedThrowingTableErrors throwing;
    LibraryFolder::OpenTables(tables);
    // This appends a feature row for unique_id 9, which no track has.
    tables.FeatureDBF.ClearRecord();
    tables.FeatureDBF.SetFieldInt("unique_id", 9);
    tables.FeatureDBF.AppendRec();
    // With the next ID set to 2, Cher's rows are stored after the orphaned row, so that row sits
    // between two tracks' rows.
    tables.NextUniqueID = 2;
    tables.StoreTrack(MakeTrack("Cher", "Believe"));
    // Record numbers start at 1, so record 256 is the last average row. Deleting it and then
    // packing removes it from the file, which leaves column 255 without a row.
    tables.AvgDBF.Go(256);
    tables.AvgDBF.DeleteRec();
    tables.AvgDBF.Pack();
    tables.CloseAll();
  }
  // Check exits with 1 because the orphaned rows are a failure. The missing average row is only a
  // note, since the opening rebuilds it.
  EXPECT_EQ(Run({"check"}), 1);
  EXPECT_NE(out_.str().find("feature rows of unique_id 9 belong to no track"), std::string::npos)
      << out_.str();
  EXPECT_NE(out_.str().find("note: avg_array.dbf has no row for column 255 (rebuilt"),
            std::string::npos)
      << out_.str();
}

TEST_F(CliTest, CheckFindsAnIndexThatDoesNotMatchItsTable) {
  StoreTwoTracks();
  ASSERT_EQ(Run({"tracks"}), 0);
  // One more track row appended behind the index's back.
  const std::string path = folder_.Table("track_id.dbf");
  std::string bytes = testing::ReadFileBytes(path);
  const std::string record = bytes.substr(321, 1392);
  // A copy of an existing record is inserted just before the file's final byte. The table then
  // holds one more record while its index is left as it was.
  bytes.insert(bytes.size() - 1, record);
  testing::WriteFileBytes(path, bytes);
  EXPECT_EQ(Run({"check"}), 1);
  EXPECT_NE(out_.str().find("track_id.mdx"), std::string::npos) << out_.str();
}

// The temporary WAV file of an import that was killed goes at the next start, and only then:
// a start refused because the library is in use leaves it to the program that uses it.
TEST_F(CliTest, ATemporaryWavFileLeftByAKillGoesAtTheNextStart) {
  // A stray WAV file in the program folder takes the place of the temporary file of an import that
  // was killed.
  const std::string wav = folder_.program_folder() + "xxxyyzzz.wav";
  testing::WriteFileBytes(wav, std::string(5000, 'w'));
  {
    LibraryTables tables;
    tables.SetFileNames(folder_.program_folder());
    ScopedThrowingTableErrors throwing;
    LibraryFolder::OpenTables(tables);
    // While this block holds the library open, a start is refused with 32, and the WAV file must
    // survive the refusal.
    EXPECT_EQ(Run({"tracks"}), 32);
    EXPECT_TRUE(std::filesystem::exists(wav));
  }
  // Once the block has ended and its tables are gone, a start succeeds and deletes the leftover
  // WAV file.
  EXPECT_EQ(Run({"tracks"}), 0);
  EXPECT_FALSE(std::filesystem::exists(wav));
}

TEST_F(CliTest, LibraryInUseIsRefusedWithTheSharingViolation) {
  // The tables stay open for the whole test, so every command below meets a library already in
  // use.
  LibraryTables tables;
  tables.SetFileNames(folder_.program_folder());
  ScopedThrowingTableErrors throwing;
  LibraryFolder::OpenTables(tables);
  const std::string before = testing::ReadFileBytes(folder_.Table("track_id.dbf"));
  for (const char* command : {"tracks", "average", "check"}) {
    EXPECT_EQ(Run({command}), 32) << command;
    EXPECT_NE(err_.str().find("File sharing violation"), std::string::npos) << err_.str();
  }
  // The byte comparison shows that none of the refused commands wrote to the track table.
  EXPECT_EQ(testing::ReadFileBytes(folder_.Table("track_id.dbf")), before);
}

TEST_F(CliTest, ImportAddsAFolderAndReportsWhatItDid) {
  testing::TempDir music;
  std::filesystem::copy_file(std::string(MELODRIFT_TEST_MP3_DIR) + "/sine-stereo-44k.mp3",
                             music.File("a.mp3"));
  // The second file is named empty.mp3. Its import is reported on standard error, yet it still
  // counts among the added tracks.
  std::filesystem::copy_file(std::string(MELODRIFT_TEST_MP3_DIR) + "/empty.mp3",
                             music.File("b.mp3"));
  ASSERT_EQ(Run({"import", music.path()}), 0) << err_.str();
  EXPECT_NE(err_.str().find("Invalid MP3 Tag - " + music.File("b.mp3")), std::string::npos)
      << err_.str();
  EXPECT_NE(err_.str().find("Added 2 tracks"), std::string::npos) << err_.str();
  EXPECT_EQ(out_.str(), "");

  ASSERT_EQ(Run({"tracks"}), 0);
  ASSERT_EQ(Lines().size(), 3u);
  // The expected row contains literal tab characters between its columns: unique_id 0, 1 second,
  // the tags, "T", and the absolute path.
  EXPECT_EQ(Lines()[1],
            "0	1	Test Signals	Sines	Two Tones	T	" + music.File("a.mp3"));
  EXPECT_EQ(Run({"check"}), 0) << out_.str();

  // The failure went to the error log as well.
  LibraryTables tables;
  tables.SetFileNames(folder_.program_folder());
  ScopedThrowingTableErrors throwing;
  // Only the error table is opened here. It must hold exactly one entry, at record 1, and its text
  // is trimmed because the stored field carries trailing padding.
  tables.ErrorDBF.Open();
  ASSERT_EQ(tables.ErrorDBF.RecCount(), 1);
  EXPECT_EQ(TrimTrailing(tables.ErrorDBF.FieldTextAt(1, "errmsg")),
            "Invalid MP3 Tag - " + music.File("b.mp3"));
  tables.CloseAll();

  // A folder that does not exist makes the import fail with 1.
  EXPECT_EQ(Run({"import", music.File("missing")}), 1);
  EXPECT_NE(err_.str().find("Folder not found"), std::string::npos) << err_.str();
}

// A folder given relative to the working folder stores absolute paths: the library does not
// depend on where the command ran, and the same folder given absolute adds nothing again.
TEST_F(CliTest, ARelativeFolderStoresAbsolutePaths) {
  testing::TempDir music;
  std::filesystem::create_directory(music.File("demo"));
  std::filesystem::copy_file(std::string(MELODRIFT_TEST_MP3_DIR) + "/sine-stereo-44k.mp3",
                             music.File("demo/a.mp3"));
  const std::filesystem::path was = std::filesystem::current_path();
  // The working folder is changed so that "./demo/../demo/" is relative to the music folder. It is
  // restored before any ASSERT, because a failing ASSERT returns early and would otherwise leave
  // the process in the temporary folder.
  std::filesystem::current_path(music.path());
  const int status = Run({"import", "./demo/../demo/"});
  std::filesystem::current_path(was);
  ASSERT_EQ(status, 0) << err_.str();
  ASSERT_EQ(Run({"tracks"}), 0);
  ASSERT_EQ(Lines().size(), 2u);
  // The path is the last tab-separated column. It must be absolute and free of "." and ".." parts.
  EXPECT_EQ(Lines()[1].substr(Lines()[1].rfind('\t') + 1), music.File("demo/a.mp3"));

  // The same folder, given by its absolute path, matches the stored paths, so nothing is added
  // twice.
  ASSERT_EQ(Run({"import", music.File("demo")}), 0) << err_.str();
  EXPECT_NE(err_.str().find("Added 0 tracks"), std::string::npos) << err_.str();

  // A library that an older import filled with a relative path: check names it in a note.
  {
    LibraryTables tables;
    tables.SetFileNames(folder_.program_folder());
    ScopedThrowingTableErrors throwing;
    LibraryFolder::OpenTables(tables);
    NewTrack old = MakeTrack("Old", "Relative");
    old.filepath = "music/old.mp3";
    // Setting the next ID to 1 gives the hand-made track the ID after the imported track's 0.
    tables.NextUniqueID = 1;  // after the track imported above
    tables.StoreTrack(old);
    tables.CloseAll();
  }
  // A relative path is only a note, so check still exits with 0.
  EXPECT_EQ(Run({"check"}), 0) << out_.str();
  EXPECT_NE(out_.str().find("note: 1 track is stored with a path relative to the folder its "
                            "import ran in (such as \"music/old.mp3\")"),
            std::string::npos)
      << out_.str();
}

// 300 MP3 files from other projects' test suites (every ID3v2 version and encoding, broken
// frame lists, MPEG-2 and 2.5, free format, truncated streams): every one is stored, the
// library checks, and nothing hangs.
// The demo files come in three groups of similar sound; each group's members rank nearest to
// one another.
TEST_F(CliTest, NearestNeighboursOfADemoTrackAreItsOwnGroup) {
  ASSERT_EQ(Run({"import", MELODRIFT_DEMO_DIR}), 0) << err_.str();
  ASSERT_EQ(Run({"tracks"}), 0);
  std::map<std::string, std::string> artist_of;  // unique_id -> artist
  std::map<std::string, std::vector<std::string>> ids_of;
  // Each tracks row is split on tabs into unique_id, seconds and artist, and the artist names the
  // group the track belongs to.
  for (size_t i = 1; i < Lines().size(); ++i) {
    std::istringstream row(Lines()[i]);
    std::string id, seconds, artist;
    std::getline(row, id, '\t');
    std::getline(row, seconds, '\t');
    std::getline(row, artist, '\t');
    artist_of[id] = artist;
    ids_of[artist].push_back(id);
  }
  ASSERT_EQ(ids_of.size(), 3u);
  for (const auto& [artist, ids] : ids_of) {
    for (const std::string& seed : ids) {
      // --random 1 is the lowest level the parser accepts, which is 1 in its range of 1 to 5.
      ASSERT_EQ(Run({"rank", "--seed", seed, "--random", "1"}), 0) << err_.str();
      const std::vector<std::string> lines = Lines();
      // The ranking's output is one header line and eight ranked rows.
      ASSERT_EQ(lines.size(), 9u);
      EXPECT_EQ(lines[0], "unique_id\tidist\tseconds\tartist\tsong\tpath");
      // The top places, as many as the seed's group has members, must all belong to the seed's
      // artist.
      for (size_t rank = 1; rank <= ids.size(); ++rank) {
        const std::string id = lines[rank].substr(0, lines[rank].find('\t'));
        EXPECT_EQ(artist_of[id], artist) << "seed " << seed << ", place " << rank;
      }
    }
  }
}

TEST_F(CliTest, PlaylistWritesTheTopOfTheRankingAsExtendedM3u) {
  ASSERT_EQ(Run({"import", MELODRIFT_DEMO_DIR}), 0) << err_.str();
  testing::TempDir out;
  ASSERT_EQ(
      Run({"playlist", "--average", "--random", "1", "--count", "3", "--output", out.File("mix")}),
      0)
      << err_.str();
  // The output was named "mix", and the file is read back as mix.m3u, so the extension is added to
  // the name.
  const std::string m3u = testing::ReadFileBytes(out.File("mix.m3u"));
  // Calling rfind at position 0 tests for a prefix: the file must begin with the header and then
  // the first entry.
  EXPECT_EQ(m3u.rfind("#EXTM3U\r\n#EXTINF:", 0), 0u) << m3u;
  // One header line plus an #EXTINF line and a path line for each of the 3 entries makes 1 + 3 × 2
  // = 7 lines. Each ends in CR LF, so each count is 7.
  EXPECT_EQ(std::count(m3u.begin(), m3u.end(), '\n'), 7);
  EXPECT_EQ(std::count(m3u.begin(), m3u.end(), '\r'), 7);
  EXPECT_NE(err_.str().find("Wrote 3 entries"), std::string::npos) << err_.str();

  // A seed that does not exist fails with 1 before any file is written.
  EXPECT_EQ(Run({"playlist", "--seed", "99", "--count", "3", "--output", out.File("x")}), 1);
  EXPECT_NE(err_.str().find("no track has unique_id 99"), std::string::npos);
}

TEST_F(CliTest, DumpShowsFieldsAndRecordsOfAnyTable) {
  StoreTwoTracks();
  ASSERT_EQ(Run({"dump", folder_.Table("track_id.dbf")}), 0) << err_.str();
  std::vector<std::string> lines = Lines();
  ASSERT_GE(lines.size(), 12u);
  // The first lines describe the fields, one per line: name, type, length, decimals.
  EXPECT_EQ(lines[0], "# UNIQUE_ID N 10 0");
  EXPECT_EQ(lines[9].substr(0, 17), "deleted\tUNIQUE_ID");
  EXPECT_NE(lines[11].find("abba\xC3\xA9"), std::string::npos);  // stored in CP850, shown as UTF-8

  // A missing file fails with 1. A file that is not a table is refused with 210 and the table
  // layer's message.
  EXPECT_EQ(Run({"dump", folder_.Table("nothing.dbf")}), 1);
  EXPECT_NE(err_.str().find("no such file"), std::string::npos);
  testing::WriteFileBytes(folder_.Table("junk.dbf"), "not a table at all, just some text");
  EXPECT_EQ(Run({"dump", folder_.Table("junk.dbf")}), 210);
  EXPECT_NE(err_.str().find("Not a dBASE data file"), std::string::npos) << err_.str();
}

}  // namespace
}  // namespace melodrift
