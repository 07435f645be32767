// The maps' mouse and view buttons as the window shows them (the workspace's map
// mouse does the work; here are the cursors, the buttons and what to show anew),
// the readouts over the pictures, the resize handlers and the status bar's
// colour panels.

#include <QCoreApplication>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "app/StandInControls.h"
#include "app/Unit1.h"
#include "app/logic/Dialogs.h"
#include "app/logic/WindowNumbers.h"
#include "mapview/GPXDraw.h"
#include "model/GPX.h"

namespace {
// Zoom and cutter modes drag out an area and get the cross; deleting a track point gets the
// pointing hand. Every other mode gets the four-way arrow, which is the same cursor GPXImage and
// IsoImage are given when their pages are built.
Qt::CursorShape CursorOf(TMouseMode mode) {
  switch (mode) {
    case mmZoom:
    case mmCutter:
      return Qt::CrossCursor;
    case mmDeleteTrackPoint:
      return Qt::PointingHandCursor;
    default:
      return Qt::SizeAllCursor;
  }
}

// Many window managers take Alt+drag for themselves: Ctrl keeps the mode too.
bool KeepsMode(Qt::KeyboardModifiers shift) { return shift & (Qt::AltModifier | Qt::ControlModifier); }

// Only the left button counts as pressed, whatever button the event was about, and holding Alt or
// Ctrl sets the keep-mode flag. A Ctrl+left drag at (10, 20) gives {10, 20, true, true}; a plain
// move with no button held gives {10, 20, false, false}.
TMouseInput Input(Qt::KeyboardModifiers shift, Qt::MouseButtons buttons, int x, int y) {
  return {x, y, static_cast<bool>(buttons & Qt::LeftButton), KeepsMode(shift)};
}
}  // namespace

// Must run after every page is built, as CreateControls does last, because it reaches GPXImage,
// IsoImage, IsoMap, InterpolatedImage, sbMain and three view buttons. The two edited maps get
// press, move and release; IsoMap and InterpolatedImage get moves only, for their readouts.
void TForm1::ConnectMouse() {
  GPXImage->onMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers k, Qt::MouseButtons bs, int x, int y) {
    GPXImageMouseDown(b, k, bs, x, y);
  };
  GPXImage->onMouseMove = [this](Qt::KeyboardModifiers k, Qt::MouseButtons bs, int x, int y) {
    GPXImageMouseMove(k, bs, x, y);
  };
  GPXImage->onMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers k, Qt::MouseButtons bs, int x, int y) {
    GPXImageMouseUp(b, k, bs, x, y);
  };
  IsoImage->onMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers k, Qt::MouseButtons bs, int x, int y) {
    IsoImageMouseDown(b, k, bs, x, y);
  };
  IsoImage->onMouseMove = [this](Qt::KeyboardModifiers k, Qt::MouseButtons bs, int x, int y) {
    IsoImageMouseMove(k, bs, x, y);
  };
  IsoImage->onMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers k, Qt::MouseButtons bs, int x, int y) {
    IsoImageMouseUp(b, k, bs, x, y);
  };
  // GPXImage's resize handler is set where the Source Tracks page is built; IsoImage's is set
  // here.
  IsoImage->onResize = [this] { pnlHtTracksResize(); };
  IsoMap->onMouseMove = [this](Qt::KeyboardModifiers k, Qt::MouseButtons bs, int x, int y) {
    IsoMapMouseMove(k, bs, x, y);
  };
  InterpolatedImage->onMouseMove = [this](Qt::KeyboardModifiers k, Qt::MouseButtons bs, int x, int y) {
    InterpolatedImageMouseMove(k, bs, x, y);
  };
  InterpolatedImage->onResize = [this] { pnlInterpolatedImageResize(); };
  sbMain->onClick = [this](int x, int y) { sbMainClick(x, y); };
  // btnTrkZoom, btnHtFit and btnHtZoom are connected only here, not where their pages create them.
  connect(btnTrkZoom, &QPushButton::clicked, this, [this] { btnTrkZoomClick(); });
  connect(btnHtFit, &QPushButton::clicked, this, [this] { btnHtFitClick(); });
  connect(btnHtZoom, &QPushButton::clicked, this, [this] { btnHtZoomClick(); });
}

