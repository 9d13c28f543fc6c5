// Small file and sysfs attribute helpers of the platform library. Paths are
// the panel's own; they are resolved through host_path() inside.
#pragma once

#include <cstddef>

#include "Platforms/K10/platform_types.h"

// TRUE when the path exists.
BOOL file_exists(const char* pFilename);
// Empties the buffer, then copies at most valueBufferLen - 1 characters of
// the attribute's value into it (always terminated). TRUE on success;
// failures print a message and return FALSE.
BOOL read_attribute(const char* attrname, char* valueBuffer, size_t valueBufferLen);
// Writes the value (its string length) to the attribute. TRUE on success;
// failures print a message and return FALSE.
BOOL write_attribute(const char* attrname, const char* attrvalue);

// read_attribute that prints nothing when report is FALSE (for lines read
// every frame, whose failure the caller reports itself).
BOOL _read_attribute(const char* attrname, char* valueBuffer, size_t valueBufferLen, BOOL report);
