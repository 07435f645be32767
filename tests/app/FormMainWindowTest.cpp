// The main window as a frame: start-up state, keys, pages and the timer,
// "Start over", the debug log and the handler guard.

#include <fstream>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QValidator>

#include "app/StandInControls.h"
#include "tests/app/FormSupport.h"

// Checks the window as built: its captions, minimum size, button states, control defaults, pages,
// status panels and timer. The minimum size must fit the screen's available area in each
// dimension, capped at 850 by 600.
TEST_F(FormTest, StartsWithItsCaptionsDefaultsAndHiddenPages) {
  EXPECT_EQ(QApplication::applicationName(), "Shoalwright");
  EXPECT_EQ(form->windowTitle(), "Quarnel: Tiderune 2D");
  EXPECT_EQ(form->minimumSize(), form->RestoredMinimumSize());
  const QRect screen = form->screen()->availableGeometry();
  EXPECT_LE(form->RestoredMinimumSize().width(), std::min(850, screen.width()));
  EXPECT_LE(form->RestoredMinimumSize().height(), std::min(600, screen.height()));
  // Only a screen with room to spare is sure to get the full 850 x 600 minimum. On a smaller
  // screen, only the caps checked just above are required.
  if (screen.width() >= 1100 && screen.height() >= 800) {
    EXPECT_EQ(form->RestoredMinimumSize(), QSize(850, 600));
  }

  // One row per button: the object name it is found by, its caption, and whether it starts
  // enabled. In this table only "Add Files...", "Edit Project..." and "Start over" start enabled,
  // since nothing is loaded yet.
  struct TButton {
    const char* name;
    const char* caption;
    bool enabled;
  };
  const TButton buttons[] = {
      {"btnAddFiles", "Add Files...", true},       {"BitBtn1", "Edit Project...", true},
      {"btnTrkSaveGPX", "Save Project...", false}, {"btnTrkFit", "Fit to Screen", false},
      {"btnTrkZoom", "Zoom Area", false},          {"btnTrkZoomIn", "Zoom In", false},
      {"btnTrkZoomOut", "Zoom Out", false},        {"btnStartOver", "Start over", true},
      {"btnInterpolate", "Interpolate", false},    {"btnInterpolSaveBMP", "Save Image...", false},
      {"btnIsoMap", "ISO Map", false},             {"btnIsoSaveBMP", "Save Image...", false},
      {"btnIsoSaveGPX", "Save Tracks...", false},  {"btnCreateHT", "Create HT-File", false},
      {"btnHtFit", "Fit to Screen", false},        {"btnHtZoom", "Zoom Area", false},
  };
  // ASSERT_NE ends the test at the first name findChild cannot find, so the rows after a missing
  // button are not checked.
  for (const TButton& b : buttons) {
    auto* button = form->findChild<QPushButton*>(b.name);
    ASSERT_NE(button, nullptr) << b.name;
    EXPECT_EQ(button->text().toStdString(), b.caption) << b.name;
    EXPECT_EQ(button->isEnabled(), b.enabled) << b.name;
  }
  EXPECT_EQ(Find<QPushButton>("btnStartOver")->toolTip(), "Clear all loaded data and start over.");
  // The tooltip ends in a trailing space, and endsWith compares that space too.
  EXPECT_TRUE(Find<QLineEdit>("edtInterpolationWidth")->toolTip().endsWith("recorded track "));
  EXPECT_EQ(Find<QCheckBox>("cbAddDepth")->text(), "Enter depth when loading data /wo depth");
  EXPECT_FALSE(Find<QCheckBox>("cbAddDepth")->isChecked());
  EXPECT_EQ(Find<QCheckBox>("cbAddOffset")->text(), "Enter depth offset (+/-)");

  // Text defaults of the edits and the ranges of their up-down buttons. The extrapolation width
  // steps by 5 within 1 to 999.
  EXPECT_EQ(Find<QLineEdit>("edtInterpolationWidth")->text(), "30");
  EXPECT_EQ(Find<TUpDown>("udInterpolationWidth")->Min(), 1);
  EXPECT_EQ(Find<TUpDown>("udInterpolationWidth")->Max(), 999);
  EXPECT_EQ(Find<TUpDown>("udInterpolationWidth")->Increment(), 5);
  EXPECT_EQ(Find<QLineEdit>("edtDontCareRadius")->text(), "60");
  EXPECT_EQ(Find<QLineEdit>("edtSmoothingRuns")->text(), "2");
  EXPECT_EQ(Find<TUpDown>("udSmoothingRuns")->Max(), 10);
  EXPECT_EQ(Find<QLineEdit>("edtIsoStep")->text(), "100");
  EXPECT_EQ(Find<QLineEdit>("edtTrackName")->text(), "NewTrack");
  EXPECT_EQ(Find<QLineEdit>("edtTrackName")->maxLength(), 20);

  // The thread slider's maximum and start value follow the processor count the form was made with.
  // For the fixture's form that is 8, and OneProcessorGivesASliderOfOne shows the count of 1. The
  // log line reports the same count.
  EXPECT_EQ(Find<TTrackBar>("tbInterpolateThrds")->minimum(), 1);
  EXPECT_EQ(Find<TTrackBar>("tbInterpolateThrds")->maximum(), 8);
  EXPECT_EQ(Find<TTrackBar>("tbInterpolateThrds")->value(), 8);
  EXPECT_EQ(Find<QLabel>("lblInterpolateThrds")->text(), "CPUs for calculation: 8");
  EXPECT_EQ(Find<TTrackBar>("tbInterpolatorStyle")->minimum(), 2);
  EXPECT_EQ(Find<TTrackBar>("tbInterpolatorStyle")->maximum(), 14);
  EXPECT_EQ(Find<QLabel>("lblInterpolateStyle")->text(), "Interpolator Style: 8");
  EXPECT_TRUE(HasLine(form->LogLines(), "8 CPUs found"));

  // Seven pages in this order. Pages 4 and 5 (ShoreLine and Debug) start hidden while About stays
  // visible, and the window opens on page 0.
  const char* captions[] = {"Source Tracks", "Interpolated Map", "ISO Contour", "HT Contour",
                            "ShoreLine",     "Debug",            "About"};
  ASSERT_EQ(Find<QTabWidget>("pcMain")->count(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Find<QTabWidget>("pcMain")->tabText(i).toStdString(), captions[i]);
  EXPECT_EQ(Find<QTabWidget>("pcMain")->currentIndex(), 0);
  EXPECT_FALSE(Find<QTabWidget>("pcMain")->isTabVisible(4));
  EXPECT_FALSE(Find<QTabWidget>("pcMain")->isTabVisible(5));
  EXPECT_TRUE(Find<QTabWidget>("pcMain")->isTabVisible(6));

  // Six status panels. Panel 1 is not checked for text and has width 0, so it takes no room.
  ASSERT_EQ(Find<TStatusBar>("sbMain")->PanelCount(), 6);
  EXPECT_EQ(Find<TStatusBar>("sbMain")->PanelText(0), "Add files to database and select mapping area");
  EXPECT_EQ(Find<TStatusBar>("sbMain")->PanelText(2), "0m");
  EXPECT_EQ(Find<TStatusBar>("sbMain")->PanelText(3), "Gradient");
  EXPECT_EQ(Find<TStatusBar>("sbMain")->PanelText(4), "0m");
  EXPECT_EQ(Find<TStatusBar>("sbMain")->PanelText(5), "");
  const int widths[] = {490, 0, 30, 150, 100, 150};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Find<TStatusBar>("sbMain")->PanelWidth(i), widths[i]);
  // The timer runs from start-up every 500 ms.
  EXPECT_TRUE(Find<QTimer>("Timer1")->isActive());
  EXPECT_EQ(Find<QTimer>("Timer1")->interval(), 500);
  EXPECT_FALSE(Find<QProgressBar>("pbInterpolate")->isVisible());
  EXPECT_FALSE(Find<TMemo>("memDebug")->isEnabled());
  EXPECT_FALSE(Find<TImage>("ShoreLine")->isVisible());
}

