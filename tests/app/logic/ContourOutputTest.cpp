/*
 * Tests the logic that prepares contour data for HT output. It covers counting points with a
 * per-segment and per-track overhead, copying shore segments, splitting a document into
 * size-limited chunks, and the small texts and numbers around them. Builders make documents from
 * point counts, and Shapes turns planned chunks back into nested counts, so each expectation is a
 * plain nested list. Segment depths count up from a start value, which lets the tests find each
 * point again after copying or cutting.
 */
#include "app/logic/ContourOutput.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/GPX.h"

namespace {

// A segment of `points` points along a line, numbered by their depth.
std::unique_ptr<TGPXtrkseg> Segment(int points, int firstDepth = 0, std::int32_t maxdepth = 0) {
  auto segment = std::make_unique<TGPXtrkseg>();
  // maxdepth stays 0 unless given; the shore-line test passes a non-zero value to mark a segment
  // as a depth track.
  segment->maxdepth = maxdepth;
  for (int i = 0; i < points; ++i) {
    auto p = std::make_unique<TGPXwpt>();
    // Each depth step moves the point 1e-5 degrees east, so the points are distinct and their
    // order shows in the longitude.
    p->Longitude = 12.0 + (firstDepth + i) * 1e-5;
    p->Latitude = 53.0;
    // The depth is firstDepth plus the point's index, which the copy and oversize tests read back
    // to identify points.
    p->HBdepth = firstDepth + i;
    segment->Add(std::move(p));
  }
  return segment;
}

// A document of tracks, each given as its segments' point counts.
std::unique_ptr<TGPX> Document(const std::vector<std::vector<int>>& tracks) {
  auto doc = std::make_unique<TGPX>();
  for (const auto& segments : tracks) {
    auto track = std::make_unique<TGPXtrk>();
    // Every segment built here starts at depth 0 with maxdepth 0, so all of them count as shore
    // segments.
    for (int points : segments) track->Add(Segment(points));
    doc->trk.Add(std::move(track));
  }
  return doc;
}

// Each chunk as its tracks' segment point counts.
std::vector<std::vector<std::vector<int>>> Shapes(const std::vector<THTChunk>& chunks) {
  std::vector<std::vector<std::vector<int>>> shapes;
  for (const THTChunk& chunk : chunks) {
    // One entry per chunk even when it holds no track, so an empty chunk shows as {}.
    shapes.emplace_back();
    for (const TGPXtrk& track : chunk.Data->trk) {
      shapes.back().emplace_back();
      for (const TGPXtrkseg& segment : track) shapes.back().back().push_back(segment.Count());
    }
  }
  return shapes;
}

TEST(CountPoints, PointsPlusOverheadForEverySegmentAndTrack) {
  // The overhead of 9 is added once per segment and once per track: 600 points + 9 × (6 segments +
  // 3 tracks) = 681.
  EXPECT_EQ(CountPoints(*Document({{100, 100}, {100, 100}, {100, 100}}), 9), 681);
  // Empty segments and empty tracks still count their overhead: 5 points + 9 × (2 segments + 2
  // tracks).
  EXPECT_EQ(CountPoints(*Document({{5, 0}, {}}), 9), 5 + 9 * 4);
  EXPECT_EQ(CountPoints(*Document({{5}}), 0), 5);
  EXPECT_EQ(CountPoints(TGPX(), 9), 0);
}

TEST(CopyShoreLineSegments, EachShoreSegmentInATrackOfItsOwnAfterWhatTheTargetHolds) {
  TGPX source;
  auto named = std::make_unique<TGPXtrk>();
  named->name = "Lake";
  named->Add(Segment(3, 0, 0));
  named->Add(Segment(4, 10, 850));  // a depth track: left out
  named->Add(Segment(2, 20, 0));
  source.trk.Add(std::move(named));
  auto island = std::make_unique<TGPXtrk>();
  island->Add(Segment(5, 30, 0));
  source.trk.Add(std::move(island));

  TGPXtrkList target;
  // The target already holds one track, so the copies must land at indexes 1 to 3 and leave it
  // first.
  target.Add(std::make_unique<TGPXtrk>());
  CopyShoreLineSegments(source.trk, target);

  // One existing track plus one new track per shore segment; the segment with maxdepth 850 is
  // skipped.
  ASSERT_EQ(target.Count(), 4);
  const std::vector<std::pair<int, double>> expected = {{3, 0}, {2, 20}, {5, 30}};  // points, first depth
  for (int i = 0; i < 3; ++i) {
    const TGPXtrk& track = *target.GetTrack(i + 1);
    EXPECT_EQ(track.name, "");  // a new track, not a copy of the source's
    ASSERT_EQ(track.Count(), 1);
    const TGPXtrkseg& copy = *track.GetTrkSeg(0);
    EXPECT_EQ(copy.Count(), expected[i].first);
    EXPECT_EQ(copy.GetTrkPoint(0)->HBdepth, expected[i].second);
    EXPECT_EQ(copy.maxdepth, 0);
  }
  // Deep: the copies share nothing with the source.
  EXPECT_NE(target.GetTrack(1)->GetTrkSeg(0)->GetTrkPoint(0), source.trk.GetTrack(0)->GetTrkSeg(0)->GetTrkPoint(0));

  // Before the call the target holds four tracks, and only three of them carry a shore segment
  // because the first is empty. So 3 tracks are added, and copies appended during the call are not
  // copied again.
  CopyShoreLineSegments(target, target);  // into itself: only what it held
  EXPECT_EQ(target.Count(), 7);
}

struct ChunkCase {
  const char* name;
  std::vector<std::vector<int>> tracks;
  std::vector<std::vector<std::vector<int>>> chunks;
  std::vector<std::int64_t> counted;
  // Names the case in gtest's failure output instead of a dump of its fields.
  friend void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }
};

