// "Add Files..." with HT files: the depth preparation, the prompts, the view and
// the interpolation area it rebuilds.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <fstream>

#include "app/StandInControls.h"
#include "mapview/GPXDraw.h"
#include "tests/app/FormSupport.h"


// Both lines carry zero depth, so with cbAddDepth checked the typed "350" becomes every point's
// HBdepth and each segment's maxdepth. The load then enables interpolation and the track buttons,
// and shows 350 cm in status panel 4 and in both depth labels.
TEST_F(FormTest, AnHtFileWithoutDepthGetsTheTypedDepth) {
  const std::string file = WriteHT("shore.ht", {Line(0, 0, 0), Line(0, 0, 0)});
  Find<QCheckBox>("cbAddDepth")->setChecked(true);
  dialogs.inputAnswers = {"350"};
  AddFiles({file});

  const auto prompts = dialogs.OfKind("input");
  ASSERT_EQ(prompts.size(), 1u);  // one prompt for the whole file
  EXPECT_EQ(prompts[0].caption, "Apply depth to dataset");
  const std::string track = Ws().GPXdata().trk.GetTrack(0)->name;
  // The prompt runs the file name straight into "Track: " and the track name, with nothing between
  // them, and offers "0" as its default.
  EXPECT_EQ(prompts[0].text, "shore.htTrack: " + track + " Depth [cm]:");
  EXPECT_EQ(prompts[0].defaultValue, "0");
  for (const TGPXtrkseg* seg : Segments(Ws().GPXdata())) {
    EXPECT_EQ(seg->maxdepth, 350);
    for (const TPoint4D2& p : *seg) EXPECT_EQ(p.HBdepth, 350);
  }
  EXPECT_EQ(TWorkspaceProbe::MaxDepth(Ws()), 350);
  EXPECT_TRUE(Find<QPushButton>("btnInterpolate")->isEnabled());
  EXPECT_TRUE(Ws().FileLoaded());
  for (QPushButton* b : {Find<QPushButton>("btnTrkFit"), Find<QPushButton>("btnTrkZoom"), Find<QPushButton>("btnTrkZoomIn"), Find<QPushButton>("btnTrkZoomOut"),
                         Find<QPushButton>("btnTrkSaveGPX")})
    EXPECT_TRUE(b->isEnabled());
  EXPECT_EQ(Find<TStatusBar>("sbMain")->PanelText(4), "350 cm");
  EXPECT_EQ(Find<QLabel>("lblMaxDepth")->text(), "Max Depth: 350 cm");
  EXPECT_EQ(Find<QLabel>("lblMaxDepth1")->text(), "Max Depth: 350 cm");
}

// Only the prompt's caption and wording are pinned here; the 350 cm checked afterwards is what the
// workspace reports once the typed -50 is applied.
TEST_F(FormTest, TheOffsetCheckBoxAsksForAnOffset) {
  // The depth decisions themselves are the workspace's; here the check box reaches them.
  Find<QCheckBox>("cbAddOffset")->setChecked(true);
  dialogs.inputAnswers = {"-50"};
  AddFiles({WriteHT("offset.ht", {Line(0, 400, 250)})});
  ASSERT_EQ(dialogs.OfKind("input").size(), 1u);
  EXPECT_EQ(dialogs.OfKind("input")[0].caption, "Add value to dataset");
  EXPECT_NE(dialogs.OfKind("input")[0].text.find("offset.htTrack: "), std::string::npos);
  EXPECT_TRUE(dialogs.OfKind("input")[0].text.ends_with(" Add Depth [cm]:"));
  EXPECT_EQ(TWorkspaceProbe::MaxDepth(Ws()), 350);
  EXPECT_EQ(Find<QLabel>("lblMaxDepth")->text(), "Max Depth: 350 cm");
}