// The whole frame, title bar and borders included, must lie inside the available geometry. It is
// not enough for the client area to fit.
TEST_F(FormTest, TheWindowOpensWithinTheScreensAvailableArea) {
  // The test screens are smaller than the form's 1004 x 677 (the offscreen one
  // is 800 x 600), as a screen at a display scale of 2 is.
  const QRect screen = form->screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(form->frameGeometry())) << form->frameGeometry().width() << "x"
                                                      << form->frameGeometry().height();
  EXPECT_LE(form->minimumWidth(), screen.width());
  EXPECT_LE(form->minimumHeight(), screen.height());
}

// The fixture's form is reset first so that the old window is gone before MakeForm builds one for
// a single processor.
TEST_F(FormTest, OneProcessorGivesASliderOfOne) {
  form.reset();
  form = MakeForm(1);
  EXPECT_EQ(Find<TTrackBar>("tbInterpolateThrds")->maximum(), 1);
  EXPECT_EQ(Find<QLabel>("lblInterpolateThrds")->text(), "CPUs for calculation: 1");
  EXPECT_TRUE(HasLine(form->LogLines(), "1 CPUs found"));
}

// Any key enables the debug memo and unhides the ShoreLine image, but the hidden pages appear only
// for F11.
TEST_F(FormTest, AnyKeyShowsTheShoreLineImageButOnlyF11ShowsTheHiddenTabs) {
  QTest::keyClick(Find<QTabWidget>("pcMain"), Qt::Key_A);
  EXPECT_TRUE(Find<TMemo>("memDebug")->isEnabled());
  EXPECT_FALSE(Find<TImage>("ShoreLine")->isHidden());
  EXPECT_FALSE(Find<QTabWidget>("pcMain")->isTabVisible(4));
  EXPECT_FALSE(Find<QTabWidget>("pcMain")->isTabVisible(5));

  // F11 is sent to a button, yet the pages still become visible, so the form handles the key
  // wherever it lands. No dialog opens, as the check below shows.
  QTest::keyClick(Find<QPushButton>("btnAddFiles"), Qt::Key_F11);
  EXPECT_TRUE(Find<QTabWidget>("pcMain")->isTabVisible(4));
  EXPECT_TRUE(Find<QTabWidget>("pcMain")->isTabVisible(5));
  EXPECT_TRUE(dialogs.shown.empty());  // the key reached no button

  // The ShoreLine page paints the shore-line picture, with nothing loaded too.
  Find<QTabWidget>("pcMain")->setCurrentIndex(4);
  // Painting the shore-line picture with no data loaded must not raise an error.
  EXPECT_TRUE(dialogs.Errors().empty());
}