class PlanHTChunksCases : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(PlanHTChunksCases, ChunksAndTheirCounts) {
  const ChunkCase& c = GetParam();
  const auto doc = Document(c.tracks);
  const std::vector<THTChunk> chunks = PlanHTChunks(*doc);
  EXPECT_EQ(Shapes(chunks), c.chunks);
  std::vector<std::int64_t> counted;
  for (const THTChunk& chunk : chunks) {
    counted.push_back(chunk.Counted);
    // In every case here each counted point is also written, so the two totals agree.
    EXPECT_EQ(chunk.ToWrite, chunk.Counted);
    EXPECT_LE(chunk.Counted, kHTChunkLimit);
  }
  EXPECT_EQ(counted, c.counted);
}

std::vector<int> Repeat(int count, int value) { return std::vector<int>(count, value); }

// The name generator uses ChunkCase::name, so each name must be a unique identifier.
INSTANTIATE_TEST_SUITE_P(
    Examples, PlanHTChunksCases,
    ::testing::Values(
        ChunkCase{"SmallDataOneChunk", {{100, 100}, {100, 100}, {100, 100}},
                  {{{100, 100}, {100, 100}, {100, 100}}}, {681}},
        // Every segment counts 109: 183 fill the first chunk (19947 + the track's 9).
        ChunkCase{"TwoHundredFiftySegments", {Repeat(250, 100)}, {{Repeat(183, 100)}, {Repeat(67, 100)}},
                  {19956, 7312}},
        // The segment that does not fit opens the next chunk in its own track.
        ChunkCase{"SplitInsideTheSecondTrack", {Repeat(150, 100), Repeat(150, 100)},
                  {{Repeat(150, 100), Repeat(33, 100)}, {Repeat(117, 100)}}, {19965, 12762}},
        ChunkCase{"NoTracks", {}, {{}}, {0}},
        // Exactly at the limit, the closing track's overhead included.
        ChunkCase{"LargestSegment", {{19982}}, {{{19982}}}, {20000}},
        ChunkCase{"FullChunkThenFirstSegmentOfTheNextTrack", {{19982}, {5}}, {{{19982}}, {{5}}}, {20000, 23}},
        ChunkCase{"TrackThatFitsOnlyEmpty", {{19973}, {5}}, {{{19973}, {}}, {{5}}}, {20000, 23}}),
    [](const ::testing::TestParamInfo<ChunkCase>& info) { return std::string(info.param.name); });

