// The table file layer: byte layout, field encodings, edit mode, whole-table operations.
#include "library/tz_dbf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <sstream>

#include "base/byte_order.h"
#include "library/table_dump.h"
#include "library/table_error.h"
#include "library/tz_vfile.h"
#include "tests/library/table_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/validators.h"

namespace melodrift {
namespace {

using testing::AppendTrack;
using testing::FileSize;
using testing::MakeTrackTable;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// Each test gets a fresh TempDir for its files, and while throwing_ is in scope the refusal tests
// below catch table errors as TableFatalError.
class DbfTest : public ::testing::Test {
 protected:
  // A small table with one field of each kind.
  std::unique_ptr<TTzDbf> MakeSmall(const std::string& name = "small.dbf") {
    // Builds the table without opening it. A record is 15 bytes: deletion flag 1, name 8, num 5
    // and flag 1. So name starts at record offset 1, num at 9 and flag at 14, and the header is 32
    // + 3 * 32 + 1 = 129 bytes.
    auto t = std::make_unique<TTzDbf>();
    t->SetDbfFileName(dir_.File(name));
    t->SetDbfFields({"name, C, 8, 0", "num, N, 5, 0", "flag, L, 1, 0"});
    t->SetExclusive(true);
    return t;
  }
  // The cast makes bytes of 0x80 and above compare as unsigned values, and at() throws if the file
  // is shorter than expected instead of reading past it.
  uint8_t Byte(const std::string& bytes, size_t at) { return static_cast<uint8_t>(bytes.at(at)); }

  TempDir dir_;
  ScopedThrowingTableErrors throwing_;
};

// A new track table has nine field descriptors: 32 + 9 * 32 = 320 header bytes, then the 0x0D
// terminator at 320 (header length 321) and the 0x1A end byte at 321, with no records between.
TEST_F(DbfTest, NewTrackTableIs322BytesWithTheStatedHeader) {
  const std::string path = dir_.File("track_id.dbf");
  auto t = MakeTrackTable(path);
  t->Open();
  EXPECT_EQ(t->RecCount(), 0);
  EXPECT_TRUE(t->Eof());
  EXPECT_TRUE(t->Bof());
  EXPECT_EQ(t->RecNo(), 0);
  t->Close();

  std::string bytes = ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), 322u);
  EXPECT_EQ(Byte(bytes, 0), 0x03);
  // The date bytes hold the year since 1900, the month counted from 1 and the day, compared here
  // with today's local date.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  EXPECT_EQ(Byte(bytes, 1), local.tm_year);
  EXPECT_EQ(Byte(bytes, 2), local.tm_mon + 1);
  EXPECT_EQ(Byte(bytes, 3), local.tm_mday);
  // Offset 4 holds the record count, 8 the header length and 10 the record length.
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(GetU32(p + 4), 0u);
  EXPECT_EQ(GetU16(p + 8), 321);
  EXPECT_EQ(GetU16(p + 10), 1392);
  EXPECT_EQ(Byte(bytes, 28), 1);  // the table has an index tag
  EXPECT_EQ(Byte(bytes, 320), 0x0D);
  EXPECT_EQ(Byte(bytes, 321), 0x1A);
  // Each descriptor is 32 bytes from offset 32: an 11-byte zero-padded name, the type letter at
  // +11 and the length at +16. The ninth, at 32 + 8 * 32, is ASNDX with length 100.
  EXPECT_EQ(bytes.substr(32, 11), std::string("UNIQUE_ID\0\0", 11));
  EXPECT_EQ(bytes[32 + 11], 'N');
  EXPECT_EQ(Byte(bytes, 32 + 16), 10);
  EXPECT_EQ(bytes.substr(32 + 8 * 32, 6), std::string("ASNDX\0", 6));
  EXPECT_EQ(Byte(bytes, 32 + 8 * 32 + 16), 100);
}