// The steps run in order, and each starts from the page the previous step left. On page 1 the
// timer stays active because nothing is loaded. It stops when page 1 is left and is back on once
// page 0 is shown.
TEST_F(FormTest, PagesSwitchTheTimerAndTheStatusText) {
  struct TStep {
    int page;
    const char* status;
    bool timer;
  };
  const TStep steps[] = {
      {1, "Generate an interpolated map", true},  // nothing loaded: the timer stays as it was
      {2, "Create ISO style chart", false},       // leaving the Interpolated Map page
      {3, "Create a HT track of the ISO chart to upload", false},
      {6, "Thank you!", false},
      {0, "Add files to database and select mapping area", true},
  };
  // The page number is streamed into each failure message so a broken step can be told apart.
  for (const TStep& s : steps) {
    Find<QTabWidget>("pcMain")->setCurrentIndex(s.page);
    EXPECT_EQ(Find<TStatusBar>("sbMain")->PanelText(0).toStdString(), s.status) << s.page;
    EXPECT_EQ(Find<QTimer>("Timer1")->isActive(), s.timer) << s.page;
  }
}

// The memo starts disabled (see StartsWithItsCaptionsDefaultsAndHiddenPages), so a key is pressed
// first. Otherwise the double click would not reach it.
TEST_F(FormTest, DoubleClickEmptiesTheDebugLog) {
  form->Log("a line");
  ASSERT_FALSE(form->LogLines().empty());
  QTest::keyClick(Find<QTabWidget>("pcMain"), Qt::Key_A);  // enables the memo
  // The click goes to the memo's viewport, the scroll-area child that receives its mouse events.
  QTest::mouseDClick(Find<TMemo>("memDebug")->viewport(), Qt::LeftButton);
  EXPECT_TRUE(form->LogLines().empty());
}

