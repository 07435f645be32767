// File names as the dialogs and loaders see them.

#include <gtest/gtest.h>

#include "app/logic/Dialogs.h"
#include "tests/app/ScriptedDialogs.h"

// Filters are description|pattern pairs. The index picks a pair and the first extension of its
// pattern is returned; an index past the end gives an empty string.
TEST(FileNames, TheExtensionOfAFilterEntry) {
  const std::string images = "Bitmap Image|*.bmp|JPEG Image|*.jpg";
  EXPECT_EQ(FilterExtension(images, 0), "bmp");
  EXPECT_EQ(FilterExtension(images, 1), "jpg");
  EXPECT_EQ(FilterExtension(images, 2), "");
  EXPECT_EQ(FilterExtension("GPX, KML or HT files|*.gpx;*.kml;*.ht", 0), "gpx");
  // A pattern with a wildcard extension, or none, gives no extension.
  EXPECT_EQ(FilterExtension("All files|*.*", 0), "");
  EXPECT_EQ(FilterExtension("All files|*", 0), "");
}

TEST(Dialogs, OneWorkingFolderMovedByEveryConfirmedDialog) {
  TScriptedDialogs dialogs;
  dialogs.SetWorkingFolder("/home/angler");
  // No answer is queued, so this dialog counts as cancelled.
  dialogs.OpenFiles({"", "HT files|*.ht", "", true});  // cancelled: stays
  dialogs.openAnswers = {{"/data/lake/a.ht", "/data/lake/b.ht"}};
  dialogs.OpenFiles({"", "HT files|*.ht", "", true});
  // The folder of the chosen files becomes the working folder.
  EXPECT_EQ(dialogs.WorkingFolder(), "/data/lake");
  dialogs.saveAnswers = {"/maps/lake.bmp"};
  dialogs.SaveFile({"Save image", "Bitmap Image|*.bmp", "bmp", "", ""});
  dialogs.OpenFiles({"", "HT files|*.ht", "", true});
  const auto shown = dialogs.shown;
  // Each dialog records the folder it opened in, before its answer moves the working folder. The
  // cancelled and the first confirmed dialog open in /home/angler, the next in /data/lake, and the
  // last in /maps after the save.
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].folder, "/home/angler");
  EXPECT_EQ(shown[1].folder, "/home/angler");
  EXPECT_EQ(shown[2].folder, "/data/lake");
  EXPECT_EQ(shown[3].folder, "/maps");
  // A request that names its folder opens there.
  dialogs.OpenFiles({"", "HT files|*.ht", "/elsewhere", true});
  EXPECT_EQ(dialogs.shown.back().folder, "/elsewhere");
}

TEST(Dialogs, AConfirmedPathAmongTheKernelsFilesLeavesTheWorkingFolder) {
  TScriptedDialogs dialogs;
  dialogs.SetWorkingFolder("/home/angler");
  // Paths under /proc and /sys are accepted as answers but never become the working folder.
  dialogs.saveAnswers = {"/proc/self/lake.bmp", "/sys/lake.bmp"};
  dialogs.SaveFile({"Save image", "Bitmap Image|*.bmp", "bmp", "", ""});
  dialogs.SaveFile({"Save image", "Bitmap Image|*.bmp", "bmp", "", ""});
  dialogs.openAnswers = {{"/proc/kmsg"}};
  dialogs.OpenFiles({"", "HT files|*.ht", "", true});
  EXPECT_EQ(dialogs.WorkingFolder(), "/home/angler");
}

TEST(Dialogs, ANameWithoutExtensionGetsTheSelectedFiltersOne) {
  struct TCase {
    std::string typed;
    int filter;
    std::string saved;
  };
  // A typed extension is kept whatever its case, and a dot in a folder name is not taken as an
  // extension.
  const TCase cases[] = {
      {"/maps/lake", 0, "/maps/lake.bmp"},
      {"/maps/lake", 1, "/maps/lake.jpg"},
      {"/maps/lake.JPG", 0, "/maps/lake.JPG"},
      {"/maps.d/lake", 1, "/maps.d/lake.jpg"},
  };
  for (const TCase& c : cases) {
    TScriptedDialogs dialogs;
    dialogs.saveAnswers = {c.typed};
    dialogs.saveFilterAnswers = {c.filter};
    EXPECT_EQ(dialogs.SaveFile({"Save image", "Bitmap Image|*.bmp|JPEG Image|*.jpg", "bmp", "", ""}), c.saved)
        << c.typed << " " << c.filter;
  }
  // Without an extension in the filter entry, the default one.
  TScriptedDialogs dialogs;
  dialogs.saveAnswers = {"/maps/lake"};
  // The filter entry gives no extension, so the request's default one is appended.
  EXPECT_EQ(dialogs.SaveFile({"Save", "All files|*", "gpx", "", ""}), "/maps/lake.gpx");
}
