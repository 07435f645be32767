// Saving the workspace's data sets and pictures: "Save Project...", "Save
// Tracks...", "Save Image..." and "Create HT-File", all through the one save flow.

#include <cstdint>

#include "app/logic/ContourOutput.h"
#include "app/logic/Dialogs.h"
#include "app/logic/ImageFiles.h"
#include "app/logic/SaveFlow.h"
#include "app/logic/Workspace.h"
#include "model/GPX.h"
#include "platform/NumberText.h"

namespace {
std::string Int(std::int64_t v) { return numtext::FormatInt(v); }
}  // namespace

void TWorkspace::SaveProject() {
  // Without a loaded file there is nothing to save, so the dialog is never shown.
  if (!fFileLoaded) return;
  SaveAs(fDialogs, {"Save current project...", "GPX file|*.gpx|HT-Track|*.ht", "gpx", "", ""},
         TOverwriteQuestion::Plain,
         {{".gpx", [this](const std::string& path) { WriteGPXFile(fDialogs, *fGPXdata, path); }},
          {".ht", [this](const std::string& path) {
             // The point count includes kHTOverhead, and it is logged before any check so the user
             // sees it even when the save is refused.
             const std::int64_t n = CountPoints(*fGPXdata, kHTOverhead);
             Log("Generated Points: " + Int(n));
             // The track name is asked for before the limit check, so the input box also appears
             // for data sets that are then refused.
             const std::string name = HTTrackName(fDialogs.InputBox("Track name", "Name:", "NewTrack"));
             if (n <= kHTChunkLimit)
               WriteHTFile(fDialogs, *fGPXdata, name, path);
             else
               fDialogs.ShowError("Can't convert dataset with more than 20000 points");
           }}});
}

void TWorkspace::SaveContourTracks() {
  if (fFileLoaded) fContours.SaveTracks();
}

void TWorkspace::SavePicture(TPicture which) {
  if (!fFileLoaded) return;
  // Both handlers capture this picture by reference, so they must run before SavePicture returns.
  const TBitmap& picture = Draw(which);
  SaveAs(fDialogs, {"Save image", "Bitmap Image|*.bmp|JPEG Image|*.jpg", "bmp", "", ""}, TOverwriteQuestion::Plain,
         {{".bmp", [&](const std::string& path) { WriteImageFile(fDialogs, picture, path, TImageFormat::Bmp); }},
          {".jpg", [&](const std::string& path) { WriteImageFile(fDialogs, picture, path, TImageFormat::Jpeg); }}});
}

void TWorkspace::CreateHTFiles(const std::string& trackName,
                               const std::function<void(const std::string&)>& showState) {
  fContours.CreateHTFiles(trackName, showState);
}