// A segment too long for any chunk is cut into pieces that join end to start, so
// the device still shows one line.
TEST(PlanHTChunks, OversizeSegmentBecomesPiecesThatJoin) {
  TGPX doc;
  auto track = std::make_unique<TGPXtrk>();
  track->Add(Segment(10));
  // Long enough for two full pieces and a rest. Each joint repeats one point, so the pieces hold
  // kHTMaxSegmentPoints, kHTMaxSegmentPoints and 12, which is points + 2.
  const int points = 2 * kHTMaxSegmentPoints + 10;
  track->Add(Segment(points, 1000, 0));
  doc.trk.Add(std::move(track));

  const std::vector<THTChunk> chunks = PlanHTChunks(doc);
  // The ten-point segment keeps the first chunk to itself, and each piece of the long segment gets
  // a chunk of its own.
  ASSERT_EQ(chunks.size(), 4u);
  EXPECT_EQ(Shapes(chunks), (std::vector<std::vector<std::vector<int>>>{
                                {{10}}, {{kHTMaxSegmentPoints}}, {{kHTMaxSegmentPoints}}, {{12}}}));
  // Read back in order, the pieces give every point once, each joint twice.
  std::vector<double> depths;
  // Chunk 0 holds the short segment, so reading starts at chunk 1.
  for (std::size_t c = 1; c < chunks.size(); ++c) {
    const TGPXtrkseg& piece = *chunks[c].Data->trk.GetTrack(0)->GetTrkSeg(0);
    if (c > 1) {
      EXPECT_EQ(piece.GetTrkPoint(0)->HBdepth, depths.back());
    }
    // Later pieces skip their first point, which repeats the previous piece's last, so each depth
    // is pushed once.
    for (int i = c > 1 ? 1 : 0; i < piece.Count(); ++i) depths.push_back(piece.GetTrkPoint(i)->HBdepth);
    EXPECT_LE(chunks[c].Counted, kHTChunkLimit);
  }
  ASSERT_EQ(depths.size(), static_cast<std::size_t>(points));
  // Segment(points, 1000, 0) numbers its depths 1000, 1001 and so on, so this proves both order
  // and completeness.
  for (int i = 0; i < points; ++i) ASSERT_EQ(depths[i], 1000 + i);
}

TEST(PlanHTChunks, ChunksAreDeepCopiesAndLeaveTheDataAlone) {
  const auto doc = Document({{3, 4}});
  const std::vector<THTChunk> chunks = PlanHTChunks(*doc);
  ASSERT_EQ(chunks.size(), 1u);
  const TGPXtrkseg& copy = *chunks[0].Data->trk.GetTrack(0)->GetTrkSeg(1);
  const TGPXtrkseg& original = *doc->trk.GetTrack(0)->GetTrkSeg(1);
  EXPECT_NE(&copy, &original);
  // Different point objects with equal coordinates show a deep copy.
  EXPECT_NE(copy.GetTrkPoint(0), original.GetTrkPoint(0));
  EXPECT_EQ(copy.GetTrkPoint(3)->Longitude, original.GetTrkPoint(3)->Longitude);
  // One track of two segments: 7 points + 9 × 3 overhead, unchanged after planning.
  EXPECT_EQ(CountPoints(*doc, 9), 7 + 27);
}

TEST(ChunkNumber, AtLeastThreeDigits) {
  EXPECT_EQ(ChunkNumber(0), "000");
  EXPECT_EQ(ChunkNumber(7), "007");
  EXPECT_EQ(ChunkNumber(42), "042");
  // Padding only widens; a four-digit number is kept whole.
  EXPECT_EQ(ChunkNumber(1234), "1234");
}

TEST(ParseIsoStep, WholeCentimetresOfAtLeastOne) {
  struct Case {
    const char* text;
    std::optional<int> step;
  };
  // Surrounding blanks are trimmed. Zero, negatives, blanks, fractions, units and 2147483648 (one
  // past the int range) give no step.
  for (const Case& c : {Case{"100", 100}, Case{" 25 ", 25}, Case{"1", 1}, Case{"2147483647", 2147483647},
                        Case{"0", std::nullopt}, Case{"-100", std::nullopt}, Case{"", std::nullopt},
                        Case{"  ", std::nullopt}, Case{"abc", std::nullopt}, Case{"1.5", std::nullopt},
                        Case{"2147483648", std::nullopt}, Case{"10cm", std::nullopt}})
    EXPECT_EQ(ParseIsoStep(c.text), c.step) << '"' << c.text << '"';
  // The error quotes the rejected text and states the lower bound.
  EXPECT_NE(IsoStepError("0").find("\"0\""), std::string::npos);
  EXPECT_NE(IsoStepError("0").find("at least 1"), std::string::npos);
}

