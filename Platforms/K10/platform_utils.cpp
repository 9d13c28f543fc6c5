/*
 * Checks whether paths exist and reads or writes sysfs attributes as text through libsysfs. Every
 * path goes through host_path() first, while messages show the name the caller gave. Each read or
 * write opens the attribute, transfers one value and closes it again, so no state is kept between
 * calls.
 */
#include "Platforms/K10/platform_utils.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <sysfs/libsysfs.h>

#include "Platforms/host/host.h"

BOOL file_exists(const char* pFilename)
{
    if (pFilename == nullptr) return FALSE;
    struct stat st;
    return stat(host_path(pFilename).c_str(), &st) == 0 ? TRUE : FALSE;
}

BOOL _read_attribute(const char* attrname, char* valueBuffer, size_t valueBufferLen, BOOL report)
{
    // Done before anything can fail, so the caller gets an empty string rather than old contents
    // on error.
    if (valueBuffer != nullptr && valueBufferLen > 0) valueBuffer[0] = '\0';
    const std::string path = host_path(attrname);
    struct sysfs_attribute* pAttr = sysfs_open_attribute(path.c_str());
    if (pAttr == nullptr) {
        if (report) printf("Error opening attribute %s!\n", attrname);
        return FALSE;
    }
    BOOL result = TRUE;
    if (sysfs_read_attribute(pAttr) != 0) {
        if (report) printf("Error reading attribute %s!\n", attrname);
        result = FALSE;
    } else if (valueBuffer != nullptr && valueBufferLen > 0) {
        // The length is bounded by both the attribute and the buffer, leaving room for the
        // terminator: "12345" into 4 bytes gives "123". The copy must precede the close, which
        // frees the value.
        size_t len = pAttr->value != nullptr ? strnlen(pAttr->value, pAttr->len) : 0;
        if (len > valueBufferLen - 1) len = valueBufferLen - 1;
        if (len > 0) memcpy(valueBuffer, pAttr->value, len);
        valueBuffer[len] = '\0';
    }
    sysfs_close_attribute(pAttr);
    return result;
}

BOOL read_attribute(const char* attrname, char* valueBuffer, size_t valueBufferLen)
{
    return _read_attribute(attrname, valueBuffer, valueBufferLen, TRUE);
}

BOOL write_attribute(const char* attrname, const char* attrvalue)
{
    const std::string path = host_path(attrname);
    struct sysfs_attribute* pAttr = sysfs_open_attribute(path.c_str());
    if (pAttr == nullptr) {
        printf("Error opening attribute %s!\n", attrname);
        return FALSE;
    }
    const size_t len = strlen(attrvalue);
    BOOL result = TRUE;
    if (sysfs_write_attribute(pAttr, attrvalue, len) != 0) {
        printf("Error writing attribute %s with value %s!\n", attrname, attrvalue);
        result = FALSE;
    } else if (host_mode()) {
        // A kernel attribute takes the value as a whole; the plain file that
        // stands for it here is overwritten in place, so cut off what is left
        // of a longer earlier value.
        struct stat st;
        // With "680000" in the file, writing "42" would leave "420000", so the file is cut to 2
        // bytes.
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) > len) {
            if (truncate(path.c_str(), static_cast<off_t>(len)) != 0) {
                printf("Error writing attribute %s with value %s!\n", attrname, attrvalue);
                result = FALSE;
            }
        }
    }
    sysfs_close_attribute(pAttr);
    return result;
}
