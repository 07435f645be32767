#pragma once

#include <fstream>
#include <string>

// What follows the first colon on the first line of a /proc file that starts
// with `key` ("VmHWM:" in /proc/self/status, "cpu MHz" in /proc/cpuinfo); empty
// where there is no such line.
inline std::string ProcFileValue(const char* path, const std::string& key) {
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line))
    if (line.rfind(key, 0) == 0) {
      const std::size_t colon = line.find(':');
      return colon == std::string::npos ? std::string() : line.substr(colon + 1);
    }
  return {};
}