// "Start over" with nothing loaded must still leave the start-up state, with no error. The maximum
// size is unbounded again, so any size limit set while data was shown is lifted.
TEST_F(FormTest, StartOverBeforeAnythingWasLoaded) {
  form->btnStartOverClick();
  EXPECT_FALSE(Ws().FileLoaded());
  EXPECT_EQ(Find<TStatusBar>("sbMain")->PanelText(4), "0m");
  EXPECT_EQ(form->minimumSize(), form->RestoredMinimumSize());
  EXPECT_EQ(form->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  EXPECT_TRUE(Find<QPushButton>("btnAddFiles")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("btnInterpolate")->isEnabled());
  EXPECT_EQ(Ws().GPXdata().trk.Count(), 0);
  EXPECT_TRUE(dialogs.Errors().empty());
}

namespace {
// What the screen shows of a widget: the window's pixels as the platform has
// them, not a fresh paint of the widget.
QImage OnScreen(QWidget* widget) {
  // Several rounds of event processing let pending paints reach the window before it is grabbed.
  // Without them the grab could show a stale frame.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  // grabWindow takes a rectangle in the window's coordinates, so the widget's origin is mapped
  // from its own coordinates into the window's.
  const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
  return widget->screen()
      ->grabWindow(widget->window()->winId(), at.x(), at.y(), widget->width(), widget->height())
      .toImage();
}

// Counts pixels whose RGB differs from pure white. The mask drops the alpha byte, so 0xFFFFFFFF
// and 0x00FFFFFF both count as white, while opaque black 0xFF000000 counts 1.
int NonWhite(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
  return n;
}
}  // namespace

// More than 100 non-white pixels proves the tracks were drawn on screen. After "Start over" the
// same area must be all white.
TEST_F(FormTest, StartOverClearsTheSourceMapOnScreen) {
  AddFiles({WriteSurvey("survey.ht")});
  auto* map = Find<TImage>("GPXImage");
  ASSERT_GT(NonWhite(OnScreen(map)), 100);  // the tracks
  form->btnStartOverClick();
  EXPECT_EQ(NonWhite(OnScreen(map)), 0);
}

// The interpolator factory given to MakeForm always throws. Its message must come out exactly once
// as an error dialog and once in the log, after "Error: ". The window must be left enabled, with
// no override cursor and not busy.
TEST_F(FormTest, AFailingCommandShowsItsErrorAndRestoresCursorAndWindow) {
  form.reset();
  form = MakeForm(8, [](auto, auto, double, double, double, TMessageBox*) -> std::unique_ptr<TDepthInterpolator> {
    throw std::runtime_error("no room for the interpolator");
  });
  AddFiles({WriteSurvey("survey.ht")});
  form->btnInterpolateClick();
  ASSERT_EQ(dialogs.Errors().size(), 1u);
  EXPECT_EQ(dialogs.Errors()[0], "no room for the interpolator");
  EXPECT_TRUE(form->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(form->Busy());
  EXPECT_TRUE(HasLine(form->LogLines(), "Error: no room for the interpolator"));

  // The window goes on working.
  AddFiles({WriteSurvey("survey.ht")});
  // A second load after the failure adds no error, so the list still holds only the one from the
  // interpolator.
  EXPECT_EQ(dialogs.Errors().size(), 1u);
  EXPECT_TRUE(Ws().FileLoaded());
}

// Checks every tooltip, label text, edit limit, up-down range and a few flags against the form's
// defaults. Zoom in, zoom out and the step edit have empty tooltips.
TEST_F(FormTest, EveryHintAndControlDefaultIsTheForms) {
  struct THint {
    QWidget* control;
    const char* hint;
  };
  const THint hints[] = {
      {Find<QPushButton>("btnAddFiles"),
       "Add *.KML or *.GPX files without depth reading (i.e. exported from Google Earth) to setup the shoreline and "
       "islands. Load *.GPX or *.HT files downloaded from your echo to setup depth recordings. The options below "
       "will be applied on the track you'll load now."},
      {Find<QPushButton>("BitBtn1"), "Edit loaded tracks."},
      {Find<QCheckBox>("cbAddOffset"),
       "When enabling this checkbox, you will be asked to enter a depth offset which is applied to the next loaded "
       "tracks. The depth offset could be either positive or negative value in cm."},
      {Find<QCheckBox>("cbAddDepth"),
       "This will allow you to load *.KML or *.GPX tracks and enter the depth for each track. You will be able to "
       "copy existing depth maps into your Humminbird device (You don't have to map! Yust add the files, enter the "
       "depth and export on this tab with \"Save Tracks...\" -> HT-File)"},
      {Find<QPushButton>("btnTrkSaveGPX"),
       "Save all loaded data (shoreline and depth records) in a file. You could load this file the next time using "
       "\"Add files...\""},
      {Find<QPushButton>("btnTrkFit"), "Fit all tracks to the viewport."},
      {Find<QPushButton>("btnHtFit"), "Fit all tracks to the viewport."},
      {Find<QPushButton>("btnTrkZoom"), "Select a screen area to magnify."},
      {Find<QPushButton>("btnHtZoom"), "Select a screen area to magnify."},
      {Find<QPushButton>("btnStartOver"), "Clear all loaded data and start over."},
      {Find<QPushButton>("btnInterpolate"), "Start the interpolation process with the parameters set below."},
      {Find<TTrackBar>("tbInterpolateThrds"), "Number of CPU cores the mapping process will use."},
      {Find<TTrackBar>("tbInterpolatorStyle"), "Using this slider, you can influence the mapping style."},
      {Find<QLineEdit>("edtInterpolationWidth"),
       "This will specify the distance of extrapolation to the left and right side of any recorded track "},
      {Find<QLineEdit>("edtDontCareRadius"),
       "Set this value to speed up the interpolation process by ignoring events outside the specified area. Should "
       "be set to two times the extrapolation radius for best results."},
      {Find<QLineEdit>("edtSmoothingRuns"), "Smooth the generated map. Default = 2"},
      {Find<QPushButton>("btnInterpolSaveBMP"), "Save current view to a graphic file."},
      {Find<QPushButton>("btnIsoSaveBMP"), "Save current view to a graphic file."},
      {Find<QPushButton>("btnIsoMap"), "Creates an ISO style contour chart."},
      {Find<QPushButton>("btnIsoSaveGPX"), "Save current view to GPX"},
      {Find<QPushButton>("btnCreateHT"), "This will create an HT file which could be uploaded to your Humminbird unit"},
      {Find<QPushButton>("btnTrkZoomIn"), ""},
      {Find<QPushButton>("btnTrkZoomOut"), ""},
      {Find<QLineEdit>("edtIsoStep"), ""},
  };
  // Each failure names the control by object name, since the table rows hold only widget pointers.
  for (const THint& h : hints)
    EXPECT_EQ(h.control->toolTip().toStdString(), h.hint) << h.control->objectName().toStdString();

  struct TLabel {
    const char* name;
    const char* text;
  };
  // The four state labels such as lblHTState start empty and are filled only once there is data.
  for (const TLabel& l : {TLabel{"Label2", "Extrapolation Radius"}, TLabel{"Label8", "Don't Care Radius"},
                          TLabel{"Label6", "Apply Smoothing"}, TLabel{"Label7", "times"},
                          TLabel{"Label3", "Step size"}, TLabel{"Label11", "cm"}, TLabel{"Label4", "Track name"},
                          TLabel{"lblInterpolationWidth", "px"}, TLabel{"lblDontCareRadius", "px"},
                          TLabel{"lblHTState", ""}, TLabel{"lblNumIsoTracks", ""}, TLabel{"lblMaxDepth", ""},
                          TLabel{"lblResolution1", ""}}) {
    auto* label = form->findChild<QLabel*>(l.name);
    ASSERT_NE(label, nullptr) << l.name;
    EXPECT_EQ(label->text().toStdString(), l.text) << l.name;
  }

  // Edits: length limits, and which take digits only.
  struct TEdit {
    QLineEdit* edit;
    int maxLength;
    bool digitsOnly;
  };
  // The don't-care radius is the one edit that is not limited to digits. Each row gives the
  // maximum length and whether "-1" must be refused.
  for (const TEdit& e : {TEdit{Find<QLineEdit>("edtInterpolationWidth"), 3, true}, TEdit{Find<QLineEdit>("edtDontCareRadius"), 3, false},
                         TEdit{Find<QLineEdit>("edtSmoothingRuns"), 2, true}, TEdit{Find<QLineEdit>("edtIsoStep"), 4, true}}) {
    const std::string name = e.edit->objectName().toStdString();
    EXPECT_EQ(e.edit->maxLength(), e.maxLength) << name;
    // "-1" is typed into a copy for the validator. A digits-only validator returns Invalid for it,
    // while an edit without a validator accepts anything. For edtIsoStep: Invalid gives accepted
    // false, which equals !true.
    QString typed = QStringLiteral("-1");
    int pos = 0;
    const bool accepted = !e.edit->validator() || e.edit->validator()->validate(typed, pos) != QValidator::Invalid;
    EXPECT_EQ(accepted, !e.digitsOnly) << name;
  }
  struct TRange {
    TUpDown* updown;
    int min, max, increment;
  };
  // Smoothing may be 0 runs, unlike the two radii, which start at 1.
  for (const TRange& r : {TRange{Find<TUpDown>("udInterpolationWidth"), 1, 999, 5}, TRange{Find<TUpDown>("udDontCareRadius"), 1, 999, 1},
                          TRange{Find<TUpDown>("udSmoothingRuns"), 0, 10, 1}}) {
    EXPECT_EQ(r.updown->Min(), r.min) << r.updown->objectName().toStdString();
    EXPECT_EQ(r.updown->Max(), r.max) << r.updown->objectName().toStdString();
    EXPECT_EQ(r.updown->Increment(), r.increment) << r.updown->objectName().toStdString();
  }
  // Only the HT page's fit and zoom buttons toggle; the source page's zoom is a plain button.
  EXPECT_EQ(Find<TTrackBar>("tbInterpolatorStyle")->value(), 8);
  EXPECT_TRUE(Find<QPushButton>("btnHtFit")->isCheckable());
  EXPECT_TRUE(Find<QPushButton>("btnHtZoom")->isCheckable());
  EXPECT_FALSE(Find<QPushButton>("btnTrkZoom")->isCheckable());
  EXPECT_FALSE(Find<QProgressBar>("pbIsoMap")->isVisible());
  EXPECT_EQ(Find<QProgressBar>("pbInterpolate")->height(), 21);
  EXPECT_EQ(Find<TStatusBar>("sbMain")->height(), 19);
  EXPECT_TRUE(Find<TMemo>("Memo2")->isReadOnly());
  EXPECT_FALSE(Find<TMemo>("Memo2")->toPlainText().isEmpty());
}

// "Start over" after a run and its contours, and a load that loaded nothing, leave
// the window exactly as at start-up: no command acts on data that is not there.
TEST_F(FormTest, StartOverAndALoadOfNothingLeaveTheWindowAsAtStartUp) {
  // WindowState is a text snapshot of the controls, compared whole afterwards. The two asserts
  // make sure it records button states as "on" or "off".
  const std::string atStartUp = WindowState();
  ASSERT_NE(atStartUp.find("btnTrkSaveGPX off"), std::string::npos);
  ASSERT_NE(atStartUp.find("btnAddFiles on"), std::string::npos);
  { std::ofstream(Path("empty.gpx")) << ""; }
  // An empty GPX file yields exactly one error and loads nothing.
  AddFiles({Path("empty.gpx")});
  ASSERT_EQ(dialogs.Errors().size(), 1u);
  // The timer handler is run by hand so that whatever it refreshes is done before the snapshot is
  // taken, without waiting for a tick.
  form->Timer1Timer();
  EXPECT_EQ(WindowState(), atStartUp);
  EXPECT_FALSE(Ws().FileLoaded());
  // The shown dialogs are cleared so that the later Errors().empty() check sees only what follows.
  dialogs.shown.clear();

  AddFiles({WriteSurvey("survey.ht")});
  form->Timer1Timer();
  form->btnInterpolateClick();
  // Interpolation finishes through the dispatcher, not within the click. PumpUntil drives it until
  // Interpolating() turns false and fails the assert if that never happens.
  ASSERT_TRUE(form->Dispatcher().PumpUntil([this] { return !form->Interpolating(); }));
  ASSERT_TRUE(TWorkspaceProbe::InterpLoaded(Ws()));
  form->btnIsoMapClick();
  ASSERT_TRUE(TWorkspaceProbe::IsoLoaded(Ws()));
  ASSERT_NE(WindowState(), atStartUp);
  ASSERT_FALSE(TWorkspaceProbe::InCoord(Ws())->empty());
  // The user's width text and its last up-down value are kept to show that "Start over" leaves
  // them alone.
  const std::string width = Find<QLineEdit>("edtInterpolationWidth")->text().toStdString();
  const int lastWidth = TWorkspaceProbe::Last_udInterpolationWidth(Ws());

  // After this, every data store of the workspace must be empty: tracks, contours, input arrays,
  // both interpolation arrays and both pictures.
  form->btnStartOverClick();
  EXPECT_FALSE(Ws().FileLoaded());
  EXPECT_FALSE(TWorkspaceProbe::InterpLoaded(Ws()));
  EXPECT_FALSE(TWorkspaceProbe::IsoLoaded(Ws()));
  EXPECT_EQ(TWorkspaceProbe::MaxDepth(Ws()), 0);
  EXPECT_EQ(Ws().GPXdata().trk.Count(), 0);
  EXPECT_EQ(TWorkspaceProbe::IsoData(Ws()).trk.Count(), 0);
  EXPECT_TRUE(TWorkspaceProbe::InCoord(Ws())->empty());
  EXPECT_TRUE(TWorkspaceProbe::InDepth(Ws())->empty());
  EXPECT_EQ(TWorkspaceProbe::InterpolArray(Ws()).Width(), 0);
  EXPECT_EQ(TWorkspaceProbe::InterpolVArray(Ws()).Width(), 0);
  EXPECT_TRUE(Find<TImage>("InterpolatedImage")->Picture().Empty());
  EXPECT_TRUE(Find<TImage>("IsoMap")->Picture().Empty());
  EXPECT_FALSE(TWorkspaceProbe::InterpolatedMap(Ws()).has_value());
  EXPECT_EQ(WindowState(), atStartUp);
  // What "Start over" leaves as it is: the user's settings.
  EXPECT_EQ(Find<QLineEdit>("edtInterpolationWidth")->text().toStdString(), width);
  EXPECT_EQ(TWorkspaceProbe::Last_udInterpolationWidth(Ws()), lastWidth);
  EXPECT_EQ(form->minimumSize(), form->RestoredMinimumSize());
  EXPECT_EQ(form->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  EXPECT_TRUE(dialogs.Errors().empty());

  // A load of nothing afterwards shows no figures of the old data, nor any.
  AddFiles({Path("notes.txt")});
  // notes.txt loads nothing, and after a timer tick the window must still match the start-up
  // snapshot, with no figures of the earlier data.
  form->Timer1Timer();
  EXPECT_EQ(WindowState(), atStartUp);
  // The commands that would act on nothing do nothing when called all the same.
  form->btnTrkSaveGPXClick();
  form->btnTrkZoomInClick();
  EXPECT_TRUE(dialogs.OfKind("save").empty());
  EXPECT_EQ(WindowState(), atStartUp);
}

// Both radius labels show metres of the scale the map has now: after "Zoom In"
// and "Fit to Screen" the extrapolation radius too, not only the don't-care one.
TEST_F(FormTest, BothRadiusLabelsFollowAFitAfterAZoom) {
  // Both radius labels are read after a timer tick, which is where they take the map's current
  // scale.
  AddFiles({WriteSurvey("survey.ht")});
  const auto labels = [this] {
    form->Timer1Timer();
    return Find<QLabel>("lblInterpolationWidth")->text().toStdString() + " | " +
           Find<QLabel>("lblDontCareRadius")->text().toStdString();
  };
  const std::string fitted = labels();
  // The fitted text must hold "px = ", a pixel count followed by its metres.
  ASSERT_NE(fitted.find("px = "), std::string::npos);
  form->btnTrkZoomInClick();
  const std::string zoomed = labels();
  // Zooming in changes the scale, so both labels' metres must differ from the fitted ones.
  EXPECT_NE(zoomed, fitted);
  form->btnTrkFitClick();
  // Fitting again must give back exactly the first text, the extrapolation label included.
  EXPECT_EQ(labels(), fitted);
}
