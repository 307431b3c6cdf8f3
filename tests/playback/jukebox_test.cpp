// The jukebox's state machine over a real ranking and player on a fake device: the first Play,
// the chain of nearest tracks, Next and Prev while a ranking runs, Preview, Opposite, Reject,
// Write, Quit, the failure path and a long run in a larger library.
#include "playback/jukebox.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/playback/jukebox_fixture.h"

namespace melodrift::testing {
namespace {

using Phase = Jukebox::Phase;
using LogRows = std::vector<std::pair<std::string, int64_t>>;

const std::vector<JukeboxTrack> kFour = {{"A", 10}, {"B", 20}, {"C", 35}, {"D", 100}};

TEST_F(JukeboxTest, FirstPlayShowsTheWindowAndProposesTheNearestTrackOnceRanked) {
  Store(kFour);
  std::string up_next_at_first_row = "unset";
  bool reject_at_first_row = true;
  on_row = [&] {
    if (up_next_at_first_row != "unset") return;
    up_next_at_first_row = view_.up_next;
    reject_at_first_row = view_.reject_enabled;
  };
  PlayFrom("A");

  EXPECT_TRUE(view_.shown);
  EXPECT_FALSE(view_.main_window_enabled);
  EXPECT_EQ(view_.played, std::vector<std::string>{Text("A")});
  EXPECT_EQ(view_.now_playing, Text("A"));
  EXPECT_EQ(up_next_at_first_row, "");  // nothing proposed before the ranking finds a track
  EXPECT_FALSE(reject_at_first_row);
  EXPECT_EQ(view_.up_next, Text("B"));
  EXPECT_TRUE(view_.reject_enabled);
  EXPECT_EQ(view_.progress, 0);  // back to 0 at the end
  EXPECT_EQ(Playing(), "A");
  EXPECT_TRUE(player_view_.timer_running);
  EXPECT_TRUE(player_view_.transport.stop);
  EXPECT_FALSE(player_view_.transport.next);  // the main window's other buttons stay as they were
  EXPECT_EQ(PlayLog(), (LogRows{{"A", 0}}));
  EXPECT_EQ(jukebox_.PlayLogCount(), 1);
  EXPECT_EQ(AutoListSongs(), (std::vector<std::string>{"B", "C", "D"}));  // A is played
  EXPECT_TRUE(run_.Control().JukeboxRanking());
  EXPECT_EQ(jukebox_.CurrentPhase(), Phase::kRanked);
  EXPECT_TRUE(turns_.Idle());  // nothing more happens until the track ends
}

TEST_F(JukeboxTest, EachEndedTrackPlaysTheNearestUnplayedOneUntilTheLibraryIsExhausted) {
  Store(kFour);
  PlayFrom("A");
  EndTrack();
  EXPECT_EQ(Playing(), "A");  // the next track starts on the next turn, not inside the tick
  RunTurns();
  EXPECT_EQ(Playing(), "B");
  EXPECT_TRUE(view_.prev_enabled);
  EXPECT_EQ(view_.played, (std::vector<std::string>{Text("A"), Text("B")}));
  EXPECT_EQ(PlayLog(), (LogRows{{"A", 0}, {"B", 1}}));
  EXPECT_EQ(view_.up_next, Text("C"));

  // C's ranking finds only D unplayed: fewer than two candidates clear the used lists, so D
  // starts a new sequence, its play log and played list afresh, in the window still open.
  EndTrack();
  RunTurns();
  EXPECT_EQ(Playing(), "C");
  EXPECT_TRUE(view_.played.empty());
  EXPECT_TRUE(history_.UsedBox().empty());
  EndTrack();
  RunTurns();
  EXPECT_EQ(Playing(), "D");
  EXPECT_EQ(PlayLog(), (LogRows{{"D", 0}}));
  EXPECT_EQ(view_.played, std::vector<std::string>{Text("D")});
  EXPECT_TRUE(view_.shown);
  EXPECT_EQ(Opened(), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(max_depth_, 1);
}

TEST_F(JukeboxTest, AOneTrackLibraryPlaysItsTrackAgainAsANewSequence) {
  Store({{"A", 10}, {"B", 20}});
  tables_.TrackDBF.Go(2);
  tables_.TrackDBF.SetFieldBool("include", false);
  tables_.TrackDBF.Post();
  tables_.ReloadTrackMem();
  PlayFrom("A");
  EXPECT_EQ(view_.up_next, "");
  EXPECT_FALSE(view_.reject_enabled);
  EXPECT_TRUE(view_.played.empty());  // cleared: no track passed
  EndTrack();
  RunTurns();
  EXPECT_EQ(Opened(), (std::vector<std::string>{"A", "A"}));
  EXPECT_EQ(PlayLog(), (LogRows{{"A", 0}}));
  EXPECT_EQ(view_.show_calls, 2);  // a new sequence in the window still open
  EXPECT_TRUE(view_.shown);
}

TEST_F(JukeboxTest, NextDuringARankingPlaysTheBestFoundSoFar) {
  // The walk meets A (played), E, C, D: Next at C's row ends it after C, so D is never met.
  Store({{"A", 10}, {"E", 60}, {"C", 30}, {"D", 12}});
  int row = 0;
  on_row = [&] {
    if (++row == 3) jukebox_.NextButtonClick();
  };
  PlayFrom("A");
  EXPECT_EQ(Playing(), "A");
  on_row = nullptr;
  RunTurns();
  EXPECT_EQ(Opened(), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(max_depth_, 1);
}

TEST_F(JukeboxTest, NextBeforeAnyProposalPlaysTheFirstProposalWhenItComes) {
  Store({{"A", 10}, {"E", 60}, {"C", 30}, {"D", 12}});
  int row = 0;
  on_row = [&] {
    if (++row == 1) jukebox_.NextButtonClick();  // at A's row: nothing proposed yet
  };
  PlayFrom("A");
  on_row = nullptr;
  RunTurns();
  EXPECT_EQ(Opened(), (std::vector<std::string>{"A", "E"}));
  // One candidate in a walk cut short is no exhausted library: the sequence goes on.
  EXPECT_EQ(view_.played, (std::vector<std::string>{Text("A"), Text("E")}));
  EXPECT_EQ(PlayLog(), (LogRows{{"A", 0}, {"E", 1}}));
}

TEST_F(JukeboxTest, PreviewPlaysEachProposalAsSoonAsItsRankingEndsAndOnlyOnce) {
  Store(kFour);
  view_.preview = true;
  int row = 0;
  on_row = [&] {
    if (++row == 2) jukebox_.NextButtonClick();  // Preview and a requested advance: one Next
  };
  PlayFrom("A");
  on_row = nullptr;
  EXPECT_EQ(jukebox_.CurrentPhase(), Phase::kAdvancing);
  EXPECT_EQ(turns_.RunNextTurn(), 1);
  EXPECT_EQ(Opened(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(turns_.RunNextTurn(), 1);
  EXPECT_EQ(Opened(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(JukeboxTest, OppositeProposesTheFarthestTrackAndRejectWalksDownTheRanking) {
  Store(kFour);
  view_.opposite = true;
  PlayFrom("A");
  EXPECT_EQ(view_.up_next, Text("D"));
  for (int64_t r = 1; r <= dmod_.AutoList.RecordCount(); ++r) {
    EXPECT_LT(dmod_.AutoList.Row(r).IDist, 0);
  }
  jukebox_.NoButtonClick();
  EXPECT_EQ(view_.up_next, Text("C"));
  EXPECT_EQ(run_.NextTrackID(), dmod_.AutoList.Row(1).Unique_ID);
  EXPECT_EQ(run_.BestDist(), dmod_.AutoList.Row(1).IDist);
}

TEST_F(JukeboxTest, RejectTwiceProposesTheThirdBestAndAnEmptyListProposesNothing) {
  Store(kFour);
  PlayFrom("A");
  jukebox_.NoButtonClick();
  jukebox_.NoButtonClick();
  EXPECT_EQ(view_.up_next, Text("D"));
  EXPECT_TRUE(view_.reject_enabled);
  EXPECT_FALSE(run_.Control().RejectBusy());

  jukebox_.NoButtonClick();  // the last row goes
  EXPECT_EQ(view_.up_next, "");
  EXPECT_FALSE(view_.reject_enabled);
  EXPECT_FALSE(jukebox_.HasProposal());
  jukebox_.NoButtonClick();  // and with none left nothing fails
  EXPECT_FALSE(run_.Control().RejectBusy());
  EXPECT_EQ(run_.NextTrackID(), 0);

  // The track then ends with nothing proposed: it plays again.
  EndTrack();
  RunTurns();
  EXPECT_EQ(Opened(), (std::vector<std::string>{"A", "A"}));
}

TEST_F(JukeboxTest, RejectWhileTheRankingRunsLetsItReplaceTheRunnerUp) {
  // Walk: A (played), C (proposed), E, D. Reject at E's row takes C, the only row; E and D,
  // met afterwards, are measured against nothing left, and D, the nearer, ends as the proposal.
  Store({{"A", 10}, {"C", 30}, {"E", 60}, {"D", 12}});
  int row = 0;
  on_row = [&] {
    if (++row == 3) jukebox_.NoButtonClick();
  };
  PlayFrom("A");
  EXPECT_EQ(view_.up_next, Text("D"));
  EXPECT_EQ(AutoListSongs(), (std::vector<std::string>{"D", "E"}));
}

TEST_F(JukeboxTest, WriteKeepsAPauseAndHidingThePlayLogResumes) {
  Store(kFour);
  PlayFrom("A");
  auto toggles = [&] {
    return std::count(device_.calls.begin(), device_.calls.end(), "PauseToggle");
  };
  jukebox_.PauseButtonClick();
  EXPECT_EQ(toggles(), 1);
  jukebox_.WriteButtonClick();
  EXPECT_EQ(toggles(), 1);  // paused already: stays paused
  EXPECT_EQ(jukebox_.PauseTag(), 1);
  EXPECT_EQ(view_.play_log_opened, 1);
  jukebox_.PlayLogHidden();
  EXPECT_EQ(toggles(), 2);
  EXPECT_EQ(jukebox_.PauseTag(), 0);

  jukebox_.WriteButtonClick();  // playing: Write pauses, hiding resumes
  EXPECT_EQ(toggles(), 3);
  jukebox_.PlayLogHidden();
  EXPECT_EQ(toggles(), 4);
  EXPECT_EQ(jukebox_.PauseTag(), 0);

  // The play log hidden after Quit (as when the program ends) resumes nothing.
  jukebox_.WriteButtonClick();
  jukebox_.QuitButtonClick();
  jukebox_.PlayLogHidden();
  EXPECT_EQ(toggles(), 5);
  EXPECT_TRUE(player_view_.device_errors.empty());
}

TEST_F(JukeboxTest, AutoCheckedAfterRandomPlayContinuesTheHistoryWithoutTheWindow) {
  Store(kFour);
  dmod_.PlayList.Insert(CandidateRow{99, 0, "Old", "Entry", "/old.mp3", 10});
  player_.RandomBoxClick(true);
  PlayFrom("C");
  player_.FFButtonClick();  // a random pick joins the history
  ASSERT_EQ(history_.UsedBox().size(), 1U);
  player_.AutoBoxClick(true);
  EXPECT_FALSE(player_view_.random_checked);
  PlayFrom("D");
  EXPECT_EQ(view_.show_calls, 0);
  EXPECT_EQ(history_.UsedBox().size(), 2U);
  EXPECT_EQ(dmod_.PlayList.RecordCount(), 2);  // the old entry stays
  EXPECT_EQ(Playing(), "D");
}

TEST_F(JukeboxTest, QuitDuringARankingStopsEverythingAndKeepsThePlayLog) {
  Store(kFour);
  PlayFrom("A");
  EndTrack();
  int row = 0;
  on_row = [&] {
    if (++row == 2) jukebox_.QuitButtonClick();
  };
  RunTurns();
  EXPECT_FALSE(run_.Control().RankingDone());
  EXPECT_FALSE(device_.open_file.has_value());
  EXPECT_FALSE(view_.shown);
  EXPECT_TRUE(view_.main_window_enabled);
  EXPECT_TRUE(view_.played.empty());
  EXPECT_TRUE(history_.UsedBox().empty());
  EXPECT_EQ(jukebox_.CurrentPhase(), Phase::kOff);
  EXPECT_EQ(PlayLog(), (LogRows{{"A", 0}, {"B", 1}}));
  EXPECT_TRUE(turns_.Idle());
  EXPECT_TRUE(run_.Control().JukeboxRanking());  // until a playlist is generated
}

TEST_F(JukeboxTest, PrevDuringARankingCancelsItAndReplaysWithoutASecondLogEntry) {
  Store(kFour);
  PlayFrom("A");
  EndTrack();
  int row = 0;
  on_row = [&] {
    if (++row == 2) jukebox_.PrevButtonClick();
  };
  EXPECT_EQ(turns_.RunNextTurn(), 1);  // B starts; its ranking is cancelled by Prev
  on_row = nullptr;
  EXPECT_EQ(Playing(), "B");
  EXPECT_FALSE(run_.Control().RankingDone());
  RunTurns();
  EXPECT_EQ(Opened(), (std::vector<std::string>{"A", "B", "A"}));
  EXPECT_TRUE(run_.Control().RankingDone());  // A's new ranking ran to its end
  EXPECT_EQ(view_.now_playing, Text("A"));
  EXPECT_EQ(PlayLog(), (LogRows{{"A", 0}, {"B", 1}}));
  EXPECT_EQ(jukebox_.PlayLogCount(), 2);
  EXPECT_EQ(view_.played.size(), 3U);
  EXPECT_EQ(view_.up_next, Text("C"));  // A and B are played
  EXPECT_EQ(max_depth_, 1);
}

TEST_F(JukeboxTest, PrevAtTheStartOfTheHistoryChangesNothing) {
  Store(kFour);
  PlayFrom("A");
  jukebox_.PrevButtonClick();
  RunTurns();
  EXPECT_EQ(Opened(), std::vector<std::string>{"A"});
  EXPECT_TRUE(player_view_.timer_running);
}

TEST_F(JukeboxTest, AnUnplayableProposalIsRejectedSilentlyAndTheRunnerUpPlays) {
  Store({{"A", 10}, {"B", 20, false}, {"C", 35}, {"D", 100}, {"E", 120}});
  PlayFrom("A");
  EndTrack();
  RunTurns();
  EXPECT_EQ(Opened(), (std::vector<std::string>{"A", "C"}));
  EXPECT_TRUE(player_view_.failure_ids.empty());  // nothing shown, nothing logged
  EXPECT_EQ(view_.played, (std::vector<std::string>{Text("A"), Text("B"), Text("C")}));
  EXPECT_EQ(PlayLog(), (LogRows{{"A", 0}, {"B", 1}, {"C", 2}}));
}

TEST_F(JukeboxTest, WhenNoRemainingCandidatePlaysTheJukeboxStopsAndSaysSo) {
  Store({{"A", 10}, {"B", 20, false}, {"C", 35, false}, {"D", 100, false}, {"E", 120, false}});
  PlayFrom("A");
  EndTrack();
  RunTurns();
  EXPECT_EQ(Opened(), std::vector<std::string>{"A"});
  EXPECT_FALSE(device_.open_file.has_value());
  EXPECT_FALSE(view_.shown);
  EXPECT_EQ(view_.statuses, std::vector<std::string>{kJukeboxNothingPlayable});
  EXPECT_EQ(jukebox_.CurrentPhase(), Phase::kOff);

  // The first track of a sequence that cannot play, with nothing proposed: stopped at once.
  view_.statuses.clear();
  dmod_.AutoList.DeleteAll();
  PlayFrom("B");
  RunTurns();
  EXPECT_EQ(view_.statuses, std::vector<std::string>{kJukeboxNothingPlayable});
}

TEST_F(JukeboxTest, ANewSequenceReloadsAStaleTrackCopy) {
  Store(kFour);
  tables_.TrackDBF.Go(2);  // B, the nearest to A, is excluded in the table only
  tables_.TrackDBF.SetFieldBool("include", false);
  tables_.TrackDBF.Post();
  tables_.TrackMemStale = 1;
  PlayFrom("A");
  EXPECT_EQ(tables_.TrackMemStale, 0);
  EXPECT_EQ(view_.up_next, Text("C"));
}

TEST_F(JukeboxTest, TheWindowKeysActWhateverTheButtons) {
  Store(kFour);
  PlayFrom("A");
  device_.calls.clear();
  EXPECT_TRUE(jukebox_.FormKeyPress('x'));
  EXPECT_EQ(device_.calls, (std::vector<std::string>{"Seek 0", "Play"}));
  EXPECT_TRUE(jukebox_.FormKeyPress('C'));
  EXPECT_EQ(jukebox_.PauseTag(), 1);
  device_.position = kDefaultLength / 2;
  device_.calls.clear();
  player_.Timer2Timer();  // the seek bar follows the position
  EXPECT_TRUE(jukebox_.FormKeyPress('<'));
  EXPECT_EQ(device_.calls.at(1), "Seek " + std::to_string(kDefaultLength / 2 - kDefaultLength / 50));
  EXPECT_FALSE(jukebox_.FormKeyPress('q'));
  EXPECT_TRUE(jukebox_.FormKeyPress('b'));
  RunTurns();
  EXPECT_EQ(Playing(), "B");
  EXPECT_TRUE(jukebox_.FormKeyPress('Z'));
  RunTurns();
  EXPECT_EQ(Playing(), "A");
  EXPECT_TRUE(jukebox_.FormKeyPress('V'));
  EXPECT_FALSE(view_.shown);
}

TEST_F(JukeboxTest, ThreeHundredTracksInARowNeverNestRankingsOrRepeatATrack) {
  std::vector<JukeboxTrack> tracks;
  for (int i = 0; i < 500; ++i) {
    tracks.push_back({"S" + std::to_string(i), (i * 7919) % 1000, true, "Band"});
  }
  Store(tracks);
  PlayFrom("S0");
  for (int i = 1; i < 300; ++i) {
    EndTrack();
    RunTurns();
    ASSERT_EQ(static_cast<int>(device_.opened.size()), i + 1);
    ASSERT_LE(dmod_.AutoList.RecordCount(), 500);
  }
  const std::vector<std::string> opened = Opened();
  EXPECT_EQ(std::set<std::string>(opened.begin(), opened.end()).size(), 300U);
  EXPECT_EQ(jukebox_.PlayLogCount(), 300);
  EXPECT_EQ(history_.UsedBox().size(), 300U);
  EXPECT_EQ(max_depth_, 1);
  EXPECT_TRUE(turns_.Idle());
}

}  // namespace
}  // namespace melodrift::testing