// Any kind but Source means IsoImage on the HT Contour page, so TMapKind::Contour never addresses
// IsoMap of the ISO Contour page.
TImage* TForm1::MapImage(TMapKind map) const { return map == TMapKind::Source ? GPXImage : IsoImage; }

// Width, height and visibility as they stand at the call; an image on a tab that is not current
// reports false for visibility.
TMapArea TForm1::MapArea(TMapKind map) const {
  const TImage* image = MapImage(map);
  return {image->width(), image->height(), image->isVisible()};
}

// The cursor changes for both maps. For the contour map the zoom button is checked directly and
// the method returns, so Form2 hears only of Source mode changes; the Source button goes through
// ShowModeOn.
void TForm1::ShowMode(TMapKind map, TMouseMode mode) {
  MapImage(map)->setCursor(CursorOf(mode));
  if (map == TMapKind::Contour) {
    btnHtZoom->setChecked(mode == mmZoom);
    return;
  }
  ShowModeOn(btnTrkZoom, mode == mmZoom);
  if (Form2) Form2->MapModeChanged(mode);
}

// Each optional part acts only when set, in this order: mode, coordinate panel, status panel, map
// redraw, mask picture, figures, then the tree. An empty result changes nothing.
void TForm1::ShowMouseResult(TMapKind map, const TMouseResult& result) {
  if (result.Mode) ShowMode(map, *result.Mode);
  if (result.Coordinates) SetStatus(TStatusPanel::Coord, *result.Coordinates);
  if (result.Status) SetStatus(TStatusPanel::Status, *result.Status);
  if (result.Redraw) ShowMap(map);
  if (result.RebuildMask) ShowPicture(TPicture::ShoreLine);
  if (result.Figures) ShowMapInfo(*result.Figures);
  // The lists the result holds stay alive until the tree no longer shows them.
  if (result.RefreshTree && Form2) Form2->RefreshTV();
}

// ---- the maps' mouse ------------------------------------------------------------------

void TForm1::OnMapMouse(TMapKind map, TMouseResult (TWorkspace::*event)(TMapKind, const TMouseInput&),
                        const TMouseInput& input) {
  // A press or a release while busy is told why nothing happens; a move is not
  // worth a word.
  RunCommand([&] { ShowMouseResult(map, (Workspace().*event)(map, input)); },
             event == &TWorkspace::MouseMove ? TWhenBusy::Skip : TWhenBusy::Refuse);
}

// The single button the event is about goes unused; Input reads the held buttons and the modifiers
// instead.
void TForm1::GPXImageMouseDown(Qt::MouseButton, Qt::KeyboardModifiers shift, Qt::MouseButtons buttons, int x, int y) {
  OnMapMouse(TMapKind::Source, &TWorkspace::MouseDown, Input(shift, buttons, x, y));
}

void TForm1::GPXImageMouseMove(Qt::KeyboardModifiers shift, Qt::MouseButtons buttons, int x, int y) {
  OnMapMouse(TMapKind::Source, &TWorkspace::MouseMove, Input(shift, buttons, x, y));
}

void TForm1::GPXImageMouseUp(Qt::MouseButton, Qt::KeyboardModifiers shift, Qt::MouseButtons buttons, int x, int y) {
  OnMapMouse(TMapKind::Source, &TWorkspace::MouseUp, Input(shift, buttons, x, y));
}

// When the toggle's result carries a mode, ShowMouseResult turns it into the cursor and the
// button.
void TForm1::btnTrkZoomClick() {
  RunCommand([this] { ShowMouseResult(TMapKind::Source, Workspace().ToggleZoom(TMapKind::Source)); });
}

void TForm1::IsoImageMouseDown(Qt::MouseButton, Qt::KeyboardModifiers shift, Qt::MouseButtons buttons, int x, int y) {
  OnMapMouse(TMapKind::Contour, &TWorkspace::MouseDown, Input(shift, buttons, x, y));
}

void TForm1::IsoImageMouseMove(Qt::KeyboardModifiers shift, Qt::MouseButtons buttons, int x, int y) {
  OnMapMouse(TMapKind::Contour, &TWorkspace::MouseMove, Input(shift, buttons, x, y));
}

