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
  if (!fFileLoaded) return;
  SaveAs(fDialogs, {"Save current project...", "GPX file|*.gpx|HT-Track|*.ht", "gpx", "", ""},
         TOverwriteQuestion::Plain,
         {{".gpx", [this](const std::string& path) { WriteGPXFile(fDialogs, *fGPXdata, path); }},
          {".ht", [this](const std::string& path) {
             const std::int64_t n = CountPoints(*fGPXdata, kHTOverhead);
             Log("Generated Points: " + Int(n));
             const std::string name = HTTrackName(fDialogs.InputBox("Track name", "Name:", "NewTrack"));
             if (n <= kHTChunkLimit)
               WriteHTFile(fDialogs, *fGPXdata, name, path);
             else
               fDialogs.ShowError("Can't convert dataset with more than 20000 points");
           }}});
}

void TWorkspace::SaveContourTracks() {
  if (!fFileLoaded) return;
  // Whatever the name ends in, the file is GPX.
  SaveAs(fDialogs, {"Save iso tracks to GPX", "GPX file|*.gpx", "gpx", "", ""}, TOverwriteQuestion::Existing,
         {{"", [this](const std::string& path) { WriteGPXFile(fDialogs, *fIsoData, path); }}});
}

void TWorkspace::SavePicture(TPicture which) {
  if (!fFileLoaded) return;
  const TBitmap& picture = Draw(which);
  SaveAs(fDialogs, {"Save image", "Bitmap Image|*.bmp|JPEG Image|*.jpg", "bmp", "", ""}, TOverwriteQuestion::Plain,
         {{".bmp", [&](const std::string& path) { WriteImageFile(fDialogs, picture, path, TImageFormat::Bmp); }},
          {".jpg", [&](const std::string& path) { WriteImageFile(fDialogs, picture, path, TImageFormat::Jpeg); }}});
}

void TWorkspace::CreateHTFiles(const std::string& trackName,
                               const std::function<void(const std::string&)>& showState) {
  showState("Checking dataset...");
  Log("saving dataset ===================================");
  Log("splitting dataset ===================================");
  Log("#Points (total) is " + Int(CountPoints(*fIsoData, kHTOverhead)));
  if (!HasTrackPoints(*fIsoData)) {
    // No file for the device could hold anything: none is offered.
    fDialogs.ShowError("Error while writing HT file\r\nThe contour data has no track points to write.");
    showState(HTWrittenState(0, 0));
    return;
  }
  const std::vector<THTChunk> chunks = PlanHTChunks(*fIsoData);
  std::size_t written = 0;
  for (std::size_t f = 0; f < chunks.size(); ++f) {
    const THTChunk& chunk = chunks[f];
    const std::string number = ChunkNumber(static_cast<int>(f));
    Log("iterate =====" + number + "======");
    Log("n_towrite is " + Int(chunk.ToWrite));
    Log("n of IsoDataWrite " + Int(chunk.Counted));
    // In the working folder, which a confirmed dialog moves: the next chunk is
    // proposed where this one went.
    const TSaveChoice choice = ChooseSavePath(
        fDialogs, {"Save ISO Lines as HT Track", "HT-Track|*.ht", "ht", "", number + ".ht"},
        TOverwriteQuestion::Existing);
    if (choice.Declined) break;  // a No to replacing a file ends the command
    if (!choice.Path) continue;  // this chunk is skipped, the next one is offered
    showState("Writing to HT file...");
    written += WriteHTFile(fDialogs, *chunk.Data, trackName, *choice.Path) ? 1 : 0;
  }
  // Only a complete set of files is worth copying to the card.
  showState(HTWrittenState(written, chunks.size()));
  if (written == chunks.size()) fDialogs.ShowMessage(HTUploadInstructions());
}