TEST_F(DbfTest, FieldValuesAreEncodedAsStored) {
  struct Case {
    const char* what;
    std::function<void(TTzDbf&)> set;
    size_t offset;  // in the record
    std::string stored;
  };
  // Offsets count from the record start, so the deletion flag is byte 0. Numbers are right-aligned
  // in 5 columns, and a 6-digit value such as 100000 becomes all '*'. Text is cut or space-filled
  // to 8 columns, and logical values are one letter.
  const std::vector<Case> cases = {
      {"overflowing number", [](TTzDbf& t) { t.SetFieldInt("num", 100000); }, 9, "*****"},
      {"negative number", [](TTzDbf& t) { t.SetFieldInt("num", -42); }, 9, "  -42"},
      {"zero", [](TTzDbf& t) { t.SetFieldInt("num", 0); }, 9, "    0"},
      {"long text is cut", [](TTzDbf& t) { t.SetFieldText("name", "abcdefghijk"); }, 1, "abcdefgh"},
      {"short text is filled", [](TTzDbf& t) { t.SetFieldText("name", "ab"); }, 1, "ab      "},
      {"true", [](TTzDbf& t) { t.SetFieldBool("flag", true); }, 14, "T"},
      {"false", [](TTzDbf& t) { t.SetFieldBool("flag", false); }, 14, "F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case writes a new file in its own folder, so the record checked is the only one in it.
    TempDir dir;
    auto t = std::make_unique<TTzDbf>();
    t->SetDbfFileName(dir.File("t.dbf"));
    t->SetDbfFields({"name, C, 8, 0", "num, N, 5, 0", "flag, L, 1, 0"});
    t->Open();
    t->ClearRecord();
    c.set(*t);
    t->AppendRec();
    t->Close();
    std::string bytes = ReadFileBytes(dir.File("t.dbf"));
    // After the 129 header bytes the file holds one 15-byte record and the 0x1A end byte, 145
    // bytes in all.
    const size_t header = 32 + 3 * 32 + 1;
    ASSERT_EQ(bytes.size(), header + 15 + 1);
    EXPECT_EQ(bytes.substr(header + c.offset, c.stored.size()), c.stored);
  }
}

TEST_F(DbfTest, ReadingDecodesNumbersTextAndLogicalLetters) {
  auto t = MakeSmall();
  t->Open();
  t->ClearRecord();
  t->SetFieldText("name", "abc");
  // 100000 does not fit in 5 columns, so the field is stored as '*****'.
  t->SetFieldInt("num", 100000);
  t->AppendRec();
  // Text comes back padded to the field width of 8.
  EXPECT_EQ(t->FieldText("name"), "abc     ");
  EXPECT_EQ(t->FieldInt("num"), 0);  // '*' fill reads as 0
  EXPECT_EQ(t->FieldText("num"), "*****");
  t->Close();

  // Logical letters and numbers written by other programs.
  const std::string path = dir_.File("small.dbf");
  // The file is patched by hand between reopenings, imitating values another program wrote into
  // its single record.
  std::string bytes = ReadFileBytes(path);
  const size_t record = 32 + 3 * 32 + 1;
  struct Case {
    char flag;
    bool value;
  };
  for (Case c : {Case{'Y', true}, Case{'y', true}, Case{'t', true}, Case{'?', false},
                 Case{' ', false}, Case{'N', false}}) {
    SCOPED_TRACE(std::string(1, c.flag));
    // Y, y and t read as true and anything else as false, with FieldText reporting the normalised
    // T or F. ' +7x9' reads as 7: the blanks and sign are taken and reading ends at 'x'.
    bytes[record + 14] = c.flag;
    bytes.replace(record + 9, 5, " +7x9");
    WriteFileBytes(path, bytes);
    // A new object each time, so the values come from the patched file and not from the previous
    // object's record buffer.
    auto r = MakeSmall();
    r->Open();
    EXPECT_EQ(r->FieldBool("flag"), c.value);
    EXPECT_EQ(r->FieldText("flag"), c.value ? "T" : "F");
    EXPECT_EQ(r->FieldInt("num"), 7);  // stops at the first other character
    r->Close();
  }
}

TEST_F(DbfTest, TrackTableTextFieldsHoldTheirWidth) {
  auto t = MakeTrackTable(dir_.File("track_id.dbf"), false);
  t->Open();
  t->ClearRecord();
  // Track table text fields are 254 wide: 300 characters are cut to 254, and 'abc' gets 251
  // trailing spaces.
  t->SetFieldText("artist", std::string(300, 'x'));
  t->SetFieldText("song", "abc");
  t->AppendRec();
  EXPECT_EQ(t->FieldText("artist"), std::string(254, 'x'));
  EXPECT_EQ(t->FieldText("song"), "abc" + std::string(251, ' '));
  EXPECT_EQ(TrimTrailing(t->FieldText("song")), "abc");
}

TEST_F(DbfTest, ClearRecordThenAppendStoresBlankValues) {
  auto t = MakeSmall();
  t->Open();
  t->ClearRecord();
  t->AppendRec();
  t->Close();
  std::string bytes = ReadFileBytes(dir_.File("small.dbf"));
  const size_t record = 32 + 3 * 32 + 1;
  // A cleared record stores 9 spaces (the deletion flag plus 8 blank name bytes), num as a
  // right-aligned 0 and flag as F.
  EXPECT_EQ(bytes.substr(record, 15),
            "         "
            "    0"
            "F");
}

TEST_F(DbfTest, HeaderCountLagsUntilFlush) {
  const std::string path = dir_.File("small.dbf");
  auto t = MakeSmall();
  t->Open();
  for (int i = 0; i < 3; ++i) {
    t->ClearRecord();
    t->SetFieldInt("num", i);
    t->AppendRec();
  }
  auto count_on_disk = [&] {
    std::string b = ReadFileBytes(path);
    return GetU32(reinterpret_cast<const uint8_t*>(b.data()) + 4);
  };
  // Appends raise RecCount in memory, but the count at offset 4 stays 0 until FlushDbf. The flush
  // then leaves 129 + 3 * 15 + 1 = 175 bytes ending in 0x1A, and the table stays open.
  EXPECT_EQ(count_on_disk(), 0u);
  EXPECT_EQ(t->RecCount(), 3);
  t->FlushDbf();
  EXPECT_EQ(count_on_disk(), 3u);
  std::string b = ReadFileBytes(path);
  EXPECT_EQ(b.size(), 129u + 3 * 15 + 1);
  EXPECT_EQ(Byte(b, b.size() - 1), 0x1A);
  EXPECT_TRUE(t->Active());
}

TEST_F(DbfTest, AutoFixRecCountCountsWholeRecordsOnly) {
  const std::string path = dir_.File("small.dbf");
  auto t = MakeSmall();
  t->Open();
  for (int i = 1; i <= 5; ++i) {
    t->ClearRecord();
    t->SetFieldInt("num", i);
    t->AppendRec();
  }
  t->Close();  // header says 5
  // Two records are added by hand after the five the header counts, and the 0x1A end byte moves
  // behind them: 129 + 7 * 15 + 1 = 235 bytes.
  std::string bytes = ReadFileBytes(path);
  bytes.pop_back();  // the end byte
  bytes += " six          F";
  bytes += " seven        F";
  bytes += "\x1A";
  WriteFileBytes(path, bytes);

  auto fixed = MakeSmall();
  fixed->SetAutoFixRecCount(true);
  fixed->Open();
  // With auto-fix the count comes from the file size: (235 - 129) / 15 = 7 whole records, with the
  // end byte left over.
  EXPECT_EQ(fixed->RecCount(), 7);
  fixed->Close();

  // Dropping the end byte and adding 4 bytes gives 238 bytes. (238 - 129) / 15 is still 7 with 4
  // left, so the partial record is not counted and Last lands on 'seven'.
  bytes.pop_back();
  bytes += " eig";  // a partly written eighth record
  WriteFileBytes(path, bytes);
  auto partial = MakeSmall();
  partial->SetAutoFixRecCount(true);
  partial->Open();
  EXPECT_EQ(partial->RecCount(), 7);
  partial->Last();
  EXPECT_EQ(TrimTrailing(partial->FieldText("name")), "seven");

  // Without auto-fix the header's count of 5 is used although 7 records are in the file. Both
  // objects are exclusive from MakeSmall, and partial is closed before plain opens the same path.
  auto plain = MakeSmall("other.dbf");
  plain->SetDbfFileName(path);
  partial->Close();
  plain->Open();
  EXPECT_EQ(plain->RecCount(), 5);
}

TEST_F(DbfTest, NavigationAndEofFollowRecordOrder) {
  auto t = MakeSmall();
  t->Open();
  for (int i = 1; i <= 3; ++i) {
    t->ClearRecord();
    t->SetFieldInt("num", i * 10);
    t->AppendRec();
  }
  t->First();
  EXPECT_EQ(t->RecNo(), 1);
  EXPECT_FALSE(t->Eof());
  t->Next();
  t->Next();
  EXPECT_EQ(t->FieldInt("num"), 30);
  EXPECT_FALSE(t->Eof());
  t->Next();  // past the last: stays, Eof
  EXPECT_EQ(t->RecNo(), 3);
  EXPECT_TRUE(t->Eof());
  // Go clears the Eof state left by the Next past the end.
  t->Go(2);
  EXPECT_EQ(t->FieldInt("num"), 20);
  EXPECT_FALSE(t->Eof());
  t->Last();
  EXPECT_EQ(t->RecNo(), 3);

  // Hidden deleted records are skipped by moves.
  t->Go(2);
  // Record 2 is marked deleted but stays in the file. Once deleted records are hidden, First then
  // Next passes from 1 straight to 3.
  t->DeleteRec();
  t->SetHideDeletedRecs(true);
  t->First();
  t->Next();
  EXPECT_EQ(t->RecNo(), 3);
}

TEST_F(DbfTest, EditModeAndEvents) {
  auto t = MakeSmall();
  int before = 0, after = 0, posted = 0, scrolled = 0;
  t->BeforeEdit = [&](TTzTable&) { ++before; };
  t->AfterEdit = [&](TTzTable&) { ++after; };
  t->AfterPost = [&](TTzTable&) { ++posted; };
  t->AfterScroll = [&](TTzTable&) { ++scrolled; };
  t->Open();

  // On an empty table an edit is an insertion: no edit events, Post appends.
  t->SetFieldText("name", "first");
  // Posting the insertion makes the new record current, so the following field changes edit record
  // 1 instead of appending.
  EXPECT_TRUE(t->InEditMode());
  t->Post();
  EXPECT_EQ(t->RecCount(), 1);
  EXPECT_EQ(before + after, 0);
  EXPECT_EQ(posted, 1);

  // On an existing record the edit events fire once per entry into edit mode.
  t->SetFieldInt("num", 5);
  // Two field changes in one edit still give one BeforeEdit and one AfterEdit, so these events
  // fire on entering edit mode, not per field.
  t->SetFieldBool("flag", true);
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);
  t->Post();
  EXPECT_EQ(t->RecCount(), 1);
  EXPECT_EQ(posted, 2);
  t->Post();  // outside edit mode: nothing
  EXPECT_EQ(posted, 2);

  // A move writes a changed record first; an unchanged edit is just left.
  t->ClearRecord();
  t->SetFieldText("name", "second");
  t->AppendRec();
  // AppendRec left record 2 current. Changing record 1's name and then moving to 2 writes the
  // change back, with one AfterScroll for that move.
  t->Go(1);
  t->SetFieldText("name", "changed");
  scrolled = 0;
  t->Go(2);
  EXPECT_EQ(scrolled, 1);
  t->Go(1);
  EXPECT_EQ(TrimTrailing(t->FieldText("name")), "changed");
  // A ClearRecord with no field change afterwards is not written by the moves: record 1 keeps
  // 'changed' and no record is appended.
  t->ClearRecord();
  t->Go(2);
  t->Go(1);
  EXPECT_EQ(TrimTrailing(t->FieldText("name")), "changed");
  EXPECT_EQ(t->RecCount(), 2);
}