void TForm1::IsoImageMouseUp(Qt::MouseButton, Qt::KeyboardModifiers shift, Qt::MouseButtons buttons, int x, int y) {
  OnMapMouse(TMapKind::Contour, &TWorkspace::MouseUp, Input(shift, buttons, x, y));
}

// btnHtFit is checkable, so a click would leave it checked; it is unchecked before the workspace
// refits the contour view and the map is drawn anew.
void TForm1::btnHtFitClick() {
  RunCommand([this] {
    btnHtFit->setChecked(false);  // a command, not a state
    Workspace().FitIsoView();
    ShowMap(TMapKind::Contour);
  });
}

void TForm1::btnHtZoomClick() {
  RunCommand([this] {
    ShowMouseResult(TMapKind::Contour, Workspace().ToggleZoom(TMapKind::Contour));
    // The button checks itself when clicked: it shows the mode, whatever happened.
    ShowMode(TMapKind::Contour, Workspace().MouseMode(TMapKind::Contour));
  });
}

// ---- readouts over the pictures ---------------------------------------------------------

void TForm1::IsoMapMouseMove(Qt::KeyboardModifiers, Qt::MouseButtons, int x, int y) {
  // Runs even while busy, so the readout follows the mouse during a run or a trace. When the
  // workspace gives no coordinates, the panel keeps its last text.
  RunCommand(
      [&] {
        if (const auto coordinates = Workspace().PictureCoordinates(x, y))
          SetStatus(TStatusPanel::Coord, *coordinates);
      },
      TWhenBusy::Run);
}

void TForm1::InterpolatedImageMouseMove(Qt::KeyboardModifiers, Qt::MouseButtons, int x, int y) {
  RunCommand(
      [&] {
        if (const auto coordinates = Workspace().PictureCoordinates(x, y))
          SetStatus(TStatusPanel::Coord, *coordinates);
        // The depth goes to the Status panel, written with the user's decimal separator, and only
        // when the workspace has a depth under (x, y).
        if (const auto depth = Workspace().DepthUnder(x, y, UserDecimalSeparator()))
          SetStatus(TStatusPanel::Status, *depth);
      },
      TWhenBusy::Run);
}

// ---- resizing ---------------------------------------------------------------------------

void TForm1::pnlInterpolatedImageResize() {
  // Uses TWhenBusy::Skip rather than Run, which the readouts use, so a resize while busy is not
  // handed to the workspace.
  RunCommand([this] { Workspace().InterpolatedAreaResized(InterpolatedImage->width(), InterpolatedImage->height()); },
             TWhenBusy::Skip);
}

void TForm1::pnlHtTracksResize() {
  RunCommand([this] { ResizeMap(TMapKind::Contour); }, TWhenBusy::Skip);
}

// The workspace gets the new area first, and the map is then redrawn at that size. Only the Source
// map also rebuilds the mask picture, and its figures are shown only when the workspace returned
// some.
void TForm1::ResizeMap(TMapKind map) {
  const std::optional<TMapFigures> figures = Workspace().MapResized(map, MapArea(map));
  ShowMap(map);
  if (map != TMapKind::Source) return;
  ShowPicture(TPicture::ShoreLine);
  if (figures) ShowMapInfo(*figures);
}

void TForm1::SettleMapSize(TMapKind map) {
  // Nothing happens unless FitPending reports this map as still waiting for its fit.
  if (!Workspace().FitPending(map)) return;
  // The page has just been shown: its layout gives the map the size the user sees.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  ResizeMap(map);
}

// ---- the status bar's colour panels -----------------------------------------------------

void TForm1::sbMainClick(int x, int) {
  RunCommand([&] {
    // Only the min and max panels react, picked by the click's x. The min panel picks the shallow
    // colour and the max panel the other one.
    const int panel = sbMain->PanelAt(x);
    const bool shallow = panel == static_cast<int>(TStatusPanel::Min);
    if (!shallow && panel != static_cast<int>(TStatusPanel::Max)) return;
    // A false return from PickWaterColour leaves the bar and both maps as they were drawn.
    if (!Workspace().PickWaterColour(shallow)) return;
    // The status bar repaints for the new colours, and then both maps are redrawn.
    sbMain->update();
    ShowMap(TMapKind::Source);
    ShowMap(TMapKind::Contour);
  });
}
