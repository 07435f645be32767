// The main window's pages and controls, their show handlers and the preview of
// the area to interpolate.

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/CommandScope.h"
#include "app/FormControls.h"
#include "app/StandInControls.h"
#include "app/Unit1.h"
#include "mapview/GPXDraw.h"

using namespace formcontrols;

namespace {
// The text of the About page, put into Memo2 as plain text when that page is built.
const char* const kAboutText =
    "Shoalwright\n\n"
    "Turns the depth recordings of a Humminbird echo sounder (HT track files, GPX tracks with depth) and the\n"
    "shore lines of a lake (KML, or GPX without depth) into a depth map, traces its iso-depth contours and\n"
    "writes them back as HT files for the device and as GPX.\n\n"
    "1. Source Tracks: add the shore line and the depth recordings.\n"
    "2. Interpolated Map: interpolate the depth map.\n"
    "3. ISO Contour: trace the contour lines.\n"
    "4. HT Contour: write them as HT files for the SD card.\n";
}  // namespace

// Builds the whole window once: a tab widget that takes all spare height above the status bar, the
// seven pages, the status panels, Timer1, and last the mouse wiring, which needs the images the
// pages create.
void TForm1::CreateControls() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  pcMain = Named(new QTabWidget(central), "pcMain");
  layout->addWidget(pcMain, 1);
  sbMain = Named(new TStatusBar(central), "sbMain");
  layout->addWidget(sbMain);
  setCentralWidget(central);

  // In the order of TPage.
  auto addPage = [this](QWidget* page, const char* name, const char* caption) {
    // Each page gets its object name and a tab with its caption, and is returned so the TabSheet
    // fields hold it. The tab index of each page follows the call order below.
    page->setObjectName(QString::fromLatin1(name));
    pcMain->addTab(page, QString::fromUtf8(caption));
    return page;
  };
  TabSheet1 = addPage(CreateSourceTracksPage(), "TabSheet1", "Source Tracks");
  TabSheet2 = addPage(CreateInterpolatedMapPage(), "TabSheet2", "Interpolated Map");
  TabSheet3 = addPage(CreateIsoContourPage(), "TabSheet3", "ISO Contour");
  TabSheet7 = addPage(CreateHtContourPage(), "TabSheet7", "HT Contour");
  TabSheet6 = addPage(CreateShoreLinePage(), "TabSheet6", "ShoreLine");
  TabSheet5 = addPage(CreateDebugPage(), "TabSheet5", "Debug");
  TabSheet8 = addPage(CreateAboutPage(), "TabSheet8", "About");

  // Panels are addressed as TStatusPanel cast to int (SetOwnerDraw below, PanelAt in sbMainClick),
  // so this order must match that enum. Here index 0 is Properties, 1 an empty panel, 2 min, 3
  // Gradient, 4 max and 5 Coord.
  sbMain->AddPanel(QStringLiteral("Properties"), 490);
  sbMain->AddPanel(QString(), 0);
  sbMain->AddPanel(QStringLiteral("min"), 30);
  sbMain->AddPanel(QStringLiteral("Gradient"), 150);
  sbMain->AddPanel(QStringLiteral("max"), 100);
  sbMain->AddPanel(QStringLiteral("Coord"), 150);
  // Only the Gradient panel is drawn by code, through sbMainDrawPanel; the min and max panels
  // beside it are the ones sbMainClick reacts to.
  sbMain->SetOwnerDraw(static_cast<int>(TStatusPanel::Gradient), [this](QPainter& painter, const QRect& rect) { sbMainDrawPanel(painter, rect); });

  // Created stopped, with a 500 ms interval. TabSheet1Show starts it and TabSheet2Hide stops it.
  // TRunScope stops it for a run and starts it again afterwards only if it was running when the
  // run began.
  Timer1 = Named(new QTimer(this), "Timer1");
  Timer1->setInterval(500);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  ConnectMouse();
}

