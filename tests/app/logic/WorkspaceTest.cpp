// The workspace without a window: adding HT files with their depth decisions,
// the view, the area, the figures and a run, then "Start over".

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/logic/ContourOutput.h"
#include "app/logic/DepthPreparation.h"
#include "app/logic/MapPicture.h"
#include "app/logic/ProjectTree.h"
#include "app/logic/WindowNumbers.h"
#include "app/logic/Workspace.h"
#include "formats/GPXFile.h"
#include "gridding/ShepardGridInterp.h"
#include "gridding/ShepardInterp.h"
#include "mapview/GPXDraw.h"
#include "model/GPX.h"
#include "platform/Dispatcher.h"
#include "tests/app/ScriptedDialogs.h"
#include "tests/app/logic/LogicSupport.h"
#include "tests/app/logic/WorkspaceProbe.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XmlOracle.h"

namespace {
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}
}  // namespace

class WorkspaceTest : public ::testing::Test {
protected:
  TScriptedDialogs dialogs;
  std::vector<std::string> log;
  THeadlessDispatcher windowThread;
  TWorkspace ws{dialogs, [this](const std::string& line) { log.push_back(line); }, RunSetup()};
  TTempFolder folder{"shoalwright_workspace"};

  TWorkspaceSetup RunSetup() {
    TWorkspaceSetup setup;
    setup.WindowThread = &windowThread;
    // The reference interpolator: what a run computes is checked, not how fast.
    setup.MakeInterpolator = [](auto coord, auto depth, double p, double maxR, double minR, TMessageBox* messages) {
      return std::make_unique<TShepardInterp>(coord, depth, p, maxR, minR, messages);
    };
    return setup;
  }

  const TBitmap& Picture(TPicture picture) const { return TWorkspaceProbe::Picture(ws, picture); }

  std::string HT(const std::string& name, const std::vector<TSegmentPoints>& segments) {
    const std::string path = folder.Path(name);
    EXPECT_TRUE(WriteHTFile(path, segments)) << path;
    return path;
  }

  // "Add Files..." with a map of 160 x 120 pixels.
  bool Add(const std::vector<std::string>& files, const TLoadOptions& options = {}) {
    return ws.AddFiles(files, options, {160, 120, true}).Interpolatable;
  }

  // Deletes the sample with the mouse, as "Delete Sample..." does.
  TMouseResult DeleteSample(TGPXtrkseg& segment, int index) {
    ws.SelectTreeObject(&segment);
    ws.ToggleDeleteSample();
    const TPoint4D2& p = *segment.GetPoint(index);
    const int x = TWorkspaceProbe::GPXView(ws).LoToX(p.Longitude), y = TWorkspaceProbe::GPXView(ws).LaToY(p.Latitude);
    ws.MouseMove(TMapKind::Source, {x, y, false, false});
    EXPECT_EQ(TWorkspaceProbe::GPXView(ws).wptSelection, &p);
    ws.MouseDown(TMapKind::Source, {x, y, true, false});
    return ws.MouseUp(TMapKind::Source, {x, y, false, false});
  }

  // "Interpolate" with these radii, pumped until the run has ended.
  TWorkspace::TRunOutcome Interpolate(const TRunRequest& request) { return Interpolate(ws, request); }
  TWorkspace::TRunOutcome Interpolate(TWorkspace& workspace, const TRunRequest& request) {
    bool finished = false;
    TInterpolationJob::TCallbacks callbacks;
    callbacks.Finished = [&] { finished = true; };
    if (!workspace.Interpolate(request, callbacks).Started) return {};
    EXPECT_TRUE(windowThread.PumpUntil([&] { return finished; }));
    EXPECT_FALSE(workspace.Interpolating());
    return workspace.CompleteInterpolation();
  }

  // A lawn-mower survey over a small square, depths growing eastward, and a
  // shore around it.
  std::vector<std::string> Lake() {
    std::vector<TSegmentPoints> lines;
    for (int row = 0; row < 6; ++row) {
      TSegmentPoints line;
      for (int col = 0; col <= 40; ++col) line.push_back({47.0 + row * 0.0008, 8.0 + col * 0.0002, 100.0 + col * 20});
      lines.push_back(line);
    }
    const TSegmentPoints shore = {{46.999, 7.999, 0}, {47.0052, 7.999, 0}, {47.0052, 8.0092, 0}, {46.999, 8.0092, 0},
                                  {46.999, 7.999, 0}};
    return {HT("shore.ht", {shore}), HT("survey.ht", lines)};
  }
};

TEST_F(WorkspaceTest, TypedDepthsAndOffsetsFollowTheRules) {
  struct TCase {
    const char* name;
    bool addDepth, addOffset;
    TSegmentPoints points;
    std::vector<std::optional<std::string>> answers;
    int prompts;
    std::int32_t maxdepth;
    std::vector<double> depths;  // of the segment after loading; one value: every point
  };
  const TCase cases[] = {
      {"unchecked: a shore line", false, false, Line(0, 0, 0), {}, 0, 0, {0}},
      {"typed depth", true, false, Line(0, 0, 0), {"350"}, 1, 350, {350}},
      {"negative depth becomes 0", true, false, Line(0, 0, 0), {"-20"}, 1, 0, {0}},
      {"readings: no depth prompt", true, false, Line(0, 400, 250), {}, 0, 400, {400, 250}},
      {"offset after removing zeros", false, true, Line(0, 400, 250), {"-50"}, 1, 350, {350, 200}},
      {"cancelled offset keeps 0", false, true, Line(0, 400, 250), {std::nullopt}, 1, 400, {400, 250}},
      {"not a number is asked again", true, false, Line(0, 0, 0), {"3.5", "x", "120"}, 3, 120, {120}},
      // Nothing deeper than any water: such a value is asked again.
      {"depth beyond any water", true, false, Line(0, 0, 0), {"1100001", "1100000"}, 2, 1100000, {1100000}},
      {"offset beyond any water", false, true, Line(0, 400, 250), {"2147483647", "1099601", "1099600"}, 3,
       1100000, {1100000, 1099850}},
      {"a large negative offset is fine", false, true, Line(0, 400, 250), {"-2147483648"}, 1,
       -2147483248, {400.0 - 2147483648.0, 250.0 - 2147483648.0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs = TScriptedDialogs();
    [[maybe_unused]] auto unlinked = ws.StartOver();
    for (const auto& a : c.answers) dialogs.inputAnswers.push_back(a);
    EXPECT_TRUE(Add({HT("case.ht", {c.points})}, {c.addDepth, c.addOffset, 30}));
    EXPECT_EQ(static_cast<int>(dialogs.OfKind("input").size()), c.prompts);
    EXPECT_TRUE(dialogs.Errors().empty());
    const auto segments = Segments(ws.GPXdata());
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0]->maxdepth, c.maxdepth);
    const std::vector<double> depths = Depths(*segments[0]);
    ASSERT_FALSE(depths.empty());
    if (c.depths.size() == 1)
      for (double d : depths) EXPECT_EQ(d, c.depths[0]);
    else
      EXPECT_EQ(depths, c.depths);
  }
}

