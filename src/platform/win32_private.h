// What the Win32 files of the platform layer share; no other folder includes it.
#pragma once

#include <windows.h>
#include <winsock2.h>

#include <string>

namespace plat::win {

// The words for a system error code. The errors the program reports most
// (a missing file, no permission, a full disk, a folder where a file
// belongs) read as they do on the other systems; others in Windows' words.
std::string error_text(DWORD code);

// The Win32 handle behind a handle of ours: 0, 1 and 2 are standard input,
// output and error; other numbers are C runtime descriptors.
HANDLE os_handle(int fd);

// Winsock started once for the process; false when it cannot be.
bool winsock_ready();

// The attributes of an entry without following a link, or
// INVALID_FILE_ATTRIBUTES (the error then set) when there is none.
DWORD entry_attributes(const std::string& path);

}  // namespace plat::win