// Search(text, field, from top) returns the 1-based field where the text matched, or 0, and moves
// to the matching record. The match ignores case, and field 0 looks through every field.
TEST_F(DbfTest, SearchFindsTextInsideOneFieldOnly) {
  auto t = MakeSmall();
  t->Open();
  for (const char* name : {"abcdefgh", "xyz", "Hello", "hello"}) {
    t->ClearRecord();
    t->SetFieldText("name", name);
    t->SetFieldInt("num", 12);
    t->AppendRec();
  }
  // "gh" ends field 1 and "  " starts field 2 of record 1: spans a boundary.
  EXPECT_EQ(t->Search("gh   ", 0, true), 0);
  // Record 1 has 'abcdefgh' in name and '   12' in num. So 'gh   ' finds nothing while 'GH'
  // matches field 1.
  EXPECT_EQ(t->Search("GH", 0, true), 1);
  EXPECT_EQ(t->RecNo(), 1);
  EXPECT_EQ(t->Search("12", 0, true), 2);
  EXPECT_EQ(t->Search("12", 1, true), 0);  // restricted to field 1
  EXPECT_EQ(t->RecNo(), 1);

  // Not from the top: starts after the current record; a miss leaves it.
  t->Go(3);
  // From record 3 the search begins at record 4, whose 'hello' matches. Repeated from 4 there is
  // no later record, so it returns 0 and the position stays.
  EXPECT_EQ(t->Search("HELLO", 0, false), 1);
  EXPECT_EQ(t->RecNo(), 4);
  EXPECT_EQ(t->Search("HELLO", 0, false), 0);
  EXPECT_EQ(t->RecNo(), 4);
  EXPECT_EQ(t->Search("   ", 0, true), 0);  // blank text: nothing happens
  EXPECT_EQ(t->RecNo(), 4);
}

