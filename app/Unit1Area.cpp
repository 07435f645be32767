// The interpolation area: the map figures, the two radii and their timer, and
// what changes the view's scale.

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

#include "app/StandInControls.h"
#include "app/Unit1.h"
#include "app/logic/StatusBarPanels.h"
#include "app/logic/WindowNumbers.h"
#include "mapview/GPXDraw.h"
#include "model/ColorInterpolate.h"

void TForm1::UpdateMapInfo() { ShowMapInfo(Workspace().UpdateMapInfo()); }

// Both pages' labels take the same figures: the Source Tracks labels and the "1" labels on the
// Interpolated Map page, so the two pages never disagree.
void TForm1::ShowMapInfo(const TMapFigures& figures) {
  SetStatus(TStatusPanel::Max, figures.StatusMaxDepth());
  const std::pair<QLabel*, std::string> labels[] = {{lblMaxDepth, figures.MaxDepthText()},
                                                    {lblMapSize, figures.MapSizeText()},
                                                    {lblImageSize, figures.ImageSizeText()},
                                                    {lblResolution, figures.ResolutionText()},
                                                    {lblMaxDepth1, figures.MaxDepthText()},
                                                    {lblMapSize1, figures.MapSizeText()},
                                                    {lblImageSize1, figures.ImageSizeText()},
                                                    {lblResolution1, figures.ResolutionText()}};
  for (const auto& [label, text] : labels) label->setText(QString::fromStdString(text));
}

void TForm1::ShowRadiusLabels(const TWorkspace::TRadiusLabels& labels) {
  lblInterpolationWidth->setText(QString::fromStdString(labels.Extrapolation));
  lblDontCareRadius->setText(QString::fromStdString(labels.DontCare));
}

void TForm1::ShowInterpolationArea() {
  // Starting Timer1 here puts the radius fields under polling again, so Timer1Timer picks up later
  // edits.
  SetStatus(TStatusPanel::Status, "Generate an interpolated map");
  Timer1->start();
  ShowPicture(TPicture::ShoreLine);
  ShowPicture(TPicture::Interpolated);
}

void TForm1::Timer1Timer() {
  // Skip makes a tick that comes during a load, a run, a trace or another command do nothing,
  // without the "Please wait" status a refused user command gets.
  RunCommand(
      [this] {
        const TWorkspace::TTick tick = Workspace().TimerTick(
            udInterpolationWidth->Position(), udDontCareRadius->Position(), udDontCareRadius->Max());
        if (tick.ExtrapolationApplied) {
          udInterpolationWidth->ShowPosition();  // the radius applied, also when the field shows none
          // The don't-care radius is written back from the workspace's answer, so the field shows
          // the value actually in use.
          udDontCareRadius->SetPosition(tick.DontCare);
          // The strokes took the new pen: the map, the area and its preview are new,
          // whatever page shows.
          ShowMap(TMapKind::Source);
          ShowInterpolationArea();
        }
        // Labels can change without a new radius being applied, so they are shown separately from
        // the branch above.
        if (tick.Labels) ShowRadiusLabels(*tick.Labels);
      },
      TWhenBusy::Skip);
}

void TForm1::ViewChanged(const std::optional<TMapFigures>& figures) {
  // With no figures in the answer, the map and its labels are left exactly as they were.
  if (!figures) return;
  ShowMap(TMapKind::Source);
  ShowMapInfo(*figures);
}

void TForm1::btnTrkFitClick() {
  RunCommand([this] { ViewChanged(Workspace().FitView()); });
}

void TForm1::btnTrkZoomInClick() {
  RunCommand([this] { ViewChanged(Workspace().ZoomIn()); });
}

void TForm1::btnTrkZoomOutClick() {
  RunCommand([this] { ViewChanged(Workspace().ZoomOut()); });
}

void TForm1::pnlTracksResize() {
  RunCommand(
      [this] {
        // fWorkspace is tested because it is null before FormCreate builds it and after
        // FormDestroy resets it, and a resize can come at either time.
        if (fWorkspace) ResizeMap(TMapKind::Source);
      },
      TWhenBusy::Skip);
}

void TForm1::sbMainDrawPanel(QPainter& painter, const QRect& rect) {
  // Painting bypasses RunCommand, so the gradient is drawn while busy too; only a missing
  // workspace stops it.
  if (!fWorkspace) return;
  const TWorkspace& ws = Workspace();
  // One vertical line per pixel column, each taking its colour from the column's position within
  // the panel's width.
  for (int column = 0; column < rect.width(); ++column) {
    const TColor c = GradientColumnColor(ws.clShallowWater(), ws.clDeepWater(), column, rect.width());
    painter.setPen(QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    painter.drawLine(rect.left() + column, rect.top(), rect.left() + column, rect.bottom());
  }
}
