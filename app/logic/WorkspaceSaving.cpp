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
  const auto cannotWrite = [this](const std::string& path) { fDialogs.ShowError("Cannot write " + path); };
  SaveAs(fDialogs, {"Save image", "Bitmap Image|*.bmp|JPEG Image|*.jpg", "bmp", "", ""}, TOverwriteQuestion::Plain,
         {{".bmp",
           [&](const std::string& path) {
             if (!picture.SaveToFile(path)) cannotWrite(path);
           }},
          {".jpg", [&](const std::string& path) {
             if (!SaveJPEG(picture, path, 90)) cannotWrite(path);
           }}});
}

void TWorkspace::CreateHTFiles(const std::string& trackName,
                               const std::function<void(const std::string&)>& showState) {
  showState("Checking dataset...");
  Log("saving dataset ===================================");
  Log("splitting dataset ===================================");
  Log("#Points (total) is " + Int(CountPoints(*fIsoData, kHTOverhead)));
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
    if (choice.Declined) {
      // The command ends here; the label must not go on reading as if it were still at work.
      showState(written == 0 ? std::string("Not written")
                             : "Stopped: " + Int(static_cast<std::int64_t>(written)) + " of " +
                                   Int(static_cast<std::int64_t>(chunks.size())) + " files written");
      return;
    }
    if (!choice.Path) continue;  // this chunk is skipped, the next one is offered
    showState("Writing to HT file...");
    written += WriteHTFile(fDialogs, *chunk.Data, trackName, *choice.Path) ? 1 : 0;
  }
  showState("done");
  fDialogs.ShowMessage(HTUploadInstructions());
}
