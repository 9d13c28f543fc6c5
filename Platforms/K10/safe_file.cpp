/*
 * Carries one error value through writing, flushing, closing and renaming, so the first failure
 * skips the later steps and ends with the temporary file removed. The target is replaced only
 * after the new content has been written and closed without an error.
 */
#include "Platforms/K10/safe_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

namespace {
// Writes the whole buffer; 0 or the errno of the failed write.
int _safe_file_write_all(int fd, const unsigned char* pData, size_t len)
{
    while (len > 0) {
        const ssize_t n = write(fd, pData, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A zero return would leave len unchanged and the loop without an end, so it counts as an
        // I/O error.
        if (n == 0) return EIO;
        pData += n;
        len -= static_cast<size_t>(n);
    }
    return 0;
}

void _safe_file_sync_folder(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    // "a.txt" gives ".", "/a.txt" gives "/", and "/data/a.txt" gives "/data".
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)fsync(dfd);
        close(dfd);
    }
}
}  // namespace

int safe_file_write(const char* pPath, const void* pData, size_t len, const SAFE_FILE_OPTIONS_T& options)
{
    const std::string path = pPath;
    const std::string tmp = path + ".tmp";
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, options.mode);
    if (fd < 0) return errno;
    int err = _safe_file_write_all(fd, static_cast<const unsigned char*>(pData), len);
    if (err == 0 && options.sync && fsync(fd) != 0) err = errno;
    // The descriptor is closed even after a failed write; an error from close counts only when no
    // earlier one is held.
    if (close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && options.pOldPath != nullptr) (void)rename(path.c_str(), options.pOldPath);
    if (err == 0 && rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        unlink(tmp.c_str());
        return err;
    }
    if (options.sync) _safe_file_sync_folder(path);
    return 0;
}
