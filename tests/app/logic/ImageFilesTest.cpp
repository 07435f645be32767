// JPEG files written from a picture.

#include <gtest/gtest.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <jpeglib.h>

#include "app/logic/ImageFiles.h"
#include "tests/app/ScriptedDialogs.h"

// ---- JPEG ------------------------------------------------------------------------------------

namespace {
// Holds a decoded picture as packed rows of three bytes per pixel. At reads from (y * width + x) *
// 3, so At(12, 16) in a 64-pixel-wide picture starts at byte (16 * 64 + 12) * 3 = 3108.
struct TDecoded {
  int width = 0, height = 0, components = 0;
  bool progressive = true;
  std::vector<std::uint8_t> rgb;
  std::array<int, 3> At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// manager must stay the first member: error_exit gets only the jpeg_error_mgr pointer that
// info.err holds, and casts it back to the whole struct to reach escape.
struct TDecodeError {
  jpeg_error_mgr manager;
  std::jmp_buf escape;
};

bool DecodeJpeg(const std::string& path, TDecoded& out) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  jpeg_decompress_struct info;
  TDecodeError error;
  info.err = jpeg_std_error(&error.manager);
  // libjpeg's default error_exit ends the process. This handler jumps back to the setjmp below
  // instead, so a broken file makes DecodeJpeg return false.
  error.manager.error_exit = [](j_common_ptr i) { std::longjmp(reinterpret_cast<TDecodeError*>(i->err)->escape, 1); };
  // The jump target is armed before the first libjpeg call that can fail. After a jump, info is
  // destroyed and the file closed before returning false.
  if (setjmp(error.escape)) {
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  out.progressive = info.progressive_mode;
  // RGB output is requested after the header is read, so each pixel has three bytes whatever the
  // file's own colour space. output_components then reports that count.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.components = info.output_components;
  out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  // Reads one scanline per call, writing straight into out.rgb at output_scanline * width * 3
  // bytes.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.rgb.data() + static_cast<std::size_t>(info.output_scanline) * out.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  return true;
}
}  // namespace

// The left half is red and the right half blue. Samples at x = 12 and x = 52 stay clear of the
// edge at x = 32, where lossy blocks mix the two colours. The 240 and 15 bounds leave room for
// that loss.
TEST(SaveJPEG, WritesABaselineJpegThatDecodesToThePicture) {
  TBitmap picture(64, 32);
  picture.FillRect({0, 0, 32, 32}, RGB(255, 0, 0));
  picture.FillRect({32, 0, 64, 32}, RGB(0, 0, 255));
  const std::string path = (std::filesystem::temp_directory_path() / "shoalwright_savejpeg_test.jpg").string();
  ASSERT_TRUE(SaveJPEG(picture, path, 90));
  TDecoded decoded;
  ASSERT_TRUE(DecodeJpeg(path, decoded));
  EXPECT_EQ(decoded.width, 64);
  EXPECT_EQ(decoded.height, 32);
  EXPECT_EQ(decoded.components, 3);
  EXPECT_FALSE(decoded.progressive);
  const auto red = decoded.At(12, 16);
  const auto blue = decoded.At(52, 16);
  EXPECT_GT(red[0], 240);
  EXPECT_LT(red[2], 15);
  EXPECT_GT(blue[2], 240);
  EXPECT_LT(blue[0], 15);
  std::filesystem::remove(path);
}

// The parent folder does not exist: SaveJPEG must fail and must not create the folder. An empty
// TBitmap is refused as well.
TEST(SaveJPEG, FailsWithoutLeavingAFileWhereItCannotWrite) {
  TBitmap picture(8, 8);
  const auto folder = std::filesystem::temp_directory_path() / "shoalwright_no_such_folder";
  EXPECT_FALSE(SaveJPEG(picture, (folder / "x.jpg").string()));
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_FALSE(SaveJPEG(TBitmap(), (std::filesystem::temp_directory_path() / "shoalwright_empty.jpg").string()));
}


// ---- "Save Image..." --------------------------------------------------------------------------

// A picture that cannot be written is reported with the file and the reason, in
// both formats, as the GPX and HT saves report theirs.
TEST(WriteImageFile, AFailureNamesTheFileAndTheReason) {
  const auto folder = std::filesystem::temp_directory_path() / "shoalwright_no_such_folder";
  // Runs the same failure through both formats. Streaming name into each check shows which format
  // failed.
  for (const auto& [format, name] : {std::pair{TImageFormat::Bmp, "x.bmp"}, std::pair{TImageFormat::Jpeg, "x.jpg"}}) {
    TScriptedDialogs dialogs;
    const std::string path = (folder / name).string();
    EXPECT_FALSE(WriteImageFile(dialogs, TBitmap(8, 8), path, format)) << name;
    ASSERT_EQ(dialogs.Errors().size(), 1u) << name;
    // The message is a fixed heading, CRLF, the path, then the system's reason for the failed
    // open.
    EXPECT_EQ(dialogs.Errors()[0], "Error while writing image file\r\n" + path + ": No such file or directory") << name;
  }
  EXPECT_FALSE(std::filesystem::exists(folder));

  // A writable path reports no error, so the single error in each failing case comes from the
  // failure alone.
  TScriptedDialogs dialogs;
  const std::string good = (std::filesystem::temp_directory_path() / "shoalwright_written.bmp").string();
  EXPECT_TRUE(WriteImageFile(dialogs, TBitmap(8, 8), good, TImageFormat::Bmp));
  EXPECT_TRUE(dialogs.Errors().empty());
  std::filesystem::remove(good);
}
