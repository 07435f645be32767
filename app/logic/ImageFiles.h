#pragma once

#include <string>

#include "platform/Bitmap.h"

// Writes the picture as a baseline JPEG (three channels, rows in red, green, blue
// order, the library's defaults otherwise) with the given quality. The file is
// written beside the target and renamed over it only when complete; false, with
// the target untouched, when it cannot be written; `reason` (may be null) then
// says why.
bool SaveJPEG(const TBitmap& picture, const std::string& fileName, int quality = 90, std::string* reason = nullptr);

class TDialogs;
enum class TImageFormat { Bmp, Jpeg };
// "Save Image...": the picture as a BMP or a JPEG of quality 90. A file that
// cannot be written is shown as an error that names it and the reason, as the HT
// files' is. True when
// the file was written.
bool WriteImageFile(TDialogs& dialogs, const TBitmap& picture, const std::string& path, TImageFormat format);