TEST_F(DbfTest, SearchReadsManyBlocks) {
  // More records than one 65520-byte read holds (1392-byte records: 47 per block).
  auto t = MakeTrackTable(dir_.File("track_id.dbf"), false);
  t->Open();
  // At 47 records per read, 120 records take reads of 47, 47 and 26. song47 is record 48, the
  // first of the second read, and SONG119 is record 120, in the third.
  for (int i = 0; i < 120; ++i) AppendTrack(*t, i, "artist", "song" + std::to_string(i));
  // Restricted to field 4, where the test expects the file path AppendTrack stored.
  EXPECT_EQ(t->Search("/music/song47.mp3", 4, true), 4);
  EXPECT_EQ(TrimTrailing(t->FieldText("song")), "song47");
  EXPECT_EQ(t->Search("SONG119", 0, true), 2);
  EXPECT_EQ(t->RecNo(), 120);
}

TEST_F(DbfTest, ZapLeavesHeaderAndEndByte) {
  const std::string path = dir_.File("small.dbf");
  auto t = MakeSmall();
  t->Open();
  for (int i = 0; i < 4; ++i) {
    t->ClearRecord();
    t->AppendRec();
  }
  // Zap cuts the file back to the 129 header bytes plus the end byte (130) and writes a record
  // count of 0.
  t->Zap();
  EXPECT_EQ(t->RecCount(), 0);
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(FileSize(path), 129 + 1);
  std::string b = ReadFileBytes(path);
  EXPECT_EQ(GetU32(reinterpret_cast<const uint8_t*>(b.data()) + 4), 0u);
  EXPECT_EQ(Byte(b, 129), 0x1A);
}

