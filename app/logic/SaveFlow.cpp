/*
 * Runs a save through the dialogs object: the save dialog gives a path, a yes/no question follows
 * when that path already exists, and then the first writer that matches the path's lower-cased
 * extension, or takes any extension, writes the file.
 */
#include "app/logic/SaveFlow.h"

#include <filesystem>

#include "app/logic/FilePaths.h"

namespace {
// Whether `path` names something that exists (a file a save would replace).
bool Exists(const std::string& path) {
  std::error_code ec;
  // The error_code overload does not throw, so a path whose status cannot be read counts as absent
  // and no question is asked.
  return std::filesystem::exists(path, ec);
}

std::string OverwriteQuestion(TOverwriteQuestion question, const std::string& path) {
  return std::string(question == TOverwriteQuestion::Existing ? "Overwrite existing " : "Overwrite ") + path + " ?";
}
}  // namespace

TSaveChoice ChooseSavePath(TDialogs& dialogs, const TSaveDialogRequest& request, TOverwriteQuestion question) {
  TSaveChoice choice;
  std::optional<std::string> path = dialogs.SaveFile(request);
  if (!path) return choice;
  if (Exists(*path) && !dialogs.AskYesNo(OverwriteQuestion(question, *path))) {
    choice.Declined = true;
    return choice;
  }
  choice.Path = std::move(path);
  return choice;
}

void SaveAs(TDialogs& dialogs, const TSaveDialogRequest& request, TOverwriteQuestion question,
            const std::vector<TFileWriter>& writers) {
  const TSaveChoice choice = ChooseSavePath(dialogs, request, question);
  if (!choice.Path) return;
  const std::string ext = LowerExtension(*choice.Path);
  // Writers are tried in list order, so a writer with an empty Extension takes every file that no
  // writer before it took.
  for (const TFileWriter& writer : writers)
    if (writer.Extension.empty() || writer.Extension == ext) {
      writer.Write(*choice.Path);
      return;
    }
  dialogs.ShowError("File extension not supported: " + *choice.Path);
}
