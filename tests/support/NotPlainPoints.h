#pragma once

// GPX texts of which no track segment is plain for the quick scan.

#include <string>

namespace gpxtext {

// The text with a child the scan does not know (a speed) before every ele, so
// that every point with an altitude leaves its segment to the object model.
inline std::string WithEveryPointNotPlain(const std::string& text) {
  std::string changed;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find("<ele>", from)) != std::string::npos; from = at) {
    changed.append(text, from, at - from).append("<speed>1</speed>");
    changed.append(text, at, 5);
    at += 5;
  }
  return changed.append(text, from);
}

}  // namespace gpxtext