TEST_F(DbfTest, PackRemovesDeletedRecordsInPlaceKeepingOrder) {
  const std::string path = dir_.File("small.dbf");
  auto t = MakeSmall();
  t->Open();
  for (int i = 1; i <= 6; ++i) {
    t->ClearRecord();
    t->SetFieldInt("num", i);
    t->AppendRec();
  }
  // Deleting records 1, 4 and 5 of six leaves the values 2, 3 and 6, which Pack moves up, in their
  // order, into records 1 to 3.
  for (int r : {1, 4, 5}) {
    t->Go(r);
    t->DeleteRec();
  }
  t->Pack();
  EXPECT_EQ(t->RecCount(), 3);
  std::vector<int> left;
  for (t->First(); !t->Eof(); t->Next()) {
    left.push_back(t->FieldInt("num"));
    // Stops after the last record; a Next past it would also set Eof and end the loop.
    if (t->RecNo() == t->RecCount()) break;
  }
  EXPECT_EQ(left, (std::vector<int>{2, 3, 6}));
  t->Close();
  // After Close the file holds 129 + 3 * 15 + 1 = 175 bytes and the header count is 3.
  EXPECT_EQ(FileSize(path), 129 + 3 * 15 + 1);
  std::string b = ReadFileBytes(path);
  EXPECT_EQ(GetU32(reinterpret_cast<const uint8_t*>(b.data()) + 4), 3u);
}

TEST_F(DbfTest, TextIsStoredInTheOemCodePage) {
  const std::string path = dir_.File("small.dbf");
  auto t = MakeSmall();
  t->Open();
  t->ClearRecord();
  t->SetFieldText("name", "caf\xE9");  // ISO-8859-1 é
  t->AppendRec();
  // Text is converted on the way in and on the way out, so the caller sees ISO-8859-1 while the
  // file holds CP850.
  EXPECT_EQ(TrimTrailing(t->FieldText("name")), "caf\xE9");
  t->Close();
  std::string b = ReadFileBytes(path);
  // Offset 133 = 129 header bytes + the deletion flag + 'caf'.
  EXPECT_EQ(Byte(b, 129 + 1 + 3), 0x82);  // CP850 é

  auto ansi = MakeSmall();
  // With the ANSI setting the stored CP850 byte comes back as it is.
  ansi->SetTableLanguage(TableLanguage::tlAnsi);
  ansi->Open();
  EXPECT_EQ(TrimTrailing(ansi->FieldText("name")), "caf\x82");
}

