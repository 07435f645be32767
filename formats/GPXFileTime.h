#pragma once

// ISO 8601 times as GPX and KML files write them, and how both readers take
// the time of a field.

#include <string>
#include <string_view>
#include <vector>

#include "model/CommonTypes.h"

namespace gpxtime {

// The UTC time an ISO 8601 text denotes (calendar, ordinal and week dates,
// basic and extended forms, fractions, zones); 0 for a text of fewer than 8
// characters or a date of fewer than 4. A field out of range raises
// EConvertError.
TDateTime ISO8601ToDateTime(std::string_view Value);

// The time of a field: 0, with a line in `log` that names the field (`what`),
// when it is out of range.
TDateTime ReadTime(std::string_view text, const std::string& what, std::vector<std::string>& log);

}  // namespace gpxtime
