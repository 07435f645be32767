// The one save flow: the dialog, the question before a file is replaced, and the
// writer by extension.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/logic/SaveFlow.h"
#include "tests/app/ScriptedDialogs.h"
#include "tests/support/TempFolder.h"

namespace {
// The "new file" case types "new" and expects "new.gpx" to be written. The "gpx" in this request
// is the extension that gets added to a bare name.
const TSaveDialogRequest kRequest{"Save current project...", "GPX file|*.gpx|HT-Track|*.ht", "gpx", "", ""};
}  // namespace

TEST(SaveFlow, TheQuestionComesOnlyForAFileThatExistsAndNoWritesNothing) {
  TTempFolder folder("shoalwright_saveflow");
  const std::string old = folder.Path("old.gpx");
  std::ofstream(old) << "old";
  struct TCase {
    const char* name;
    std::optional<std::string> typed;  // nothing: the dialog is cancelled
    std::optional<TModalResult> answer;
    TOverwriteQuestion question;
    std::optional<std::string> written;  // the writer's path
    bool declined;
    std::string asked;  // the question's text; empty: none
  };
  // A cancel writes nothing and asks nothing. A new name is written without a question. An
  // existing file is replaced on Yes and kept on No. Existing changes the question to read
  // "Overwrite existing".
  const TCase cases[] = {
      {"cancelled", std::nullopt, std::nullopt, TOverwriteQuestion::Plain, std::nullopt, false, ""},
      {"new file", folder.Path("new"), std::nullopt, TOverwriteQuestion::Plain, folder.Path("new.gpx"), false, ""},
      {"replaced", old, TModalResult::mrYes, TOverwriteQuestion::Plain, old, false, "Overwrite " + old + " ?"},
      {"kept", old, TModalResult::mrNo, TOverwriteQuestion::Existing, std::nullopt, true,
       "Overwrite existing " + old + " ?"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TScriptedDialogs dialogs;
    // Each case starts from a fresh dialog script holding one save answer and, only when a
    // question is expected, one message answer.
    dialogs.saveAnswers = {c.typed};
    if (c.answer) dialogs.messageAnswers = {*c.answer};
    std::vector<std::string> written;
    // The writer records its path instead of writing, so the test sees exactly which path it was
    // given.
    SaveAs(dialogs, kRequest, c.question, {{".gpx", [&](const std::string& path) { written.push_back(path); }}});
    EXPECT_EQ(written, c.written ? std::vector<std::string>{*c.written} : std::vector<std::string>{});
    const auto questions = dialogs.OfKind("message");
    ASSERT_EQ(questions.size(), c.asked.empty() ? 0u : 1u);
    if (!c.asked.empty()) {
      EXPECT_EQ(questions[0].text, c.asked);
      EXPECT_EQ(questions[0].buttons, unsigned{mbYes | mbNo});
      EXPECT_EQ(questions[0].type, TMsgDlgType::mtWarning);
    }

    // The choice alone, as "Create HT-File" takes it: a No is told from a cancel.
    TScriptedDialogs again;
    again.saveAnswers = {c.typed};
    if (c.answer) again.messageAnswers = {*c.answer};
    const TSaveChoice choice = ChooseSavePath(again, kRequest, c.question);
    EXPECT_EQ(choice.Path, c.written);
    // A No and a cancel both leave Path empty; only Declined tells them apart.
    EXPECT_EQ(choice.Declined, c.declined);
  }
}

TEST(SaveFlow, TheWriterIsChosenByTheLowerCaseExtension) {
  TTempFolder folder("shoalwright_saveflow");
  std::vector<std::string> calls;
  const std::vector<TFileWriter> writers = {{".gpx", [&](const std::string&) { calls.push_back("gpx"); }},
                                            {".ht", [&](const std::string&) { calls.push_back("ht"); }}};
  TScriptedDialogs dialogs;
  // Each SaveAs consumes one answer. "lake.HT" reaches the ".ht" writer, so extensions are
  // compared in lower case. "lake.txt" has no writer and gets one error.
  dialogs.saveAnswers = {folder.Path("lake.HT"), folder.Path("lake.gpx"), folder.Path("lake.txt")};
  for (int i = 0; i < 3; ++i) SaveAs(dialogs, kRequest, TOverwriteQuestion::Plain, writers);
  EXPECT_EQ(calls, (std::vector<std::string>{"ht", "gpx"}));
  EXPECT_EQ(dialogs.Errors(), std::vector<std::string>{"File extension not supported: " + folder.Path("lake.txt")});

  // A writer for any extension takes every name.
  dialogs.saveAnswers = {folder.Path("contours.txt")};
  // A writer registered with an empty extension matches any name. The error count stays at one, so
  // no new error is raised.
  SaveAs(dialogs, kRequest, TOverwriteQuestion::Existing, {{"", [&](const std::string& path) { calls.push_back(path); }}});
  EXPECT_EQ(calls.back(), folder.Path("contours.txt"));
  EXPECT_EQ(dialogs.Errors().size(), 1u);
}