TEST_F(DbfTest, AppendFromMatchesFieldsByName) {
  auto src = std::make_unique<TTzDbf>();
  src->SetDbfFileName(dir_.File("src.dbf"));
  // The source has the fields in another order, with other widths and an extra field. Values go
  // across by name: extra is dropped, flag keeps its blank F, and 'row3' fits name's 8 columns.
  src->SetDbfFields({"num, N, 3, 0", "extra, C, 4, 0", "name, C, 20, 0"});
  src->Open();
  for (int i = 1; i <= 3; ++i) {
    src->ClearRecord();
    src->SetFieldInt("num", i);
    src->SetFieldText("name", "row" + std::to_string(i));
    src->SetFieldText("extra", "zz");
    src->AppendRec();
  }
  // The source stays open: its header does not yet count the rows.
  auto t = MakeSmall();
  t->Open();
  t->ClearRecord();
  t->SetFieldText("name", "mine");
  t->AppendRec();
  // The source header still counts 0 rows, yet all three arrive, which with 'mine' gives 4.
  t->AppendFrom(dir_.File("src.dbf"));
  EXPECT_EQ(t->RecCount(), 4);
  EXPECT_EQ(t->RecNo(), 1);  // the current record stays current
  t->Go(4);
  EXPECT_EQ(TrimTrailing(t->FieldText("name")), "row3");
  EXPECT_EQ(t->FieldInt("num"), 3);
  EXPECT_FALSE(t->FieldBool("flag"));
}

TEST_F(DbfTest, CorrectedFieldDefinitionIsAnnounced) {
  std::vector<std::string> messages;
  // Correction messages go to the table message handler. The previous handler is put back right
  // after Open, before any assertion can end the test early.
  auto previous = SetTableMessageHandler([&](const std::string& m) { messages.push_back(m); });
  auto t = std::make_unique<TTzDbf>();
  t->SetDbfFileName(dir_.File("fix.dbf"));
  // Character fields are cut to 254. Numbers are cut to 20 columns with at most width - 2
  // decimals, so 25,20 becomes 20,18 and 5,4 becomes 5,3. 'ok' is valid and gives no message,
  // hence 3 messages.
  t->SetDbfFields({"text, C, 255, 0", "big, N, 25, 20", "dec, N, 5, 4", "ok, N, 5, 0"});
  t->Open();
  SetTableMessageHandler(previous);
  ASSERT_EQ(messages.size(), 3u);
  const std::string name = dir_.File("fix.dbf");
  EXPECT_EQ(messages[0], "Invalid field definition for " + name +
                             ": TEXT,C,255,0. Will use corrected definition: TEXT,C,254,0");
  EXPECT_EQ(messages[1], "Invalid field definition for " + name +
                             ": BIG,N,25,20. Will use corrected definition: BIG,N,20,18");
  EXPECT_EQ(messages[2], "Invalid field definition for " + name +
                             ": DEC,N,5,4. Will use corrected definition: DEC,N,5,3");
  // Field takes a 1-based index; field 1 is TEXT.
  EXPECT_EQ(t->Field(1).length, 254);
}

TEST_F(DbfTest, FileNameGetsAnExtensionInItsOwnCase) {
  TTzDbf lower, upper;
  // Surrounding spaces are trimmed and the extension follows the name's case: a lower-case name
  // gets .dbf, an upper-case one .DBF.
  lower.SetDbfFileName("  /x/track_id  ");
  upper.SetDbfFileName("/x/TRACKS");
  EXPECT_EQ(lower.DbfFileName(), "/x/track_id.dbf");
  EXPECT_EQ(upper.DbfFileName(), "/x/TRACKS.DBF");
}

TEST_F(DbfTest, VirtualTableCopiesAFileAndRefusesSearch) {
  auto file = MakeTrackTable(dir_.File("track_id.dbf"), false);
  file->Open();
  AppendTrack(*file, 3, "Caf\xE9 Band", "One");
  AppendTrack(*file, 7, "Other", "Two");
  // TTzVFile keeps its records in memory under a name instead of a file, and takes the same field
  // list as the file table.
  TTzVFile mem;
  mem.SetName("TrackMem");
  mem.SetDbfFields(testing::TrackFields());
  mem.Open();
  // Both records arrive although the file's header count is not flushed yet. The OEM-stored text
  // comes back as ISO-8859-1.
  mem.AppendFrom(file->DbfFileName());  // header not flushed yet
  EXPECT_EQ(mem.RecCount(), 2);
  EXPECT_EQ(mem.RecNo(), 1);
  EXPECT_EQ(TrimTrailing(mem.FieldText("artist")), "Caf\xE9 Band");
  mem.Next();
  EXPECT_EQ(mem.FieldInt("unique_id"), 7);
  mem.Next();
  EXPECT_TRUE(mem.Eof());
  AppendTrack(mem, 9, "New", "Three");
  EXPECT_EQ(mem.RecCount(), 3);
  // Search on the in-memory table is refused with fatal error 1100, whose message names the
  // operation.
  try {
    mem.Search("x", 0, true);
    FAIL() << "Search on a table in memory must be refused";
  } catch (const TableFatalError& e) {
    EXPECT_EQ(e.code(), 1100);
    EXPECT_EQ(e.error().message, "Operation cannot be used on virtual files. [Search]");
  }
  // Zap and Close still work on it as they do on a file.
  mem.Zap();
  EXPECT_EQ(mem.RecCount(), 0);
  mem.Close();
  EXPECT_FALSE(mem.Active());
}