TEST_F(WorkspaceTest, TheDepthPromptNamesTheFileAndTheTrackOncePerFile) {
  dialogs.inputAnswers = {"350", "-25"};
  Add({HT("shore.ht", {Line(0, 0, 0), Line(0, 0, 0)})}, {true, true, 30});
  const auto prompts = dialogs.OfKind("input");
  ASSERT_EQ(prompts.size(), 2u);
  const std::string track = ws.GPXdata().trk.GetTrack(0)->name;
  EXPECT_EQ(prompts[0].caption, "Apply depth to dataset");
  EXPECT_EQ(prompts[0].text, "shore.htTrack: Fixture Depth [cm]:");
  EXPECT_EQ(prompts[0].defaultValue, "0");
  EXPECT_EQ(prompts[1].caption, "Add value to dataset");
  EXPECT_EQ(prompts[1].text, "shore.htTrack: Fixture Add Depth [cm]:");
  for (const TGPXtrkseg* seg : Segments(ws.GPXdata())) EXPECT_EQ(seg->maxdepth, 325);
  EXPECT_EQ(TWorkspaceProbe::MaxDepth(ws), 325);
  EXPECT_EQ(TWorkspaceProbe::GPXView(ws).MaxDepth, 325);
  EXPECT_EQ(TWorkspaceProbe::GPXView(ws).GPXd, &ws.GPXdata());
}

// A depth or an offset that would take the data deeper than any water is refused
// in the prompt's own words, which name the largest value it takes.
TEST_F(WorkspaceTest, PromptsRefuseDepthsBeyondAnyWaterInTheirOwnWords) {
  dialogs.inputAnswers = {"2000000", "350", "1100000", "-25"};
  Add({HT("shore.ht", {Line(0, 0, 0)})}, {true, true, 30});
  const auto prompts = dialogs.OfKind("input");
  ASSERT_EQ(prompts.size(), 4u);
  EXPECT_EQ(prompts[1].text, "shore.htTrack: Fixture Depth [cm]:\nPlease enter a depth of at most 1100000 cm (11 000 m).");
  EXPECT_EQ(prompts[3].text, "shore.htTrack: Fixture Add Depth [cm]:\nPlease enter an offset of at most 1099650 cm: "
                             "a larger one makes the depth deeper than 11 000 m.");
  EXPECT_EQ(TWorkspaceProbe::MaxDepth(ws), 325);
  EXPECT_TRUE(dialogs.Errors().empty());
}

// A sounder's glitch deeper than any water loads, and the load says how many
// there are and where the first lies, so that the user can delete them.
TEST_F(WorkspaceTest, DepthsBeyondAnyWaterAreReportedWithTheFirstOnesPosition) {
  const std::string path = folder.Path("glitch.gpx");
  std::string points;
  for (int i = 0; i < 5; ++i) {
    const std::string depth = i == 2 || i == 4 ? "1000000000" : "350";
    points += "<trkpt lat=\"47.00" + std::to_string(i) + "\" lon=\"8.5\"><extensions><h:depth>" + depth +
              "</h:depth></extensions></trkpt>";
  }
  std::ofstream(path) << "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"test\" "
                         "xmlns=\"http://www.topografix.com/GPX/1/1\" xmlns:h=\"urn:shoalwright:depth:1\">"
                         "<trk><name>T</name><trkseg>" + points + "</trkseg></trk></gpx>";
  Add({path});
  EXPECT_EQ(TWorkspaceProbe::MaxDepth(ws), 1000000000);  // loaded all the same: the user decides
  const auto messages = dialogs.OfKind("message");
  ASSERT_EQ(messages.size(), 1u) << (dialogs.Errors().empty() ? "" : dialogs.Errors()[0]);
  EXPECT_EQ(messages[0].type, TMsgDlgType::mtWarning);
  EXPECT_EQ(messages[0].text, path + ": 2 depths are deeper than any water (11 000 m), the first 1000000000 cm at "
                                     "47.002000\u00B0 N, 8.500000\u00B0 E. The map and its contours would reach "
                                     "down to it: delete such samples with \"Delete Sample...\" of \"Edit "
                                     "Project...\".");
  EXPECT_TRUE(Contains(log, messages[0].text));

  // An ordinary lake says nothing of the kind.
  dialogs = TScriptedDialogs();
  Add(Lake());
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(WorkspaceTest, AFileThatFailsIsNamedAndTheOthersStillLoad) {
  const std::string first = HT("first.ht", {Line(0, 300, 200)});
  const std::string broken = folder.Path("lake.gpx");
  { std::ofstream(broken, std::ios::binary) << "<gpx><trk>"; }
  const std::string other = folder.Path("notes.txt");
  const std::string last = HT("LAST.HT", {Line(0, 500, 200)});
  int pumped = 0;
  TWorkspaceProbe::ResetRadii(ws);
  TWorkspaceProbe::SetLastInterpolationWidth(ws, 30);
  EXPECT_TRUE(ws.AddFiles({first, broken, other, last}, {}, {160, 120, true}, [&] { ++pumped; }).Interpolatable);
  EXPECT_EQ(pumped, 4);
  const auto errors = dialogs.Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].rfind(broken + " could not be read:\n", 0), 0u) << errors[0];
  EXPECT_EQ(errors[1], "File extension not supported: " + other);
  // Both HT files are in, the later one too, and the steps after the loop ran.
  EXPECT_EQ(ws.GPXdata().trk.Count(), 2);
  EXPECT_EQ(TWorkspaceProbe::MaxDepth(ws), 500);
  EXPECT_TRUE(ws.FileLoaded());
  EXPECT_EQ(TWorkspaceProbe::Last_udInterpolationWidth(ws), -1);
  EXPECT_EQ(TWorkspaceProbe::Last_udDontCareRadius(ws), -1);
  EXPECT_TRUE(Contains(log, "LoadHTFile: Trying to open " + last));
  EXPECT_TRUE(Contains(log, "LoadHTFile: GetMaxDepth is 500"));
}

