// Whole-file replacement that a power cut cannot tear: the new content goes
// to a temporary file in the same folder, is flushed, and is renamed over the
// old file; then the folder is flushed. Readers see the old file or the new
// one, never a part of either.
#pragma once

#include <sys/types.h>

#include <cstddef>

struct SAFE_FILE_OPTIONS_T
{
    // Permissions of a newly made file.
    mode_t mode = 0644;
    // When set, the old file is kept under this name (renamed there just
    // before the new one takes its place; a missing old file is no error).
    const char* pOldPath = nullptr;
    // Flush the file and its folder to storage; off for files that only
    // mirror a running state and need no power-cut safety.
    bool sync = true;
};

// Replaces the file at pPath with the len bytes at pData. Returns 0, or the
// errno of the step that failed; then the temporary file is removed and the
// old file is left as it was.
int safe_file_write(const char* pPath, const void* pData, size_t len, const SAFE_FILE_OPTIONS_T& options = {});
