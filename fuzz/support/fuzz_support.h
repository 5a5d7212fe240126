// Shared by the harnesses: a scratch folder of the fuzzing process, file
// helpers, one input split into parts, and the failure that libFuzzer keeps.
//
// Every harness works only inside its scratch folder: a folder made under
// $TW_FUZZ_SCRATCH (or /dev/shm, $TMPDIR, /tmp) on first use and removed
// when the process ends normally.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tw_fuzz {

// The process's scratch folder, without a trailing separator.
const std::string& scratch();
// scratch()/name, emptied (or made) for the next input.
std::string fresh_folder(const std::string& name);

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);  // "" when missing
long long file_size(const std::string& path);    // -1 when missing

// Every file and folder under `root` by relative path: a folder maps to "/",
// a link to "->" and its target, a file to its bytes. Paths starting with one
// of `skip` (relative) are left out.
std::map<std::string, std::string> snapshot(const std::string& root, const std::vector<std::string>& skip = {});
// The first difference between two snapshots; "" when they are equal.
std::string snapshot_difference(const std::map<std::string, std::string>& before,
                                const std::map<std::string, std::string>& after);

// Reports a broken invariant and aborts, so that libFuzzer keeps the input.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Inputs made of several files hold them one after the other, separated by
// kPartSeparator. Returns exactly `count` parts (missing ones empty; the
// last one takes any further separators).
inline constexpr const char* kPartSeparator = "@@@@";
std::vector<std::string> split_parts(const uint8_t* data, size_t size, size_t count);

// A process-time stopwatch: CPU seconds used by this process (not the wall
// clock, so a loaded machine does not make a fast input look slow).
double cpu_seconds();

}  // namespace tw_fuzz
