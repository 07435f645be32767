#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/logic/Dialogs.h"

// The one way every save command goes: the save dialog, the question before a
// file that exists is replaced, and the writer chosen by the file's extension.

// The question asked before an existing file is replaced.
enum class TOverwriteQuestion {
  Plain,     // "Overwrite <path> ?"
  Existing,  // "Overwrite existing <path> ?"
};

// What the user chose in the save dialog and the question after it.
struct TSaveChoice {
  std::optional<std::string> Path;  // the file to write; nothing when cancelled or declined
  bool Declined = false;            // the file exists and the user would not have it replaced
};
TSaveChoice ChooseSavePath(TDialogs& dialogs, const TSaveDialogRequest& request, TOverwriteQuestion question);

// Writes the files of one extension.
struct TFileWriter {
  std::string Extension;  // lower case, dot included; empty: a file of any extension
  std::function<void(const std::string& path)> Write;
};

// The dialog and the question, then the first writer for the chosen file's
// extension; a file no writer takes is refused with "File extension not
// supported: " and the path.
void SaveAs(TDialogs& dialogs, const TSaveDialogRequest& request, TOverwriteQuestion question,
            const std::vector<TFileWriter>& writers);