// The bound on the levels of one trace: an ordinary lake at any step, step 1 on a
// lake 100 m deep, never a sounder's glitch of 10 000 km.
TEST(ContourLevels, CountedAndBoundedWithTheSmallestStepAllowed) {
  struct TCase {
    std::int32_t maxDepth;
    int step;
    std::int64_t levels;
    std::int64_t smallest;
  };
  // The error text names 10100 levels as the most. 10098 cm at step 1 gives exactly 10100, while
  // 10099 cm gives 10101 and so needs step 2. The last case gives 2147483649 levels, beyond int32,
  // which is why counts are int64.
  const TCase cases[] = {
      {850, 100, 9, 1},         {1199, 100, 13, 1},
      {10000, 1, 10002, 1},     {10098, 1, 10100, 1},
      {10099, 1, 10101, 2},     {1000000000, 100, 10000001, 99010},
      {2147483647, 1, 2147483649, 212623},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.maxDepth);
    EXPECT_EQ(ContourLevelCount(c.maxDepth, c.step), c.levels);
    EXPECT_EQ(SmallestContourStep(c.maxDepth), c.smallest);
    // SmallestContourStep must be the least step that fits: it fits, and one centimetre less does
    // not.
    EXPECT_LE(ContourLevelCount(c.maxDepth, static_cast<int>(c.smallest)), kMaxContourLevels);
    if (c.smallest > 1) {
      EXPECT_GT(ContourLevelCount(c.maxDepth, static_cast<int>(c.smallest) - 1), kMaxContourLevels);
    }
    // The error is empty exactly when the level count is within the limit.
    EXPECT_EQ(TooManyLevelsError(c.maxDepth, c.step).empty(), c.levels <= kMaxContourLevels);
  }
  EXPECT_EQ(TooManyLevelsError(1000000000, 100),
            "A contour step of 100 cm gives 10000001 levels down to the maximum depth of 1000000000 cm; \"ISO Map\" "
            "traces at most 10100. Please enter a step of at least 99010 cm.");
}

TEST(HTWrittenState, DoneOnlyWhenEveryFileWasWritten) {
  EXPECT_EQ(HTWrittenState(2, 2), "done");
  EXPECT_EQ(HTWrittenState(1, 2), "1 of 2 files written");
  EXPECT_EQ(HTWrittenState(0, 2), "Not written");
  EXPECT_EQ(HTWrittenState(0, 0), "Not written");
}

TEST(HTUploadInstructions, SixLinesJoinedByCrLfTheFourthEmpty) {
  // Lines are separated by CR LF, with none after the last.
  EXPECT_EQ(HTUploadInstructions(),
            "To upload the generated files to your Humminbird, you have to\r\n"
            "copy them into a folder \"matrix\" on a SD-Card.\r\n"
            "The generated files should be named 000.ht, 001.ht and so on.\r\n"
            "\r\n"
            "Enter the SD-card in your Humminbird and upload the files, when asked for.\r\n"
            "To colorize them by depth, you have to set the track style to \"color by depth\".");
}

TEST(HTTrackName, FirstTwentyCharacters) {
  EXPECT_EQ(HTTrackName("ABCDEFGHIJKLMNOPQRSTUVWXY"), "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(HTTrackName("NewTrack"), "NewTrack");
  EXPECT_EQ(HTTrackName(""), "");
  // Characters, not bytes: twenty-one ä (two bytes each) keep twenty.
  std::string umlauts;
  for (int i = 0; i < 21; ++i) umlauts += "\xC3\xA4";
  // Twenty-one two-byte characters keep the first twenty, 40 bytes, so the cut never splits a
  // character.
  EXPECT_EQ(HTTrackName(umlauts), umlauts.substr(0, 40));
}

}  // namespace
