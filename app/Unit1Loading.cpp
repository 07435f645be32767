// "Add Files...": the dialog, and what the window shows after the workspace has
// loaded the files.

#include <QCheckBox>

#include "app/CommandScope.h"
#include "app/StandInControls.h"
#include "app/Unit1.h"
#include "app/logic/Dialogs.h"

TLoadOptions TForm1::LoadOptions() const {
  return {cbAddDepth->isChecked(), cbAddOffset->isChecked(), udInterpolationWidth->Position()};
}

void TForm1::btnAddFilesClick() {
  RunCommand([this] {
    // Off from before the dialog to the end; what is clicked meanwhile is dropped.
    const TDisabledWidgets window{this};
    const std::vector<std::string> files = fDialogs->OpenFiles(
        {"", "GPX, KML or HT files|*.gpx;*.kml;*.ht", "", true});
    if (files.empty()) return;
    AddFiles(files);
  });
}

void TForm1::AddFiles(const std::vector<std::string>& files) {
  const TWaitCursor hourglass;
  const TWorkspace::TAddedFiles added =
      Workspace().AddFiles(files, LoadOptions(), MapArea(TMapKind::Source), [this] { ProcessMessages(); });
  // Nothing loaded: the window stays as it was; the buttons follow the states.
  if (!added.Loaded) return;
  ShowMap(TMapKind::Source);
  ShowPicture(TPicture::ShoreLine);
  ShowMapInfo(added.Figures);
  if (Form2) Form2->RefreshTV();
}