// Files of one command are handled in the order given, and each failure is reported on its own.
// The .txt is refused by its extension and the .gpx holding only "<kml/>" by its reader. The HT
// file between them still loads, its extension matched regardless of case.
TEST_F(FormTest, AddFilesDispatchesByExtensionAndGoesOnAfterAnError) {
  const std::string ht = WriteHT("Depth.HT", {Line(0, 300, 200)});
  const std::string other = Path("notes.txt");
  const std::string gpx = Path("lake.gpx");
  { std::ofstream(gpx, std::ios::binary) << "<kml/>"; }
  AddFiles({other, ht, gpx});
  const auto errors = dialogs.Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "File extension not supported: " + other);
  // A reader's failure shows as the path, " could not be read:" and, on a new line, the reason.
  EXPECT_EQ(errors[1], gpx + " could not be read:\nFile not loaded");
  EXPECT_EQ(Ws().GPXdata().trk.Count(), 1);  // the upper-case .HT was read
  EXPECT_EQ(TWorkspaceProbe::MaxDepth(Ws()), 300);

  const auto log = form->LogLines();
  EXPECT_TRUE(HasLine(log, "LoadHTFile: Trying to open " + ht));
  EXPECT_TRUE(HasLine(log, "LoadHTFile: Appending HT Track: Fixture"));  // the name written into the file
  EXPECT_TRUE(HasLine(log, "LoadHTFile: GetMaxDepth is 300"));
  EXPECT_TRUE(HasLine(log, "LoadHTFile: Track has valid depth readings"));
  EXPECT_TRUE(HasLine(log, "LoadHTFile: Removing all 0m readings"));

  const auto open = dialogs.OfKind("open");
  ASSERT_EQ(open.size(), 1u);
  // One open dialog serves the whole command; its filter is a description, a bar, then the
  // patterns joined by semicolons.
  EXPECT_EQ(open[0].filter, "GPX, KML or HT files|*.gpx;*.kml;*.ht");
}

