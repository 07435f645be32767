/*
 * Formats numbers for the windows. One process-wide source, guarded by a mutex, supplies the
 * decimal separator. Each formatter writes the number with '.' and then swaps in that separator.
 * FixedNumber first rounds the value to the precision through the general format, and then chooses
 * between fixed output and the general text.
 */
#include "app/logic/WindowNumbers.h"

#include <cmath>
#include <mutex>

#include "platform/NumberText.h"

namespace {
std::mutex sourceMutex;
std::function<std::string()> separatorSource;
}  // namespace

void SetDecimalSeparatorSource(std::function<std::string()> source) {
  std::lock_guard lock(sourceMutex);
  separatorSource = std::move(source);
}

std::string UserDecimalSeparator() {
  std::lock_guard lock(sourceMutex);
  return separatorSource ? separatorSource() : std::string(".");
}

std::string WithDecimalSeparator(std::string text, std::string_view separator) {
  if (separator.empty() || separator == ".") return text;
  // The search goes on after the inserted separator, so a separator that itself holds a '.' is not
  // replaced again; "1.5" with "," gives "1,5".
  for (std::size_t i = text.find('.'); i != std::string::npos; i = text.find('.', i + separator.size()))
    text.replace(i, 1, separator);
  return text;
}

std::string FixedNumber(double value, int decimals, int precision, std::string_view separator) {
  const std::string general = numtext::FormatGeneral(value, precision);
  const auto parsed = numtext::ParseDouble(general);
  if (!parsed) return WithDecimalSeparator(general, separator);  // NAN, INF
  const double rounded = *parsed;
  int integerDigits = 1;
  // Counts the integer digits of the rounded value: 1235 passes the limits 10, 100 and 1000 and
  // gives 4. The loop stops once the count exceeds the precision.
  for (double limit = 10.0; std::fabs(rounded) >= limit && integerDigits <= precision; limit *= 10.0)
    ++integerDigits;
  if (integerDigits > precision) return WithDecimalSeparator(general, separator);
  // Fewer decimals than asked fit the precision: the value rounded to the
  // precision, padded with zeros.
  if (precision - integerDigits < decimals)
    return WithDecimalSeparator(numtext::FormatFixed(rounded, decimals), separator);
  // There is room for every decimal, so the unrounded value is rounded once, at the decimals:
  // 3.14159 with 2 decimals at precision 4 gives "3.14".
  return WithDecimalSeparator(numtext::FormatFixed(value, decimals), separator);
}

std::string LocaleNumber(std::string text) { return WithDecimalSeparator(std::move(text), UserDecimalSeparator()); }

std::string LocaleFixed(double value, int decimals, int precision) {
  return FixedNumber(value, decimals, precision, UserDecimalSeparator());
}

std::string LocaleGeneral(double value) { return LocaleNumber(numtext::FormatGeneral(value, 15)); }

std::string RadiusText(int pixels, double metresPerPixel) { return "px = " + LocaleFixed(pixels * metresPerPixel, 1) + "m"; }