// The dialogs of files that give nothing: counted nouns in the plural, and no
// empty line where the parser had nothing to say.
TEST_F(WorkspaceTest, RefusedFilesGetDialogsInPlainWords) {
  const auto write = [&](const std::string& name, const std::string& bytes) {
    const std::string path = folder.Path(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  };
  const std::string polygon =
      "<Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>8,47 8.1,47 8,47.1 8,47</coordinates>"
      "</LinearRing></outerBoundaryIs></Polygon></Placemark>";
  const std::string point = "<Placemark><Point><coordinates>8,47</coordinates></Point></Placemark>";
  const std::string multiLines =
      "<Placemark><MultiGeometry><LineString><coordinates>8,47 8.1,47</coordinates></LineString>"
      "<LineString><coordinates>8,47.1 8.1,47.1</coordinates></LineString></MultiGeometry></Placemark>";
  const std::string multiPolygon = "<Placemark><MultiGeometry>" +
                                   polygon.substr(11, polygon.size() - 11 - 12) + "</MultiGeometry></Placemark>";
  const std::string track = "<Placemark><gx:Track><gx:coord>8 47 0</gx:coord></gx:Track></Placemark>";
  const auto kml = [](const std::string& body) {
    return "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\">"
           "<Document>" + body + "</Document></kml>";
  };
  struct TCase {
    std::string file;
    std::string dialog;  // after the file's name
  };
  const TCase cases[] = {
      {write("one.kml", kml(polygon)), " holds no track lines (skipped: 1 polygon)"},
      {write("two.kml", kml(polygon + point + polygon + point)),
       " holds no track lines (skipped: 2 waypoints, 2 polygons)"},
      {write("multi.kml", kml(multiLines)),
       " holds no track lines (skipped: 1 placemark with its lines inside a MultiGeometry)"},
      {write("mixed.kml", kml(multiLines + multiLines + multiPolygon + track)),
       " holds no track lines (skipped: 2 placemarks with their lines inside a MultiGeometry, 1 polygon, "
       "1 placemark without a point or a line)"},
      {write("other.gpx", "<?xml version=\"1.0\"?>\n<kml/>"), " could not be read:\nFile not loaded"},
      {write("other.kml", "<gpx version=\"1.1\"/>"), " could not be read:\nFile not loaded"},
  };
  for (const TCase& c : cases) {
    dialogs = TScriptedDialogs();
    Add({c.file});
    const auto errors = dialogs.Errors();
    ASSERT_EQ(errors.size(), 1u) << c.file;
    EXPECT_EQ(errors[0], c.file + c.dialog);
    EXPECT_EQ(errors[0].find("\n\n"), std::string::npos) << errors[0];
  }
  EXPECT_FALSE(Contains(log, ""));
}

TEST_F(WorkspaceTest, AMissingOrRejectedFileAddsNothing) {
  const std::string bad = folder.Path("short.ht");
  { std::ofstream(bad, std::ios::binary) << "not an HT file"; }
  const TWorkspace::TAddedFiles added = ws.AddFiles({bad, folder.Path("missing.ht")}, {}, {160, 120, true});
  EXPECT_FALSE(added.Loaded);
  EXPECT_FALSE(added.Interpolatable);
  ASSERT_EQ(dialogs.Errors().size(), 1u);  // the reader's own refusal
  EXPECT_EQ(ws.GPXdata().trk.Count(), 0);
  // Nothing loaded: every command state as at start-up, and the map unbound.
  EXPECT_EQ(ws.CommandStates(), TCommandStates{});
  EXPECT_EQ(TWorkspaceProbe::GPXView(ws).GPXd, nullptr);
  EXPECT_FALSE(ws.FitView());
  EXPECT_FALSE(ws.ZoomIn());
  EXPECT_TRUE(Contains(log, "LoadHTFile: Appending HT Track: "));
  EXPECT_FALSE(Contains(log, "LoadHTFile: Trying to open " + folder.Path("missing.ht")));
}

// Anything that is no regular file is refused in words before it is opened, and
// never waited on: a named pipe, also behind a link, and a folder, each named as
// a track file. The file after them still loads.
TEST_F(WorkspaceTest, WhatIsNoRegularFileIsRefusedInWordsAndNeverOpened) {
  const std::string pipe = folder.Path("pipe.ht");
  const std::string link = folder.Path("link.gpx");
  const std::string dir = folder.Path("folder.kml");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(::symlink(pipe.c_str(), link.c_str()), 0);
  ASSERT_TRUE(std::filesystem::create_directory(dir));
  const std::string survey = HT("survey.ht", {Line(0, 300, 200)});

  std::future<bool> added = std::async(std::launch::async, [&] { return Add({pipe, link, dir, survey}); });
  if (added.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
    // A reader waits for a writer on the pipe: one comes and goes, so that the test ends.
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    added.wait();
    ADD_FAILURE() << "the load waited on the pipe";
  }
  EXPECT_TRUE(added.get());
  std::vector<std::string> refused;
  for (const std::string& path : {pipe, link, dir}) refused.push_back(path + " could not be read:\nNot a regular file");
  EXPECT_EQ(dialogs.Errors(), refused);
  EXPECT_EQ(ws.GPXdata().trk.Count(), 1);
  EXPECT_EQ(TWorkspaceProbe::MaxDepth(ws), 300);
  EXPECT_FALSE(Contains(log, "LoadHTFile: Trying to open " + pipe));
  EXPECT_TRUE(Contains(log, "Not a regular file"));
}

TEST_F(WorkspaceTest, FiguresAndRadiiFollowTheView) {
  Add({HT("survey.ht", {Line(0, 300, 200)})});
  const TMapFigures f = ws.UpdateMapInfo();
  EXPECT_EQ(f.MaxDepthText(), "Max Depth: 300 cm");
  EXPECT_EQ(f.StatusMaxDepth(), "300 cm");
  EXPECT_EQ(f.ImageSizeText(), "Screen Size: 160 x 120 px");
  EXPECT_GT(f.WidthM, 100);
  EXPECT_EQ(f.ResolutionText(), "Resolution: " + std::to_string(f.WidthM * 100 / 160) + " x " +
                                    std::to_string(f.HeightM * 100 / 120) + " cm");
  EXPECT_DOUBLE_EQ(TWorkspaceProbe::ThinningSteps(ws).Longitude, (TWorkspaceProbe::GPXView(ws).BBox.E - TWorkspaceProbe::GPXView(ws).BBox.O) / 160);
  EXPECT_DOUBLE_EQ(TWorkspaceProbe::ThinningSteps(ws).Latitude, (TWorkspaceProbe::GPXView(ws).BBox.N - TWorkspaceProbe::GPXView(ws).BBox.S) / 160);
  EXPECT_EQ(TMapFigures{}.ResolutionText(), "Resolution: 0 x 0 cm");

  TWorkspaceProbe::ApplyDontCareRadius(ws, 60);
  EXPECT_DOUBLE_EQ(TWorkspaceProbe::maxDontCareRadius(ws), std::fabs(TWorkspaceProbe::GPXView(ws).XToLo(1) - TWorkspaceProbe::GPXView(ws).XToLo(60)));
  EXPECT_DOUBLE_EQ(TWorkspaceProbe::minDontCareRadius(ws), std::fabs(TWorkspaceProbe::GPXView(ws).XToLo(0) - TWorkspaceProbe::GPXView(ws).XToLo(1)));
  EXPECT_EQ(TWorkspaceProbe::Last_udDontCareRadius(ws), 60);
  TWorkspaceProbe::ResetRadii(ws);
  EXPECT_EQ(TWorkspaceProbe::Last_udDontCareRadius(ws), -1);
  EXPECT_EQ(TWorkspaceProbe::Last_udInterpolationWidth(ws), -1);
  EXPECT_GT(TWorkspaceProbe::MetresPerPixel(ws), 0);
}

// The survey's deepest point deleted on the map, then the depth tracks deleted
// in the project window: "Max Depth" follows the data each time.
TEST_F(WorkspaceTest, TheMaximumDepthFollowsTheDataAfterADeletion) {
  TSegmentPoints survey;
  for (int i = 0; i <= 40; ++i) survey.push_back({47.0 + (i % 5) * 0.0005, 8.0 + i * 0.0002, 100.0 + i * 10});
  Add({HT("shore.ht", {Line(0, 0, 0)}), HT("survey.ht", {survey})});
  ASSERT_EQ(TWorkspaceProbe::MaxDepth(ws), 500);
  TGPX& data = TWorkspaceProbe::GPXdata(ws);

  TGPXtrkseg& line = *data.trk.GetTrack(1)->GetTrkSeg(0);
  const TMouseResult sample = DeleteSample(line, line.Count() - 1);  // the last point, the deepest
  EXPECT_EQ(TWorkspaceProbe::MaxDepth(ws), 490);
  EXPECT_EQ(TWorkspaceProbe::GPXView(ws).MaxDepth, 490);
  ASSERT_TRUE(sample.Figures.has_value());
  EXPECT_EQ(sample.Figures->MaxDepthText(), "Max Depth: 490 cm");
  EXPECT_EQ(sample.Figures->StatusMaxDepth(), "490 cm");

  ASSERT_TRUE(ws.SelectTreeObject(data.trk.GetTrack(1)->GetTrkSeg(0)));
  dialogs.messageAnswers.push_back(TModalResult::mrNo);
  EXPECT_FALSE(ws.DeleteSelection(TProjectTreeModel::Build(&ws.GPXdata(), true)).Figures.has_value());
  EXPECT_EQ(TWorkspaceProbe::MaxDepth(ws), 490);

  ASSERT_FALSE(ws.SelectTreeObject(data.trk.GetTrack(1)));  // a track is not drawn highlighted
  dialogs.messageAnswers.push_back(TModalResult::mrYes);
  const TMouseResult deleted = ws.DeleteSelection(TProjectTreeModel::Build(&ws.GPXdata(), true));
  EXPECT_EQ(dialogs.OfKind("message").back().text,
            "Are you sure that you want to delete the selected track \"Fixture\" ?");
  EXPECT_EQ(ws.GPXdata().trk.Count(), 1);
  EXPECT_TRUE(deleted.Redraw && deleted.RefreshTree);
  EXPECT_EQ(TWorkspaceProbe::MaxDepth(ws), 0);
  ASSERT_TRUE(deleted.Figures.has_value());
  EXPECT_EQ(deleted.Figures->MaxDepthText(), "Max Depth: 0 cm");
  // The shore line alone is no map.
  ASSERT_TRUE(TWorkspaceProbe::CannotInterpolate(ws).has_value());
  EXPECT_NE(TWorkspaceProbe::CannotInterpolate(ws)->find("maximum depth 0 cm"), std::string::npos);
}

// "Interpolate" as one operation: the area, the radii in the view's scale, the
// samples, the run and, at its end, the picture.
TEST_F(WorkspaceTest, ARunComputesTheDataAsEditedAndMakesThePicture) {
  TSegmentPoints survey;
  for (int i = 0; i <= 40; ++i) survey.push_back({47.0 + (i % 5) * 0.0005, 8.0 + i * 0.0002, 100.0 + i * 10});
  Add({HT("survey.ht", {survey})});
  TGPXtrkseg& seg = *TWorkspaceProbe::GPXdata(ws).trk.GetTrack(0)->GetTrkSeg(0);
  DeleteSample(seg, seg.Count() - 1);  // the last point, the deepest
  ASSERT_EQ(TWorkspaceProbe::MaxDepth(ws), 490);

  const TWorkspace::TRunOutcome outcome = Interpolate({30, 60, 0, 8, 2});
  ASSERT_TRUE(outcome.Completed);
  EXPECT_TRUE(outcome.MissingColumns.empty());
  EXPECT_TRUE(TWorkspaceProbe::InterpLoaded(ws));
  EXPECT_EQ(TWorkspaceProbe::InterpolatedMap(ws)->MaxDepth, 490);
  EXPECT_EQ(TWorkspaceProbe::GPXView(ws).ShadowMapTrackWidth, 30);
  EXPECT_DOUBLE_EQ(TWorkspaceProbe::maxDontCareRadius(ws), std::fabs(TWorkspaceProbe::GPXView(ws).XToLo(1) - TWorkspaceProbe::GPXView(ws).XToLo(60)));
  EXPECT_TRUE(TWorkspaceProbe::Job(ws)->MissingBands().empty());
  // The samples: the shore's, then every track point.
  EXPECT_EQ(TWorkspaceProbe::InCoord(ws)->size(), TWorkspaceProbe::ShoreCoord(ws).size() + static_cast<std::size_t>(seg.Count()));
  // Without smoothing the picture is the colour grid, shore lines aside.
  TBitmap grid;
  GridToPicture(TWorkspaceProbe::InterpolArray(ws), grid);
  const TBitmap& picture = Picture(TPicture::Interpolated);
  ASSERT_EQ(picture.Width(), 160);
  for (int y = 0; y < picture.Height(); y += 5)
    for (int x = 0; x < picture.Width(); x += 5) ASSERT_EQ(picture.Pixel(x, y), grid.Pixel(x, y)) << x << "," << y;

  auto unlinked = ws.StartOver();
  EXPECT_FALSE(ws.FileLoaded());
  EXPECT_FALSE(TWorkspaceProbe::InterpLoaded(ws));
  EXPECT_EQ(TWorkspaceProbe::MaxDepth(ws), 0);
  EXPECT_EQ(ws.GPXdata().trk.Count(), 0);
  EXPECT_EQ(unlinked.Loaded.trk.size(), 1u);
  EXPECT_TRUE(TWorkspaceProbe::InCoord(ws)->empty());
  EXPECT_FALSE(TWorkspaceProbe::InterpolatedMap(ws).has_value());
  EXPECT_EQ(TWorkspaceProbe::InterpolArray(ws).Width(), 0);
  EXPECT_TRUE(Picture(TPicture::Interpolated).Empty());
}

// Without an interpolator given, a run uses the fast grid interpolator.
TEST_F(WorkspaceTest, TheDefaultInterpolatorIsTheGridShepard) {
  TWorkspaceSetup plainSetup;
  plainSetup.WindowThread = &windowThread;
  const TWorkspace plain(dialogs, {}, plainSetup);
  const auto coord = std::make_shared<TPointList>(TPointList{{8.0f, 47.0f}, {8.001f, 47.001f}});
  const auto depth = std::make_shared<TValueList>(TValueList{100.0f, 300.0f});
  const std::unique_ptr<TDepthInterpolator> made =
      TWorkspaceProbe::MakeInterpolator(plain)(coord, depth, 8, 0.01, 1e-6, &dialogs);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(dynamic_cast<const TShepardGridInterp*>(made.get()), nullptr);
  // The reference interpolator this fixture's runs use is another one.
  const std::unique_ptr<TDepthInterpolator> reference =
      TWorkspaceProbe::MakeInterpolator(ws)(coord, depth, 8, 0.01, 1e-6, &dialogs);
  EXPECT_EQ(dynamic_cast<const TShepardGridInterp*>(reference.get()), nullptr);
}

// "ISO Map" as one operation: refused before anything is cleared; then the
// levels, the shore lines and the contour view bound at the map's area. While
// it traces (and pumps), what would change the view, the area or the run holds off.
TEST_F(WorkspaceTest, AContourTraceIsOneOperationAndHoldsTheViewAndTheAreaMeanwhile) {
  Add(Lake());
  EXPECT_FALSE(ws.TraceContours("100", {200, 150, true}, nullptr).Traced);
  ASSERT_EQ(dialogs.Errors().size(), 1u);
  EXPECT_NE(dialogs.Errors()[0].find("no interpolated map"), std::string::npos);
  ASSERT_TRUE(Interpolate({30, 60, 2, 8, 2}).Completed);

  struct THost : TIsoMapHost {
    TWorkspace& ws;
    int levels = 0;
    bool heldEveryTime = true;
    explicit THost(TWorkspace& w) : ws(w) {}
    void SetIsoProgressMax(int) override {}
    void SetIsoProgress(int) override {}
    void ProcessMessages() override {
      ++levels;
      const int width = TWorkspaceProbe::GPXView(ws).Width();
      heldEveryTime &= ws.Tracing();
      heldEveryTime &= !ws.MapResized(TMapKind::Source, {50, 40, true}).has_value();
      heldEveryTime &= TWorkspaceProbe::GPXView(ws).Width() == width;
      heldEveryTime &= !ws.TimerTick(35, 70, 999).ExtrapolationApplied;
      heldEveryTime &= !ws.ShowInterpolationArea();
      // The commands that would change what the tracer reads are refused in words.
      for (const auto& command : std::vector<std::function<void()>>{
               [&] { (void)ws.Interpolate({}, {}); }, [&] { (void)ws.StartOver(); },
               [&] { (void)ws.AddFiles({}, {}, {50, 40, true}); },
               [&] { (void)ws.TraceContours("100", {200, 150, true}, nullptr); },
               [&] { (void)ws.CompleteInterpolation(); }}) {
        try {
          command();
          heldEveryTime = false;
        } catch (const EWorkspaceBusy& e) {
          heldEveryTime &= std::string(e.what()).starts_with("\"ISO Map\" is tracing the contours: wait");
        }
      }
    }
    void UpdateIsoImage() override {}
  } host(ws);
  const TWorkspace::TContourAnswer traced = ws.TraceContours("100", {200, 150, true}, &host);
  ASSERT_TRUE(traced.Traced);
  EXPECT_GT(host.levels, 1);
  EXPECT_TRUE(host.heldEveryTime);
  EXPECT_FALSE(ws.Tracing());
  // The contour tracks, counted before the shore line joins them as a track of its own.
  const TGPX& contours = TWorkspaceProbe::IsoData(ws);
  ASSERT_EQ(contours.trk.Count(), traced.Tracks + 1);
  ASSERT_GT(traced.Tracks, 0);
  EXPECT_EQ(traced.Points, CountPoints(contours, kHTOverhead) - kHTOverhead * 2 -
                               contours.trk.GetTrack(traced.Tracks)->GetTrkSeg(0)->Count());
  EXPECT_TRUE(TWorkspaceProbe::IsoLoaded(ws));
  EXPECT_EQ(TWorkspaceProbe::IsoView(ws).GPXd, &contours);
  EXPECT_EQ(traced.ContourMode, mmMove);
  EXPECT_EQ(Picture(TPicture::Contour).Width(), 200);
  EXPECT_EQ(Picture(TPicture::IsoMap).Width(), TWorkspaceProbe::InterpolatedMap(ws)->Width);

  // A step that cannot be used clears nothing.
  dialogs.shown.clear();
  EXPECT_FALSE(ws.TraceContours(" 0", {200, 150, true}, nullptr).Traced);
  ASSERT_EQ(dialogs.Errors().size(), 1u);
  EXPECT_NE(dialogs.Errors()[0].find("whole number of centimetres"), std::string::npos);
  EXPECT_EQ(TWorkspaceProbe::IsoData(ws).trk.Count(), traced.Tracks + 1);
  EXPECT_FALSE(Picture(TPicture::IsoMap).Empty());

  // Nor does one that gives more levels than a trace may take (a sounder's glitch
  // of 10 000 km): refused at once, in words that say what step would do.
  dialogs.shown.clear();
  TWorkspaceProbe::InterpolatedMap(ws)->MaxDepth = 1000000000;
  EXPECT_FALSE(ws.TraceContours("100", {200, 150, true}, &host).Traced);
  ASSERT_EQ(dialogs.Errors().size(), 1u);
  EXPECT_EQ(dialogs.Errors()[0], TooManyLevelsError(1000000000, 100));
  EXPECT_EQ(TWorkspaceProbe::IsoData(ws).trk.Count(), traced.Tracks + 1);
  EXPECT_FALSE(Picture(TPicture::IsoMap).Empty());
}

// Which commands can act is answered from the workspace's state along the road.
TEST_F(WorkspaceTest, TheCommandStatesFollowTheRoad) {
  EXPECT_EQ(ws.CommandStates(), TCommandStates{});
  EXPECT_FALSE(ws.CommandStates().CanUseSourceMap());
  EXPECT_TRUE(ws.CommandStates().CanChangeData());
  Add(Lake());
  EXPECT_EQ(ws.CommandStates(), (TCommandStates{true, true, false, false, false, false}));

  bool finished = false;
  TInterpolationJob::TCallbacks callbacks;
  callbacks.Finished = [&] { finished = true; };
  ASSERT_TRUE(ws.Interpolate({30, 60, 2, 8, 2}, callbacks).Started);
  const TCommandStates running = ws.CommandStates();
  EXPECT_TRUE(running.Running);
  for (const bool can : {running.CanChangeData(), running.CanUseSourceMap(), running.CanInterpolate(),
                         running.CanUseInterpolatedMap(), running.CanUseContours()})
    EXPECT_FALSE(can);
  EXPECT_TRUE(running.CanEditData());  // the deletions touch nothing the workers read
  ASSERT_TRUE(windowThread.PumpUntil([&] { return finished; }));
  ASSERT_TRUE(ws.CompleteInterpolation().Completed);
  EXPECT_EQ(ws.CommandStates(), (TCommandStates{true, true, false, false, true, false}));

  struct THost : TIsoMapHost {
    TWorkspace& ws;
    std::optional<TCommandStates> whileTracing;
    explicit THost(TWorkspace& w) : ws(w) {}
    void SetIsoProgressMax(int) override {}
    void SetIsoProgress(int) override {}
    void ProcessMessages() override { whileTracing = ws.CommandStates(); }
    void UpdateIsoImage() override {}
  } host(ws);
  ASSERT_TRUE(ws.TraceContours("100", {200, 150, true}, &host).Traced);
  ASSERT_TRUE(host.whileTracing);
  EXPECT_TRUE(host.whileTracing->Tracing);
  EXPECT_FALSE(host.whileTracing->CanUseInterpolatedMap());
  EXPECT_FALSE(host.whileTracing->CanUseContours());
  EXPECT_EQ(ws.CommandStates(), (TCommandStates{true, true, false, false, true, true}));

  [[maybe_unused]] const auto unlinked = ws.StartOver();
  EXPECT_EQ(ws.CommandStates(), TCommandStates{});
}

// The project window runs the main window's "Add Files..." and "Save
// Project..." even while a command of the main window is in progress (a load
// pumps the windows' messages between its files), so those two wait for it;
// its deletions do not, and the main window's own buttons refuse with a word.
TEST(CommandStates, TheProjectWindowsMainCommandsWaitForACommandInProgress) {
  struct TCase {
    TCommandStates states;
    bool add, save;
  };
  TCommandStates loaded{true, true, false, false, false, false};
  TCommandStates loadedInCommand = loaded;
  loadedInCommand.InCommand = true;
  TCommandStates nothingInCommand;
  nothingInCommand.InCommand = true;
  TCommandStates running = loaded;
  running.Running = true;
  const TCase cases[] = {
      {TCommandStates{}, true, false}, {loaded, true, true},          {loadedInCommand, false, false},
      {nothingInCommand, false, false}, {running, false, false},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(c.states.CanAddFromProject(), c.add);
    EXPECT_EQ(c.states.CanSaveFromProject(), c.save);
    EXPECT_EQ(c.states.CanEditData(), c.states.Loaded);
  }
  EXPECT_TRUE(loadedInCommand.CanChangeData());
  EXPECT_TRUE(loadedInCommand.CanUseSourceMap());
}

// Through the workspace alone: a run's map is taken once, "Start over" drops the
// finished job, and nothing brings back a map of data that is gone.
TEST_F(WorkspaceTest, ACompletionCompletesOnceAndStartOverDropsTheFinishedJob) {
  Add(Lake());
  ASSERT_TRUE(Interpolate({30, 60, 2, 8, 2}).Completed);
  const int width = TWorkspaceProbe::InterpolatedMap(ws)->Width;
  EXPECT_FALSE(ws.CompleteInterpolation().Completed);  // a second changes nothing
  ASSERT_TRUE(TWorkspaceProbe::InterpolatedMap(ws));
  EXPECT_EQ(TWorkspaceProbe::InterpolatedMap(ws)->Mask.Width(), width);
  EXPECT_TRUE(ws.TraceContours("100", {200, 150, true}, nullptr).Traced);
  EXPECT_TRUE(dialogs.Errors().empty());

  [[maybe_unused]] const auto unlinked = ws.StartOver();
  EXPECT_EQ(TWorkspaceProbe::Job(ws), nullptr);
  EXPECT_FALSE(ws.CompleteInterpolation().Completed);
  EXPECT_FALSE(TWorkspaceProbe::InterpLoaded(ws));
  EXPECT_FALSE(TWorkspaceProbe::InterpolatedMap(ws));
  EXPECT_FALSE(ws.TraceContours("100", {200, 150, true}, nullptr).Traced);
  EXPECT_EQ(TWorkspaceProbe::IsoData(ws).trk.Count(), 0);
}

// "Create HT-File" beside the other saves: the state label's texts, a cancelled
// file skipped, a No to replacing one the end.
TEST_F(WorkspaceTest, CreateHTFilesTellsItsStatesAndEndsAtANo) {
  auto contours = std::make_unique<TGPX>();
  auto track = std::make_unique<TGPXtrk>();
  for (int s = 0; s < 250; ++s) track->Add(MakeSegment(TSegmentPoints(100, {47.0 + s * 1e-4, 8.0, 100})));
  contours->trk.Add(std::move(track));
  TWorkspaceProbe::ReplaceIsoData(ws, std::move(contours));
  std::vector<std::string> states;
  const auto show = [&](const std::string& state) { states.push_back(state); };

  dialogs.saveAnswers = {std::nullopt, folder.Path("001.ht")};
  ws.CreateHTFiles("Lake", show);
  EXPECT_EQ(states,
            (std::vector<std::string>{"Checking dataset...", "Writing to HT file...", "1 of 2 files written"}));
  EXPECT_FALSE(std::filesystem::exists(folder.Path("000.ht")));
  EXPECT_TRUE(std::filesystem::exists(folder.Path("001.ht")));
  EXPECT_TRUE(dialogs.OfKind("show").empty());  // the instructions only for a complete set

  states.clear();
  dialogs = TScriptedDialogs();
  dialogs.saveAnswers = {folder.Path("000.ht"), folder.Path("001.ht")};
  dialogs.messageAnswers = {TModalResult::mrNo};
  ws.CreateHTFiles("Lake", show);
  EXPECT_EQ(states,
            (std::vector<std::string>{"Checking dataset...", "Writing to HT file...", "1 of 2 files written"}));
  EXPECT_EQ(dialogs.OfKind("message").at(0).text, "Overwrite existing " + folder.Path("001.ht") + " ?");
  EXPECT_TRUE(dialogs.OfKind("show").empty());
}

// What "Save Project..." and "Save Tracks..." write reads in an independent
// reader: every loaded point, as thinned by the run, and every traced one.
TEST_F(WorkspaceTest, TheSavedGPXFilesReadInAnIndependentReader) {
  Add(Lake());
  ASSERT_TRUE(Interpolate({30, 60, 2, 8, 2}).Completed);
  ASSERT_TRUE(ws.TraceContours("100", {200, 150, true}, nullptr).Traced);
  dialogs.saveAnswers = {folder.Path("project.gpx"), folder.Path("contours")};
  ws.SaveProject();
  ws.SaveContourTracks();
  ASSERT_TRUE(dialogs.Errors().empty());

  const auto points = [](const TGPX& data) {
    int n = 0;
    for (const TGPXtrkseg* segment : Segments(data)) n += segment->Count();
    return n;
  };
  const struct {
    std::string path;
    const TGPX& data;
  } saved[] = {{folder.Path("project.gpx"), ws.GPXdata()}, {folder.Path("contours.gpx"), TWorkspaceProbe::IsoData(ws)}};
  for (const auto& [path, data] : saved) {
    SCOPED_TRACE(path);
    const TXmlOracleResult check = TXmlOracle::WellFormed(path);
    ASSERT_TRUE(check.Ok()) << check.errors;
    const auto xpath = [&](const std::string& expression) {
      return TXmlOracle::Run({"--xpath", expression}, path).output;
    };
    ASSERT_GT(points(data), 0);
    EXPECT_EQ(xpath("count(//*[local-name()='trk'])"), std::to_string(data.trk.Count()) + "\n");
    EXPECT_EQ(xpath("count(//*[local-name()='trkpt'])"), std::to_string(points(data)) + "\n");
    const TGPXtrkseg& last = *Segments(data).back();
    EXPECT_EQ(xpath("string((//*[local-name()='depth'])[last()])"),
              TGPXFile::FormatDepth(last.GetPoint(last.Count() - 1)->HBdepth) + "\n");
  }
}

// While a run is going on nothing may change or free what its workers use:
// each command that would is refused in words the window shows and changes
// nothing, and the run ends whole. Once the run has ended, stopped or not,
// they work again.
TEST_F(WorkspaceTest, ARunRefusesWhatWouldChangeItsInputUntilItHasEnded) {
  Add(Lake());
  // Before each column a worker waits for its step to run in the window
  // thread, so every band stays alive until the test pumps.
  struct TSteps : TInterpolationProgress {
    int count = 0;
    void StepProgress() override { ++count; }
  } steps;
  bool finished = false;
  TInterpolationJob::TCallbacks callbacks;
  callbacks.Finished = [&] { finished = true; };
  callbacks.Progress = &steps;
  const TRunRequest request{30, 60, 0, 8, 2};
  ASSERT_TRUE(ws.Interpolate(request, callbacks).Started);
  ASSERT_TRUE(ws.Interpolating());
  const TInterpolationJob* job = TWorkspaceProbe::Job(ws);
  const int tracks = ws.GPXdata().trk.Count();
  const std::size_t dialogsShown = dialogs.shown.size();
  const std::string more = HT("more.ht", {Line(0, 300, 200)});

  const auto refusal = [](const std::string& then) {
    return "An interpolation is running: wait until it has ended, then " + then + ".";
  };
  struct TRefused {
    const char* name;
    std::function<void()> call;
    const char* then;
  };
  const TRefused refused[] = {
      {"Interpolate", [&] { (void)ws.Interpolate(request, {}); }, "interpolate again"},
      {"StartOver", [&] { (void)ws.StartOver(); }, "start over"},
      {"AddFiles", [&] { (void)Add({more}); }, "add the files"},
      {"TraceContours", [&] { (void)ws.TraceContours("100", {200, 150, true}, nullptr); }, "trace the contours"},
  };
  for (const TRefused& r : refused) {
    try {
      r.call();
      ADD_FAILURE() << r.name << " was not refused";
    } catch (const EWorkspaceBusy& e) {
      EXPECT_EQ(e.what(), refusal(r.then)) << r.name;
    }
  }
  EXPECT_FALSE(ws.CompleteInterpolation().Completed);  // the workers still read its mask
  EXPECT_EQ(TWorkspaceProbe::Job(ws), job);
  EXPECT_TRUE(ws.FileLoaded());
  EXPECT_EQ(ws.GPXdata().trk.Count(), tracks);
  EXPECT_EQ(TWorkspaceProbe::InterpolArray(ws).Width(), TWorkspaceProbe::GPXView(ws).Width());
  EXPECT_EQ(dialogs.shown.size(), dialogsShown);

  ASSERT_TRUE(windowThread.PumpUntil([&] { return finished; }));
  ASSERT_TRUE(ws.CompleteInterpolation().Completed);
  EXPECT_TRUE(TWorkspaceProbe::Job(ws)->MissingBands().empty());
  EXPECT_EQ(steps.count, TWorkspaceProbe::GPXView(ws).Width());  // every column, once

  // A stopped run refuses until its running bands have ended, and leaves no map.
  finished = false;
  ASSERT_TRUE(ws.Interpolate(request, callbacks).Started);
  ws.StopInterpolation();
  EXPECT_THROW((void)ws.StartOver(), EWorkspaceBusy);
  ASSERT_TRUE(windowThread.PumpUntil([&] { return finished; }));
  EXPECT_FALSE(ws.CompleteInterpolation().Completed);

  EXPECT_TRUE(Add({more}));
  EXPECT_EQ(ws.GPXdata().trk.Count(), tracks + 1);
  (void)ws.StartOver();
  EXPECT_FALSE(ws.FileLoaded());
}

TEST_F(WorkspaceTest, NoRunWithoutFilesDepthOrPixels) {
  EXPECT_FALSE(ws.Interpolate({}, {}).Started);  // nothing loaded: not even a word
  EXPECT_TRUE(dialogs.shown.empty());

  Add({HT("shore.ht", {Line(0, 0, 0)})});
  ASSERT_TRUE(TWorkspaceProbe::CannotInterpolate(ws).has_value());
  EXPECT_NE(TWorkspaceProbe::CannotInterpolate(ws)->find("maximum depth 0 cm"), std::string::npos);
  EXPECT_FALSE(ws.Interpolate({}, {}).Started);
  EXPECT_EQ(dialogs.Errors(), std::vector<std::string>{*TWorkspaceProbe::CannotInterpolate(ws)});
  EXPECT_EQ(TWorkspaceProbe::Job(ws), nullptr);

  Add({HT("survey.ht", {Line(0, 300, 200)})});
  ASSERT_FALSE(TWorkspaceProbe::CannotInterpolate(ws).has_value());
  TWorkspaceProbe::GPXView(ws).Resize(0, 0);
  ASSERT_TRUE(TWorkspaceProbe::CannotInterpolate(ws).has_value());
  EXPECT_NE(TWorkspaceProbe::CannotInterpolate(ws)->find("no pixels"), std::string::npos);
}

TEST_F(WorkspaceTest, TheTimerAppliesEachRadiusOnceAndAChangeOfTheViewAgain) {
  EXPECT_FALSE(ws.TimerTick(30, 60, 999).ExtrapolationApplied);  // nothing loaded
  Add({HT("survey.ht", {Line(0, 300, 200)})});

  TWorkspace::TTick tick = ws.TimerTick(30, 55, 999);
  EXPECT_TRUE(tick.ExtrapolationApplied);
  EXPECT_EQ(TWorkspaceProbe::GPXView(ws).ShadowMapTrackWidth, 30);
  EXPECT_TRUE(tick.DontCareApplied);
  EXPECT_EQ(tick.DontCare, 60);  // twice the extrapolation radius, not the 55 read before: the field shows it
  EXPECT_DOUBLE_EQ(tick.MetresPerPixel, TWorkspaceProbe::MetresPerPixel(ws));
  tick = ws.TimerTick(30, 60, 999);
  EXPECT_FALSE(tick.ExtrapolationApplied || tick.DontCareApplied);
  tick = ws.TimerTick(30, 50, 999);  // typed
  EXPECT_FALSE(tick.ExtrapolationApplied);
  EXPECT_EQ(tick.DontCare, 50);
  EXPECT_EQ(ws.TimerTick(600, 50, 999).DontCare, 999);  // as far as the field goes

  // A new pen rebuilds the area and its preview at once.
  const auto masked = [this] {
    int n = 0;
    for (int x = 0; x < TWorkspaceProbe::ShadowArray(ws).Width(); ++x)
      for (int y = 0; y < TWorkspaceProbe::ShadowArray(ws).Height(); ++y) n += TWorkspaceProbe::ShadowArray(ws)[x][y];
    return n;
  };
  ws.TimerTick(30, 60, 999);
  const int wide = masked();
  ws.TimerTick(5, 10, 999);
  EXPECT_LT(masked(), wide);
  // The preview: the tracks over the grey strokes of the new pen.
  const TBitmap& preview = Picture(TPicture::Interpolated);
  const TBitmap& tracks = Picture(TPicture::Source);
  ASSERT_EQ(preview.Width(), tracks.Width());
  ASSERT_EQ(preview.Height(), tracks.Height());
  for (int y = 0; y < preview.Height(); ++y)
    for (int x = 0; x < preview.Width(); ++x)
      ASSERT_EQ(preview.Pixel(x, y), tracks.Pixel(x, y) != 0xFFFFFF ? tracks.Pixel(x, y) : TWorkspaceProbe::ShadowMap(ws).Pixel(x, y));
  ws.TimerTick(600, 50, 999);

  // A refit puts the typed don't-care radius into the new scale; a zoom step
  // applies the extrapolation radius again, which resets the don't-care radius.
  TWorkspaceProbe::ViewChanged(ws, TViewChange::Refitted);
  EXPECT_EQ(TWorkspaceProbe::Last_udDontCareRadius(ws), -1);
  EXPECT_EQ(TWorkspaceProbe::Last_udInterpolationWidth(ws), 600);
  EXPECT_EQ(ws.TimerTick(600, 50, 999).DontCare, 50);
  ws.ZoomIn();
  EXPECT_EQ(TWorkspaceProbe::Last_udInterpolationWidth(ws), -1);
  EXPECT_EQ(TWorkspaceProbe::Last_udDontCareRadius(ws), -1);
  // A zoom rectangle too.
  ws.TimerTick(30, 60, 999);
  ws.ToggleZoom(TMapKind::Source);
  ws.MouseDown(TMapKind::Source, {20, 20, true, false});
  const TMouseResult zoomed = ws.MouseUp(TMapKind::Source, {120, 90, false, false});
  EXPECT_TRUE(zoomed.RebuildMask);
  EXPECT_TRUE(zoomed.Figures.has_value());
  EXPECT_EQ(TWorkspaceProbe::Last_udInterpolationWidth(ws), -1);
  EXPECT_EQ(TWorkspaceProbe::Last_udDontCareRadius(ws), -1);
}

// Every change of scale puts both radius labels into the new scale at the next
// tick: a fit after a zoom shows the extrapolation radius in metres of the fit.
TEST_F(WorkspaceTest, BothRadiusLabelsFollowEveryChangeOfScale) {
  Add(Lake());
  std::vector<std::string> extrapolationLabels;
  const auto tickShows = [&](const std::string& after) {
    const TWorkspace::TTick tick = ws.TimerTick(30, 60, 999);
    ASSERT_TRUE(tick.Labels) << after;
    const double metresPerPixel = TWorkspaceProbe::MetresPerPixel(ws);
    EXPECT_EQ(tick.Labels->Extrapolation, RadiusText(30, metresPerPixel)) << after;
    EXPECT_EQ(tick.Labels->DontCare, RadiusText(60, metresPerPixel)) << after;
    extrapolationLabels.push_back(tick.Labels->Extrapolation);
    EXPECT_FALSE(ws.TimerTick(30, 60, 999).Labels) << after;  // nothing changed since
  };
  tickShows("the load");
  ws.ZoomIn();
  tickShows("Zoom In");
  ws.FitView();
  tickShows("Fit to Screen");
  ws.MapResized(TMapKind::Source, {320, 240, true});
  tickShows("a resize");
  ws.ToggleZoom(TMapKind::Source);
  ws.MouseDown(TMapKind::Source, {20, 20, true, false});
  ws.MouseUp(TMapKind::Source, {120, 90, false, false});
  tickShows("a zoom rectangle");
  EXPECT_EQ(extrapolationLabels[0], extrapolationLabels[2]);  // the fit is the load's scale again
  EXPECT_NE(extrapolationLabels[1], extrapolationLabels[2]);
  EXPECT_NE(extrapolationLabels[3], extrapolationLabels[4]);
}

TEST_F(WorkspaceTest, TheWaterColoursReachBothViewsAndTheNextRun) {
  Add({HT("survey.ht", {Line(0, 300, 200)})});
  TWorkspaceProbe::SetWaterColours(ws, 0x112233, 0x445566);
  for (const TGPXDraw* view : {&TWorkspaceProbe::GPXView(ws), &TWorkspaceProbe::IsoView(ws)}) {
    EXPECT_EQ(view->DepthColorShallow, TColor{0x112233});
    EXPECT_EQ(view->DepthColorDeep, TColor{0x445566});
  }
  EXPECT_EQ(ws.clShallowWater(), TColor{0x112233});
  EXPECT_EQ(ws.clDeepWater(), TColor{0x445566});
  // Drawn anew: the stroke from the deepest point is in the new deep colour.
  const TBitmap& picture = Picture(TPicture::Source);
  bool deepStroke = false;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) deepStroke |= picture.Pixel(x, y) == 0x445566;
  EXPECT_TRUE(deepStroke);

  // The status bar's panels: the dialog starts at the colour it changes.
  dialogs.colorAnswers = {std::nullopt, TColor{0x0000FF}};
  EXPECT_FALSE(ws.PickWaterColour(false));
  EXPECT_TRUE(ws.PickWaterColour(true));
  EXPECT_EQ(dialogs.OfKind("color")[0].initialColor, TColor{0x445566});
  EXPECT_EQ(dialogs.OfKind("color")[1].initialColor, TColor{0x112233});
  EXPECT_EQ(ws.clShallowWater(), TColor{0x0000FF});
  EXPECT_EQ(ws.clDeepWater(), TColor{0x445566});
}