// The Source Tracks page is a control column beside the white panel pnlTracks, which GPXImage
// fills. pnlTracks is made first because ColumnPage places it.
QWidget* TForm1::CreateSourceTracksPage() {
  auto* page = new QWidget();
  pnlTracks = WhitePanel(page, "pnlTracks");
  QVBoxLayout* column = ColumnPage(page, pnlTracks);

  QVBoxLayout* files = Group(column, page);
  btnAddFiles = Button(page, "btnAddFiles", "Add Files...",
                       "Add *.KML or *.GPX files without depth reading (i.e. exported from Google Earth) to setup "
                       "the shoreline and islands. Load *.GPX or *.HT files downloaded from your echo to setup "
                       "depth recordings. The options below will be applied on the track you'll load now.");
  BitBtn1 = Button(page, "BitBtn1", "Edit Project...", "Edit loaded tracks.");
  // cbAddDepth and cbAddOffset are read only when files are added, through LoadOptions, together
  // with udInterpolationWidth's position.
  cbAddDepth = Named(new QCheckBox(QStringLiteral("Enter depth when loading data /wo depth"), page), "cbAddDepth");
  cbAddDepth->setToolTip(Hint(
      "This will allow you to load *.KML or *.GPX tracks and enter the depth for each track. You will be able to "
      "copy existing depth maps into your Humminbird device (You don't have to map! Yust add the files, enter the "
      "depth and export on this tab with \"Save Tracks...\" -> HT-File)"));
  cbAddOffset = Named(new QCheckBox(QStringLiteral("Enter depth offset (+/-)"), page), "cbAddOffset");
  cbAddOffset->setToolTip(Hint(
      "When enabling this checkbox, you will be asked to enter a depth offset which is applied to the next loaded "
      "tracks. The depth offset could be either positive or negative value in cm."));
  // Its click runs btnTrkSaveGPXClick, which calls the workspace's SaveProject rather than a track
  // save.
  btnTrkSaveGPX = Button(page, "btnTrkSaveGPX", "Save Project...",
                         "Save all loaded data (shoreline and depth records) in a file. You could load this file the "
                         "next time using \"Add files...\"",
                         false);
  files->addWidget(btnAddFiles);
  files->addWidget(BitBtn1);
  files->addWidget(cbAddDepth);
  files->addWidget(cbAddOffset);
  files->addWidget(btnTrkSaveGPX);

  QVBoxLayout* view = Group(column, page);
  btnTrkFit = Button(page, "btnTrkFit", "Fit to Screen", "Fit all tracks to the viewport.", false);
  btnTrkZoom = Button(page, "btnTrkZoom", "Zoom Area", "Select a screen area to magnify.", false);
  btnTrkZoomIn = Button(page, "btnTrkZoomIn", "Zoom In", nullptr, false);
  btnTrkZoomOut = Button(page, "btnTrkZoomOut", "Zoom Out", nullptr, false);
  btnStartOver = Button(page, "btnStartOver", "Start over", "Clear all loaded data and start over.");
  // btnTrkZoom is added here but connected in ConnectMouse; the other four buttons are connected
  // at the end of this method.
  for (QPushButton* b : {btnTrkFit, btnTrkZoom, btnTrkZoomIn, btnTrkZoomOut, btnStartOver}) view->addWidget(b);

  column->addStretch(1);
  QVBoxLayout* info = Group(column, page);
  // These labels start empty; the Interpolated Map page builds a second set of the same four.
  lblMaxDepth = Label(page, "lblMaxDepth", "");
  lblMapSize = Label(page, "lblMapSize", "");
  lblImageSize = Label(page, "lblImageSize", "");
  lblResolution = Label(page, "lblResolution", "");
  for (QLabel* l : {lblMaxDepth, lblMapSize, lblImageSize, lblResolution}) info->addWidget(l);

  // Starts with the four-way arrow, the cursor CursorOf gives any mode other than zoom, cutter and
  // point deletion. Its resize handler is set here, unlike IsoImage's.
  GPXImage = Named(new TImage(pnlTracks), "GPXImage");
  GPXImage->setCursor(Qt::SizeAllCursor);
  GPXImage->onResize = [this] { pnlTracksResize(); };
  FillPanel(pnlTracks, GPXImage);

  connect(btnAddFiles, &QPushButton::clicked, this, [this] { btnAddFilesClick(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(btnStartOver, &QPushButton::clicked, this, [this] { btnStartOverClick(); });
  connect(btnTrkFit, &QPushButton::clicked, this, [this] { btnTrkFitClick(); });
  connect(btnTrkZoomIn, &QPushButton::clicked, this, [this] { btnTrkZoomInClick(); });
  connect(btnTrkZoomOut, &QPushButton::clicked, this, [this] { btnTrkZoomOutClick(); });
  connect(btnTrkSaveGPX, &QPushButton::clicked, this, [this] { btnTrkSaveGPXClick(); });
  return page;
}

// The Interpolated Map page holds the run's settings in the column, and InterpolatedImage with the
// progress bar pbInterpolate in the white panel.
QWidget* TForm1::CreateInterpolatedMapPage() {
  auto* page = new QWidget();
  pnlInterpolatedImage = WhitePanel(page, "pnlInterpolatedImage");
  QVBoxLayout* column = ColumnPage(page, pnlInterpolatedImage);

  QVBoxLayout* run = Group(column, page);
  btnInterpolate = Button(page, "btnInterpolate", "Interpolate",
                          "Start the interpolation process with the parameters set below.", false);
  run->addWidget(btnInterpolate);

  lblInterpolateThrds = Label(page, "lblInterpolateThrds", "CPUs for calculation:");
  tbInterpolateThrds = Named(new TTrackBar(page), "tbInterpolateThrds");
  tbInterpolateThrds->setToolTip(Hint("Number of CPU cores the mapping process will use."));
  // At creation 1 is the only value. During a run the slider's selection end is set to the count
  // that RunningChanged reports.
  tbInterpolateThrds->setRange(1, 1);
  run->addWidget(lblInterpolateThrds);
  run->addWidget(tbInterpolateThrds);

  lblInterpolateStyle = Label(page, "lblInterpolateStyle", "Interpolator Style:");
  tbInterpolatorStyle = Named(new TTrackBar(page), "tbInterpolatorStyle");
  tbInterpolatorStyle->setToolTip(Hint("Using this slider, you can influence the mapping style."));
  // Styles run from 2 to 14 and start at 8; the row below puts the word smooth at its left end and
  // hard at its right.
  tbInterpolatorStyle->setRange(2, 14);
  tbInterpolatorStyle->setValue(8);
  run->addWidget(lblInterpolateStyle);
  run->addWidget(tbInterpolatorStyle);
  QHBoxLayout* ends = Row(run);
  ends->addWidget(new QLabel(QStringLiteral("smooth"), page));
  ends->addStretch(1);
  ends->addWidget(new QLabel(QStringLiteral("hard"), page));

  Label2 = Label(page, "Label2", "Extrapolation Radius");
  run->addWidget(Label2);
  QHBoxLayout* widthRow = Row(run);
  // The default is 30 here and 60 for the Don't Care Radius, twice as much, as that field's hint
  // advises.
  edtInterpolationWidth = DigitsEdit(page, "edtInterpolationWidth", "30", 3, true);
  edtInterpolationWidth->setToolTip(Hint(
      "This will specify the distance of extrapolation to the left and right side of any recorded track "));
  // This position also feeds LoadOptions, so it applies when files are added, not only when a run
  // starts.
  udInterpolationWidth = Named(new TUpDown(edtInterpolationWidth, 1, 999, 5, page), "udInterpolationWidth");
  lblInterpolationWidth = Label(page, "lblInterpolationWidth", "px");
  widthRow->addWidget(edtInterpolationWidth);
  widthRow->addWidget(udInterpolationWidth);
  widthRow->addWidget(lblInterpolationWidth, 1);

  Label8 = Label(page, "Label8", "Don't Care Radius");
  run->addWidget(Label8);
  QHBoxLayout* radiusRow = Row(run);
  edtDontCareRadius = DigitsEdit(page, "edtDontCareRadius", "60", 3, false);
  edtDontCareRadius->setToolTip(Hint(
      "Set this value to speed up the interpolation process by ignoring events outside the specified area. "
      "Should be set to two times the extrapolation radius for best results."));
  udDontCareRadius = Named(new TUpDown(edtDontCareRadius, 1, 999, 1, page), "udDontCareRadius");
  lblDontCareRadius = Label(page, "lblDontCareRadius", "px");
  radiusRow->addWidget(edtDontCareRadius);
  radiusRow->addWidget(udDontCareRadius);
  radiusRow->addWidget(lblDontCareRadius, 1);

  QHBoxLayout* smoothRow = Row(run);
  Label6 = Label(page, "Label6", "Apply Smoothing");
  // Starts at 2, the default its hint names.
  edtSmoothingRuns = DigitsEdit(page, "edtSmoothingRuns", "2", 2, true);
  edtSmoothingRuns->setToolTip(Hint("Smooth the generated map. Default = 2"));
  udSmoothingRuns = Named(new TUpDown(edtSmoothingRuns, 0, 10, 1, page), "udSmoothingRuns");
  Label7 = Label(page, "Label7", "times");
  smoothRow->addWidget(Label6);
  smoothRow->addWidget(edtSmoothingRuns);
  smoothRow->addWidget(udSmoothingRuns);
  smoothRow->addWidget(Label7, 1);

  QVBoxLayout* save = Group(column, page);
  btnInterpolSaveBMP =
      Button(page, "btnInterpolSaveBMP", "Save Image...", "Save current view to a graphic file.", false);
  save->addWidget(btnInterpolSaveBMP);

  column->addStretch(1);
  QVBoxLayout* info = Group(column, page);
  lblMaxDepth1 = Label(page, "lblMaxDepth1", "");
  lblMapSize1 = Label(page, "lblMapSize1", "");
  lblImageSize1 = Label(page, "lblImageSize1", "");
  lblResolution1 = Label(page, "lblResolution1", "");
  for (QLabel* l : {lblMaxDepth1, lblMapSize1, lblImageSize1, lblResolution1}) info->addWidget(l);

  // Keeps the cross cursor; its only mouse handler, set in ConnectMouse, is the move readout.
  // pbInterpolate is shown and hidden by TRunScope, and its maximum is set for each run.
  InterpolatedImage = Named(new TImage(pnlInterpolatedImage), "InterpolatedImage");
  InterpolatedImage->setCursor(Qt::CrossCursor);
  pbInterpolate = Named(new QProgressBar(pnlInterpolatedImage), "pbInterpolate");
  pbInterpolate->setTextVisible(false);
  FillPanel(pnlInterpolatedImage, InterpolatedImage, pbInterpolate);

  connect(btnInterpolate, &QPushButton::clicked, this, [this] { btnInterpolateClick(); });
  connect(btnInterpolSaveBMP, &QPushButton::clicked, this, [this] { btnInterpolSaveBMPClick(); });
  // Slider changes only rewrite their label with the value; for example, style 10 gives
  // "Interpolator Style: 10". The run reads both values when it starts.
  connect(tbInterpolateThrds, &QSlider::valueChanged, this, [this] { tbInterpolateThrdsChange(); });
  connect(tbInterpolatorStyle, &QSlider::valueChanged, this, [this] { tbInterpolatorStyleChange(); });
  return page;
}

// The ISO Contour page holds the trace button and its step size, the two saves, and IsoMap with
// pbIsoMap. TTraceScope shows pbIsoMap from the trace's start and hides it at the end.
QWidget* TForm1::CreateIsoContourPage() {
  auto* page = new QWidget();
  pnlIsoMap = WhitePanel(page, "pnlIsoMap");
  QVBoxLayout* column = ColumnPage(page, pnlIsoMap);

  QVBoxLayout* trace = Group(column, page);
  btnIsoMap = Button(page, "btnIsoMap", "ISO Map", "Creates an ISO style contour chart.", false);
  trace->addWidget(btnIsoMap);
  QHBoxLayout* step = Row(trace);
  Label3 = Label(page, "Label3", "Step size");
  // Defaults to 100, labelled cm; btnIsoMapClick hands the field's text as a string to
  // TraceContours.
  edtIsoStep = DigitsEdit(page, "edtIsoStep", "100", 4, true);
  Label11 = Label(page, "Label11", "cm");
  step->addWidget(Label3);
  step->addWidget(edtIsoStep);
  step->addWidget(Label11, 1);

  QVBoxLayout* save = Group(column, page);
  btnIsoSaveBMP = Button(page, "btnIsoSaveBMP", "Save Image...", "Save current view to a graphic file.", false);
  btnIsoSaveGPX = Button(page, "btnIsoSaveGPX", "Save Tracks...", "Save current view to GPX", false);
  save->addWidget(btnIsoSaveBMP);
  save->addWidget(btnIsoSaveGPX);
  column->addStretch(1);

  // IsoMap gets no cursor of its own, and ConnectMouse gives it only the move readout.
  IsoMap = Named(new TImage(pnlIsoMap), "IsoMap");
  pbIsoMap = Named(new QProgressBar(pnlIsoMap), "pbIsoMap");
  pbIsoMap->setTextVisible(false);
  FillPanel(pnlIsoMap, IsoMap, pbIsoMap);

  connect(btnIsoMap, &QPushButton::clicked, this, [this] { btnIsoMapClick(); });
  connect(btnIsoSaveBMP, &QPushButton::clicked, this, [this] { btnIsoSaveBMPClick(); });
  connect(btnIsoSaveGPX, &QPushButton::clicked, this, [this] { btnIsoSaveGPXClick(); });
  return page;
}

// The HT Contour page holds the HT file writing, the contour map's view buttons, the contour
// figures, and IsoImage, which MapImage returns for every map kind except Source.
QWidget* TForm1::CreateHtContourPage() {
  auto* page = new QWidget();
  pnlHtTracks = WhitePanel(page, "pnlHtTracks");
  QVBoxLayout* column = ColumnPage(page, pnlHtTracks);

  QVBoxLayout* write = Group(column, page);
  btnCreateHT = Button(page, "btnCreateHT", "Create HT-File",
                       "This will create an HT file which could be uploaded to your Humminbird unit", false);
  // Shows each state text that CreateHTFiles reports while it writes.
  lblHTState = Label(page, "lblHTState", "");
  Label4 = Label(page, "Label4", "Track name");
  // Holds up to 20 characters and starts as NewTrack; btnCreateHTClick passes the text to
  // CreateHTFiles.
  edtTrackName = Named(new QLineEdit(QStringLiteral("NewTrack"), page), "edtTrackName");
  edtTrackName->setMaxLength(20);
  write->addWidget(btnCreateHT);
  write->addWidget(lblHTState);
  write->addWidget(Label4);
  write->addWidget(edtTrackName);

  QVBoxLayout* view = Group(column, page);
  btnHtFit = Button(page, "btnHtFit", "Fit to Screen", "Fit all tracks to the viewport.", false);
  btnHtZoom = Button(page, "btnHtZoom", "Zoom Area", "Select a screen area to magnify.", false);
  // Both buttons are checkable: btnHtZoom's check shows the zoom mode, and btnHtFitClick unchecks
  // btnHtFit at once. Their clicks are connected in ConnectMouse.
  btnHtFit->setCheckable(true);
  btnHtZoom->setCheckable(true);
  view->addWidget(btnHtFit);
  view->addWidget(btnHtZoom);

  column->addStretch(1);
  QVBoxLayout* info = Group(column, page);
  // lblNumIsoTracks and lblGeneratedPoints take the track and point counts of a successful trace.
  lblNumIsoTracks = Label(page, "lblNumIsoTracks", "");
  lblGeneratedPoints = Label(page, "lblGeneratedPoints", "");
  lblWritePoints = Label(page, "lblWritePoints", "");
  for (QLabel* l : {lblNumIsoTracks, lblGeneratedPoints, lblWritePoints}) info->addWidget(l);

  IsoImage = Named(new TImage(pnlHtTracks), "IsoImage");
  IsoImage->setCursor(Qt::SizeAllCursor);
  FillPanel(pnlHtTracks, IsoImage);

  connect(btnCreateHT, &QPushButton::clicked, this, [this] { btnCreateHTClick(); });
  return page;
}

// An empty left column of LeftColumnWidth sits beside ShoreLine, which starts hidden.
// TabSheet6Show builds the shadow array before showing the ShoreLine picture.
QWidget* TForm1::CreateShoreLinePage() {
  auto* page = new QWidget();
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(2, 2, 2, 2);
  auto* left = new QWidget(page);
  left->setFixedWidth(LeftColumnWidth());
  row->addWidget(left);
  ShoreLine = Named(new TImage(page), "ShoreLine");
  ShoreLine->setVisible(false);
  row->addWidget(ShoreLine, 1);
  return page;
}

QWidget* TForm1::CreateDebugPage() {
  auto* page = new QWidget();
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  // Created disabled, with its vertical scroll bar always shown; a double-click goes to
  // memDebugDblClick.
  memDebug = Named(new TMemo(page), "memDebug");
  memDebug->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memDebug->setEnabled(false);
  memDebug->onDblClick = [this] { memDebugDblClick(); };
  layout->addWidget(memDebug);
  return page;
}

QWidget* TForm1::CreateAboutPage() {
  auto* page = new QWidget();
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  // Read-only, and filled once with kAboutText.
  Memo2 = Named(new TMemo(page), "Memo2");
  Memo2->setReadOnly(true);
  Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo2->setPlainText(QString::fromUtf8(kAboutText));
  layout->addWidget(Memo2);
  return page;
}


// Only TabSheet2 has a hide handler, run when the current page moves away from it. fShownPage is
// set before the show handler because ShowPageStatus reads it. Debug (TabSheet5) has no show
// handler here.
void TForm1::PageChanged(int index) {
  // The show and hide handlers of the pages, by the page that becomes current.
  QWidget* shown = pcMain->widget(index);
  if (fShownPage == TabSheet2 && shown != TabSheet2) TabSheet2Hide();
  fShownPage = shown;
  if (shown == TabSheet1) TabSheet1Show();
  else if (shown == TabSheet2) TabSheet2Show();
  else if (shown == TabSheet3) TabSheet3Show();
  else if (shown == TabSheet6) TabSheet6Show();
  else if (shown == TabSheet7) TabSheet7Show();
  else if (shown == TabSheet8) TabSheet8Show();
}

// Pages without an entry, ShoreLine and Debug, leave the Status panel as it was; showing ISO
// Contour writes "Create ISO style chart".
void TForm1::ShowPageStatus() {
  const std::pair<QWidget*, const char*> texts[] = {
      {TabSheet1, "Add files to database and select mapping area"},
      {TabSheet2, "Generate an interpolated map"},
      {TabSheet3, "Create ISO style chart"},
      {TabSheet7, "Create a HT track of the ISO chart to upload"},
      {TabSheet8, "Thank you!"},
  };
  for (const auto& [page, text] : texts)
    if (page == fShownPage) SetStatus(TStatusPanel::Status, text);
}

// Runs even while busy. Timer1 starts here, and the Source map is resized only if its fit is still
// pending.
void TForm1::TabSheet1Show() {
  RunCommand(
      [this] {
        ShowPageStatus();
        Timer1->start();
        SettleMapSize(TMapKind::Source);
      },
      TWhenBusy::Run);
}

// The hourglass covers the workspace's work; the preview of the area is drawn only when the
// workspace returns true.
void TForm1::TabSheet2Show() {
  RunCommand(
      [this] {
        ShowPageStatus();
        const TWaitCursor hourglass;
        // During a run or a trace the mask and the view stay as they were taken.
        if (Workspace().ShowInterpolationArea()) ShowInterpolationArea();
      },
      TWhenBusy::Run);
}

// If the page is left during a run, the timer stops here, but TRunScope's end still restarts it
// when it was on at the run's start.
void TForm1::TabSheet2Hide() {
  RunCommand([this] { Timer1->stop(); }, TWhenBusy::Run);
}

void TForm1::TabSheet3Show() {
  RunCommand([this] { ShowPageStatus(); }, TWhenBusy::Run);
}

void TForm1::TabSheet6Show() {
  RunCommand(
      [this] {
        // The shadow array is built again each time the page is shown, before the ShoreLine
        // picture is shown.
        Workspace().BuildShadowArray();
        ShowPicture(TPicture::ShoreLine);
      },
      TWhenBusy::Run);
}

void TForm1::TabSheet7Show() {
  RunCommand(
      [this] {
        ShowPageStatus();
        // The Contour map is IsoImage on this page, so a pending fit is settled at its laid-out
        // size.
        SettleMapSize(TMapKind::Contour);
      },
      TWhenBusy::Run);
}

void TForm1::TabSheet8Show() {
  RunCommand([this] { ShowPageStatus(); }, TWhenBusy::Run);
}

void TForm1::tbInterpolateThrdsChange() {
  lblInterpolateThrds->setText(QStringLiteral("CPUs for calculation: ") + QString::number(tbInterpolateThrds->value()));
}

void TForm1::tbInterpolatorStyleChange() {
  lblInterpolateStyle->setText(QStringLiteral("Interpolator Style: ") + QString::number(tbInterpolatorStyle->value()));
}