TEST_F(DbfTest, OtherDbaseVersionsOpenWithDateAndFloatFieldsAsText) {
  // A table with a memo flag in its version byte (0x83), as other programs write it.
  std::string header(32 + 3 * 32 + 1, '\0');
  auto put_field = [&](int i, const char* name, char type, int length, int decimals) {
    std::memcpy(&header[32 + 32 * i], name, std::strlen(name));
    header[32 + 32 * i + 11] = type;
    header[32 + 32 * i + 16] = static_cast<char>(length);
    header[32 + 32 * i + 17] = static_cast<char>(decimals);
  };
  header[0] = static_cast<char>(0x83);
  header[4] = 1;
  header[8] = static_cast<char>(header.size());
  header[10] = 1 + 5 + 8 + 6;
  put_field(0, "NAME", 'C', 5, 0);
  put_field(1, "WHEN", 'D', 8, 0);
  put_field(2, "AMT", 'F', 6, 2);
  header.back() = 0x0D;
  const std::string path = dir_.File("foreign.dbf");
  // One record follows: a blank deletion flag, NAME 5, WHEN 8, AMT 6, then the end byte.
  WriteFileBytes(path, header + " Bob  20261210  1.50" + "\x1A");
  // Only byte 0, the version, changes between cases. Each version opens with the same layout, and
  // D and F fields read as their stored text. FieldInt of '  1.50' stops at the '.' and gives 1.
  for (uint8_t version : {0x02, 0x03, 0x04, 0x83, 0x8B, 0x8C, 0xF5}) {
    SCOPED_TRACE(static_cast<int>(version));
    std::string bytes = ReadFileBytes(path);
    bytes[0] = static_cast<char>(version);
    WriteFileBytes(path, bytes);
    TTzDbf t;
    t.SetDbfFileName(path);
    t.Open();
    ASSERT_EQ(t.RecCount(), 1);
    EXPECT_EQ(t.FieldCount(), 3);
    EXPECT_EQ(TrimTrailing(t.FieldText("name")), "Bob");
    EXPECT_EQ(t.FieldText("when"), "20261210");
    EXPECT_EQ(t.FieldText("amt"), "  1.50");
    EXPECT_EQ(t.FieldInt("amt"), 1);
  }
}

// A character field longer than 255 keeps the high byte of its length in the decimals byte
// (FoxPro, Clipper); fields that do not add up to the record length would be read shifted, so
// such a header is refused and the file left as it was.
TEST_F(DbfTest, LongCharacterFieldsAreReadWholeAndFieldsMustFillTheRecord) {
  // Builds a header with a C field of length low_byte + 256 * high_byte and an N field of 3. One
  // 304-byte record follows (flag, 300 text bytes ending in 'y', '  7'), whatever record_length
  // claims.
  const auto table = [](int low_byte, int high_byte, int record_length,
                        const char* second_name = "N") {
    std::string header(32 + 2 * 32 + 1, '\0');
    header[0] = 0x03;
    header[4] = 1;
    header[8] = static_cast<char>(header.size());
    header[10] = static_cast<char>(record_length & 0xFF);
    header[11] = static_cast<char>(record_length >> 8);
    std::memcpy(&header[32], "NAME", 4);
    header[32 + 11] = 'C';
    header[32 + 16] = static_cast<char>(low_byte);
    header[32 + 17] = static_cast<char>(high_byte);
    std::memcpy(&header[64], second_name, std::strlen(second_name));
    header[64 + 11] = 'N';
    header[64 + 16] = 3;
    header.back() = 0x0D;
    return header + " " + std::string(299, 'x') + "y" + "  7" + "\x1A";
  };
  const std::string path = dir_.File("long.dbf");
  // 300 is stored as 44 in the length byte and 1 in the decimals byte: 44 + 256 = 300. Then 1 +
  // 300 + 3 = 304 matches the record length.
  WriteFileBytes(path, table(300 & 0xFF, 1, 1 + 300 + 3));
  {
    TTzDbf t;
    t.SetDbfFileName(path);
    t.Open();
    ASSERT_EQ(t.RecCount(), 1);
    EXPECT_EQ(t.Field(1).length, 300);
    EXPECT_EQ(t.FieldText("name"), std::string(299, 'x') + "y");
    EXPECT_EQ(t.FieldInt("n"), 7);
    t.Close();
  }
  // A name that fills all 11 bytes of its slot, without a terminator, keeps them.
  WriteFileBytes(path, table(300 & 0xFF, 1, 1 + 300 + 3, "DISTRICT_NO"));
  {
    TTzDbf t;
    t.SetDbfFileName(path);
    t.Open();
    EXPECT_EQ(t.Field(2).name, "DISTRICT_NO");
    t.Close();
  }

  struct Case {
    const char* what;
    int low_byte, high_byte, record_length;
  };
  // Record lengths of 309 and 303 disagree with the 304 the fields give. With the high byte 0 the
  // fields sum to 1 + 44 + 3 = 48, so every case is refused.
  for (const Case& c :
       {Case{"a record longer than its fields", 300 & 0xFF, 1, 1 + 300 + 3 + 5},
        Case{"fields longer than the record", 300 & 0xFF, 1, 1 + 300 + 3 - 1},
        Case{"the high byte lost (a damaged length)", 300 & 0xFF, 0, 1 + 300 + 3}}) {
    SCOPED_TRACE(c.what);
    const std::string bytes = table(c.low_byte, c.high_byte, c.record_length);
    WriteFileBytes(path, bytes);
    TTzDbf t;
    t.SetDbfFileName(path);
    try {
      t.Open();
      ADD_FAILURE() << "opened";
    } catch (const TableFatalError& e) {
      EXPECT_EQ(e.code(), table_error::kNotDbase);
      EXPECT_NE(std::string(e.what()).find("Field lengths do not add up to the record length"),
                std::string::npos)
          << e.what();
    }
    // Open must not rewrite the header of a file it refuses.
    EXPECT_EQ(ReadFileBytes(path), bytes) << "the file is left as it was";
  }
}