TEST_F(WorkspaceTest, AViewBoundWhileHiddenIsFittedOnceAtTheFirstSizeItIsShownWith) {
  ws.AddFiles({HT("survey.ht", {Line(0, 300, 200)})}, {}, {100, 30, false});  // a page never laid out
  EXPECT_TRUE(ws.FitPending(TMapKind::Source));
  ws.MapResized(TMapKind::Source, {120, 40, false});  // still hidden
  EXPECT_TRUE(ws.FitPending(TMapKind::Source));
  const std::optional<TMapFigures> shown = ws.MapResized(TMapKind::Source, {400, 300, true});
  EXPECT_FALSE(ws.FitPending(TMapKind::Source));
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->ImageSizeText(), "Screen Size: 400 x 300 px");
  EXPECT_EQ(TWorkspaceProbe::ShadowArray(ws).Width(), 400);  // the area is of the map as shown
  TGPXDraw fitted;
  TBitmap reference;
  fitted.GPXd = &TWorkspaceProbe::GPXdata(ws);
  BindAndFit(fitted, reference, 400, 300);
  EXPECT_EQ(TWorkspaceProbe::GPXView(ws).BBox.Rm, fitted.BBox.Rm);
  EXPECT_EQ(TWorkspaceProbe::GPXView(ws).BBox.O, fitted.BBox.O);
  // Shown, the map keeps its area when resized again.
  ws.MapResized(TMapKind::Source, {300, 200, true});
  EXPECT_EQ(TWorkspaceProbe::GPXView(ws).BBox.Rm, fitted.BBox.Rm);
  EXPECT_EQ(TWorkspaceProbe::GPXView(ws).Width(), 300);
  EXPECT_EQ(Picture(TPicture::Source).Width(), 300);
}
