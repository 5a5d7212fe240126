// Failures told to the caller and written to the door log, in one place.
#pragma once

#include <string>

namespace core {

// Shows a failure (a colour format and its values, as od_printf takes them:
// colour names act in the format only) and then writes `logged` as a line
// of the door log.
void report_error(const std::string& logged, const char* shown_format, ...) __attribute__((format(printf, 2, 3)));

// What was being done to a file when it failed.
enum class FileStep { kOpening, kReading, kWriting, kCreating };

// A data file that could not be opened, read, written or created:
//   screen  "ERROR OPENING <path>[: <why>]"  in bright red
//   log     "ERROR Opening: <path>[: <why>]"
void report_file_error(FileStep step, const std::string& path, const std::string& why = std::string());

}  // namespace core