// Two files of other projects' test suites whose long character fields were read shifted.
TEST_F(DbfTest, ForeignLongCharacterFieldsAreDumpedAsOtherReadersReadThem) {
  struct Case {
    const char* file;
    const char* field_line;  // the long field, as dbfread sees it
    const char* in_a_row;    // a value after it, in its place
  };
  for (const Case& c :
       {Case{"foreign-dbf/NewsRx__xBaseJ/BALSET.DBF", "# BDFFILE C 260 0",
             "C:\\\\TEST\\\\FIRST\\\\important\\\\121106\\\\121106.ctk\t00115\n"},
        Case{"foreign-dbf/luads__php-xbase/tests/Resources/foxpro/pr90.dbf", "# NOTE C 300 0",
             "\tMASTER\t20200911172749\t172749\tLorem ipsum dolor sit amet, consectetur "
             "adipiscing\t\n"}}) {
    SCOPED_TRACE(c.file);
    const std::string path = testing::CorpusFile(c.file);
    // CorpusFile gives an empty path when the corpora are missing, and GTEST_SKIP then ends the
    // whole test, not just this case.
    if (path.empty())
      GTEST_SKIP() << "the shared corpora (../shared/corpora beside the clone) are absent";
    std::ostringstream dump;
    DumpTable(path, dump);
    // Field lines begin with '#' and the values of a row are tab-separated. Finding the value that
    // follows the long field in its place shows the field was read whole.
    EXPECT_NE(dump.str().find(std::string(c.field_line) + "\n"), std::string::npos) << dump.str();
    EXPECT_NE(dump.str().find(c.in_a_row), std::string::npos) << dump.str();
  }
}

TEST_F(DbfTest, ValidatorsReadWhatTheLayerWrites) {
  SKIP_UNLESS_VALIDATORS();
  const std::string path = dir_.File("track_id.dbf");
  auto t = MakeTrackTable(path, false);
  t->Open();
  AppendTrack(*t, 0, "Zappa", "Peaches");
  AppendTrack(*t, 1, "Caf\xE9", "Cr\xE8me");
  t->ClearRecord();
  t->SetFieldInt("seconds", 12345678901LL);  // overflows to '*'
  t->AppendRec();
  t->Go(2);
  t->DeleteRec();
  t->Close();
  // CheckDbf must accept the file with its deleted record and its '*' field. The dump shows é as
  // UTF-8 bytes, read from the CP850 byte the layer stored.
  auto result = testing::CheckDbf(path);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  auto dump = testing::DumpDbf(path);
  EXPECT_NE(dump.output.find("Zappa"), std::string::npos) << dump.output;
  EXPECT_NE(dump.output.find("Caf\xC3\xA9"), std::string::npos) << dump.output;  // read as CP850
}

}  // namespace
}  // namespace melodrift