TEST_F(FormTest, ACancelledDialogChangesNothing) {
  form->btnAddFilesClick();  // nothing scripted: cancelled
  EXPECT_FALSE(Ws().FileLoaded());
  EXPECT_FALSE(Find<QPushButton>("btnTrkFit")->isEnabled());
  // No view is bound, since GPXd stays null, and the form is enabled again with no busy cursor
  // left behind.
  EXPECT_EQ(TWorkspaceProbe::GPXView(Ws()).GPXd, nullptr);
  EXPECT_TRUE(form->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// One load sizes the view, the shadow array and the "Screen Size" label after the GPXImage
// control.
TEST_F(FormTest, AddingFilesBindsTheViewAndBuildsTheArea) {
  AddFiles({WriteSurvey("survey.ht")});
  const int W = TWorkspaceProbe::GPXView(Ws()).Width();
  const int H = TWorkspaceProbe::GPXView(Ws()).Height();
  EXPECT_EQ(W, Find<TImage>("GPXImage")->width());
  EXPECT_EQ(H, Find<TImage>("GPXImage")->height());
  EXPECT_EQ(TWorkspaceProbe::ShadowArray(Ws()).Width(), W);
  EXPECT_EQ(TWorkspaceProbe::ShadowArray(Ws()).Height(), H);
  EXPECT_EQ(Find<QLabel>("lblImageSize")->text().toStdString(),
            "Screen Size: " + std::to_string(W) + " x " + std::to_string(H) + " px");
  EXPECT_TRUE(Find<QLabel>("lblMapSize")->text().startsWith("Area: "));
  EXPECT_TRUE(Find<QLabel>("lblResolution")->text().endsWith(" cm"));
  // The thinning steps are degrees per screen pixel, both extents divided by the width W: a box
  // 0.01° wide shown 500 px wide gives a longitude step of 0.00002.
  EXPECT_DOUBLE_EQ(TWorkspaceProbe::ThinningSteps(Ws()).Longitude, (TWorkspaceProbe::GPXView(Ws()).BBox.E - TWorkspaceProbe::GPXView(Ws()).BBox.O) / W);
  EXPECT_DOUBLE_EQ(TWorkspaceProbe::ThinningSteps(Ws()).Latitude, (TWorkspaceProbe::GPXView(Ws()).BBox.N - TWorkspaceProbe::GPXView(Ws()).BBox.S) / W);
  // No shore line: the strokes are the area, no zero-depth samples.
  int masked = 0;
  for (int x = 0; x < W; ++x)
    for (int y = 0; y < H; ++y) masked += TWorkspaceProbe::ShadowArray(Ws())[x][y];
  EXPECT_GT(masked, 0);
  EXPECT_TRUE(TWorkspaceProbe::ShoreCoord(Ws()).empty());
}

// Each tick applies the radii. The don't-care field shows twice the interpolation width, 60 for
// 30. The stored radii are longitude distances: the max from pixel 1 to pixel 60, the min one
// pixel.
TEST_F(FormTest, TheTimerAppliesTheRadii) {
  AddFiles({WriteSurvey("survey.ht")});
  form->Timer1Timer();
  EXPECT_EQ(TWorkspaceProbe::Last_udInterpolationWidth(Ws()), 30);
  EXPECT_EQ(Find<QLineEdit>("edtDontCareRadius")->text(), "60");
  EXPECT_TRUE(Find<QLabel>("lblInterpolationWidth")->text().startsWith("px = "));
  EXPECT_TRUE(Find<QLabel>("lblInterpolationWidth")->text().endsWith("m"));
  EXPECT_DOUBLE_EQ(TWorkspaceProbe::maxDontCareRadius(Ws()), std::fabs(TWorkspaceProbe::GPXView(Ws()).XToLo(1) - TWorkspaceProbe::GPXView(Ws()).XToLo(60)));
  EXPECT_DOUBLE_EQ(TWorkspaceProbe::minDontCareRadius(Ws()), std::fabs(TWorkspaceProbe::GPXView(Ws()).XToLo(0) - TWorkspaceProbe::GPXView(Ws()).XToLo(1)));
  EXPECT_EQ(TWorkspaceProbe::GPXView(Ws()).ShadowMapTrackWidth, 30);

  Find<TUpDown>("udInterpolationWidth")->Click(1);  // 35
  Find<QTabWidget>("pcMain")->setCurrentIndex(3);
  form->Timer1Timer();
  // Applying the radius runs the Interpolated Map page's show handler, whatever page shows.
  EXPECT_EQ(Find<TStatusBar>("sbMain")->PanelText(0), "Generate an interpolated map");
  // The new width 35 reaches the view's shadow-map pen, and the don't-care field doubles it to 70.
  EXPECT_EQ(TWorkspaceProbe::GPXView(Ws()).ShadowMapTrackWidth, 35);
  EXPECT_EQ(Find<QLineEdit>("edtDontCareRadius")->text(), "70");

  Find<QLineEdit>("edtDontCareRadius")->setText("50");  // typed: kept until the extrapolation radius changes
  form->Timer1Timer();
  EXPECT_EQ(Find<QLineEdit>("edtDontCareRadius")->text(), "50");
  EXPECT_DOUBLE_EQ(TWorkspaceProbe::maxDontCareRadius(Ws()), std::fabs(TWorkspaceProbe::GPXView(Ws()).XToLo(1) - TWorkspaceProbe::GPXView(Ws()).XToLo(50)));

  // Zoom In re-applies the extrapolation radius at the next tick, over a typed
  // don't-care radius too.
  form->btnTrkZoomInClick();
  form->Timer1Timer();
  EXPECT_EQ(Find<QLineEdit>("edtDontCareRadius")->text(), "70");
  EXPECT_DOUBLE_EQ(TWorkspaceProbe::maxDontCareRadius(Ws()), std::fabs(TWorkspaceProbe::GPXView(Ws()).XToLo(1) - TWorkspaceProbe::GPXView(Ws()).XToLo(70)));
}

TEST_F(FormTest, NumbersInTheWindowUseTheUsersDecimalSeparator) {
  AddFiles({WriteSurvey("survey.ht")});
  // The German locale applies only around the tick and the interpolation; PumpUntil runs the
  // interpolation's posted calls on this thread until it reports it is done.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  form->Timer1Timer();
  form->btnInterpolateClick();
  ASSERT_TRUE(form->Dispatcher().PumpUntil([this] { return !form->Interpolating(); }));
  QLocale::setDefault(saved);
  EXPECT_TRUE(Find<QLabel>("lblInterpolationWidth")->text().contains(QLatin1Char(','))) << Find<QLabel>("lblInterpolationWidth")->text().toStdString();
  bool logged = false;
  for (const std::string& line : form->LogLines())
    if (line.rfind("Interpolate: minDontCareRadius is ", 0) == 0) logged = line.find(',') != std::string::npos;
  EXPECT_TRUE(logged);
}

// The radius is first recorded at the fitted scale. A zoom in, made directly on the view and
// reported as Refitted, makes the same 50 px cover fewer degrees. Fit to Screen must then bring
// back exactly the first value.
TEST_F(FormTest, FitToScreenPutsATypedDontCareRadiusIntoTheNewScale) {
  AddFiles({WriteSurvey("survey.ht")});
  form->Timer1Timer();
  Find<QLineEdit>("edtDontCareRadius")->setText("50");
  form->Timer1Timer();
  const double fitted = TWorkspaceProbe::maxDontCareRadius(Ws());
  // Zoomed in, and the radius put into that scale; then fitted again.
  ASSERT_TRUE(TWorkspaceProbe::GPXView(Ws()).ZoomIn());
  TWorkspaceProbe::GPXView(Ws()).Redraw();
  TWorkspaceProbe::ViewChanged(Ws(), TViewChange::Refitted);
  form->Timer1Timer();
  ASSERT_LT(TWorkspaceProbe::maxDontCareRadius(Ws()), fitted);
  form->btnTrkFitClick();
  form->Timer1Timer();
  EXPECT_DOUBLE_EQ(TWorkspaceProbe::maxDontCareRadius(Ws()), fitted);
  EXPECT_EQ(Find<QLineEdit>("edtDontCareRadius")->text(), "50");  // the typed radius stays
  EXPECT_DOUBLE_EQ(TWorkspaceProbe::maxDontCareRadius(Ws()), std::fabs(TWorkspaceProbe::GPXView(Ws()).XToLo(1) - TWorkspaceProbe::GPXView(Ws()).XToLo(50)));
  EXPECT_DOUBLE_EQ(TWorkspaceProbe::minDontCareRadius(Ws()), std::fabs(TWorkspaceProbe::GPXView(Ws()).XToLo(0) - TWorkspaceProbe::GPXView(Ws()).XToLo(1)));
}

// Before any interpolation the page lays the track picture over the shadow map: a non-white track
// pixel wins, otherwise the shadow map's pixel is shown. The grey and track counts show that both
// sources appear.
TEST_F(FormTest, TheInterpolatedMapPageShowsTheAreaUntilAMapExists) {
  AddFiles({WriteSurvey("survey.ht")});
  form->Timer1Timer();
  Find<QTabWidget>("pcMain")->setCurrentIndex(1);
  const TBitmap& preview = Find<TImage>("InterpolatedImage")->Picture();
  ASSERT_EQ(preview.Width(), Find<TImage>("GPXImage")->Picture().Width());
  ASSERT_EQ(preview.Height(), Find<TImage>("GPXImage")->Picture().Height());
  // Every pixel is the track picture's, or where that is white the shadow map's.
  int grey = 0, tracks = 0;
  for (int y = 0; y < preview.Height(); ++y)
    for (int x = 0; x < preview.Width(); ++x) {
      const TColor track = Find<TImage>("GPXImage")->Picture().Pixel(x, y);
      const TColor expected = track != 0xFFFFFF ? track : TWorkspaceProbe::ShadowMap(Ws()).Pixel(x, y);
      ASSERT_EQ(preview.Pixel(x, y), expected) << x << "," << y;
      grey += expected == 0xC0C0C0;
      tracks += track != 0xFFFFFF;
    }
  EXPECT_GT(grey, 100);
  EXPECT_GT(tracks, 100);

  // With a map the page shows the map.
  Find<QTabWidget>("pcMain")->setCurrentIndex(0);
  form->btnInterpolateClick();
  ASSERT_TRUE(form->Dispatcher().PumpUntil([this] { return !form->Interpolating(); }));
  // A copy is taken before the page switch, and every third pixel in both directions must come
  // through the switch unchanged.
  const TBitmap map = Find<TImage>("InterpolatedImage")->Picture();
  Find<QTabWidget>("pcMain")->setCurrentIndex(1);
  for (int y = 0; y < map.Height(); y += 3)
    for (int x = 0; x < map.Width(); x += 3) ASSERT_EQ(Find<TImage>("InterpolatedImage")->Picture().Pixel(x, y), map.Pixel(x, y));
}

// A load that loaded nothing leaves the window as it was: nothing to interpolate.
TEST_F(FormTest, ARejectedHtFileAddsNothingButTheCommandGoesOn) {
  // Named .ht, the text file reaches the HT reader and is refused there, yet its depth prompt is
  // still asked; the missing path yields neither error nor log line.
  const std::string bad = Path("short.ht");
  { std::ofstream(bad, std::ios::binary) << "not an HT file"; }
  Find<QCheckBox>("cbAddDepth")->setChecked(true);
  dialogs.inputAnswers = {"350"};
  AddFiles({bad, Path("missing.ht")});  // a path that no longer exists is skipped silently
  ASSERT_EQ(dialogs.Errors().size(), 1u);  // the reader's own refusal
  EXPECT_EQ(dialogs.OfKind("input").size(), 1u);  // the depth prompt is still asked
  EXPECT_EQ(Ws().GPXdata().trk.Count(), 0);
  EXPECT_FALSE(Find<QPushButton>("btnInterpolate")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("btnTrkSaveGPX")->isEnabled());
  EXPECT_FALSE(Ws().FileLoaded());
  const auto log = form->LogLines();
  EXPECT_TRUE(HasLine(log, "LoadHTFile: Trying to open " + bad));
  EXPECT_TRUE(HasLine(log, "LoadHTFile: Appending HT Track: "));
  EXPECT_FALSE(HasLine(log, "LoadHTFile: Trying to open " + Path("missing.ht")));
}

// A radius field left empty or out of range: the radius in effect is used, and
// the field shows it once it is applied, never nothing.
TEST_F(FormTest, AnEmptyOrZeroRadiusEditUsesTheUpDownPositionAndShowsIt) {
  AddFiles({WriteSurvey("survey.ht")});
  form->Timer1Timer();
  ASSERT_EQ(TWorkspaceProbe::GPXView(Ws()).ShadowMapTrackWidth, 30);
  auto* width = Find<QLineEdit>("edtInterpolationWidth");
  width->setText("");
  form->Timer1Timer();
  EXPECT_EQ(width->text(), "");  // nothing applied yet: a user may be typing
  // ResetRadii makes the next ticks apply again; the empty field then takes the up-down position,
  // 30, and shows it.
  TWorkspaceProbe::ResetRadii(Ws());
  for (int tick = 0; tick < 3; ++tick) form->Timer1Timer();
  EXPECT_TRUE(dialogs.Errors().empty());
  EXPECT_EQ(TWorkspaceProbe::GPXView(Ws()).ShadowMapTrackWidth, 30);
  EXPECT_EQ(TWorkspaceProbe::Last_udInterpolationWidth(Ws()), 30);
  EXPECT_EQ(width->text(), "30");

  // "0" is below the range: the pen and the label both use 1.
  width->setText("0");
  form->Timer1Timer();
  EXPECT_EQ(TWorkspaceProbe::GPXView(Ws()).ShadowMapTrackWidth, 1);
  EXPECT_EQ(TWorkspaceProbe::Last_udInterpolationWidth(Ws()), 1);
  EXPECT_EQ(width->text(), "1");
  // The don't-care radius follows as twice the clamped width, so 2.
  EXPECT_EQ(Find<QLineEdit>("edtDontCareRadius")->text(), "2");
  // A further load keeps the clamped width and raises no error.
  AddFiles({WriteSurvey("again.ht")});
  EXPECT_EQ(TWorkspaceProbe::GPXView(Ws()).ShadowMapTrackWidth, 1);
  EXPECT_TRUE(dialogs.Errors().empty());
}

// Fields cleared just before interpolating are filled with what the run used: the up-down width
// 30, the earlier typed don't-care radius 50 and two smoothing runs.
TEST_F(FormTest, AnInterpolationShowsTheRadiiAndSmoothingItRunsWithInTheirFields) {
  AddFiles({WriteSurvey("survey.ht")});
  form->Timer1Timer();
  Find<QLineEdit>("edtDontCareRadius")->setText("50");
  form->Timer1Timer();
  for (const char* name : {"edtInterpolationWidth", "edtDontCareRadius", "edtSmoothingRuns"})
    Find<QLineEdit>(name)->setText("");
  Interpolate();
  ASSERT_TRUE(TWorkspaceProbe::InterpLoaded(Ws()));
  EXPECT_EQ(Find<QLineEdit>("edtInterpolationWidth")->text(), "30");
  EXPECT_EQ(Find<QLineEdit>("edtDontCareRadius")->text(), "50");
  EXPECT_EQ(Find<QLineEdit>("edtSmoothingRuns")->text(), "2");
  EXPECT_EQ(TWorkspaceProbe::GPXView(Ws()).ShadowMapTrackWidth, 30);
  EXPECT_DOUBLE_EQ(TWorkspaceProbe::maxDontCareRadius(Ws()), std::fabs(TWorkspaceProbe::GPXView(Ws()).XToLo(1) - TWorkspaceProbe::GPXView(Ws()).XToLo(50)));
}

TEST_F(FormTest, FileDialogsOpenWhereTheLastOneWasConfirmed) {
  const std::string file = WriteSurvey("survey.ht");
  AddFiles({file});
  Interpolate();
  // The save dialog is cancelled by the nullopt answer but still recorded; it opens in the fixture
  // folder, where the open dialog was last confirmed.
  dialogs.saveAnswers = {std::nullopt};
  form->btnInterpolSaveBMPClick();
  const auto save = dialogs.OfKind("save");
  ASSERT_EQ(save.size(), 1u);
  EXPECT_EQ(save[0].folder, folder.Dir().string());
}
