// The file EEPROM: a 32 KiB image kept in /app/data/config/<program>-eeprom.dat
// with the previous copy in <...>.dat.old, written by a thread of its own.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Platforms/K10/eeprom_drv.h"
#include "Platforms/K10/platform.h"
#include "Platforms/K10/safe_file.h"
#include "Platforms/K10/drv_assert.h"
#include "Platforms/host/host.h"

#define EEPROM_FILE_FOLDER "/app/data/config"
#define EEPROM_FILENAME_MAX 4096

namespace {
U8 m_EEPROMData[FILE_EEPROM_SIZE];
U8 m_EEPROMWriteData[FILE_EEPROM_SIZE];
bool m_isChanged = false;
bool m_isRunning = false;
pthread_mutex_t m_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t m_cond = PTHREAD_COND_INITIALIZER;
pthread_t m_thread;
char m_fileName[EEPROM_FILENAME_MAX];
char m_oldFileName[EEPROM_FILENAME_MAX];

// The address check, in 64 bits so that a large address cannot wrap past it.
void _eeprom_check_range(U32 address, U32 size)
{
    DRV_ASSERT_TEXT(static_cast<U64>(address) + size < FILE_EEPROM_SIZE, "(address + size) < (32 * 1024)");
}

bool _eeprom_read_file(const char* pName)
{
    const int fd = open(host_path(pName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t total = 0;
    while (total < FILE_EEPROM_SIZE) {
        const ssize_t n = read(fd, m_EEPROMData + total, FILE_EEPROM_SIZE - total);
        if (n <= 0) break;
        total += static_cast<size_t>(n);
    }
    close(fd);
    return total == FILE_EEPROM_SIZE;
}

// Writes the copy in place of the main file and keeps the previous main file
// as the ".old" copy, so that a power cut leaves a whole image under one of
// the two names.
void _eeprom_write_file()
{
    const std::string mainPath = host_path(m_fileName);
    const std::string oldPath = host_path(m_oldFileName);
    SAFE_FILE_OPTIONS_T options;
    options.mode = 0755;
    options.pOldPath = oldPath.c_str();
    (void)safe_file_write(mainPath.c_str(), m_EEPROMWriteData, FILE_EEPROM_SIZE, options);
}

void* _eeprom_thread_func(void*)
{
    pthread_mutex_lock(&m_mutex);
    while (m_isRunning) {
        while (!m_isChanged && m_isRunning) pthread_cond_wait(&m_cond, &m_mutex);
        if (!m_isChanged) continue;
        m_isChanged = false;
        memcpy(m_EEPROMWriteData, m_EEPROMData, sizeof(m_EEPROMWriteData));
        pthread_mutex_unlock(&m_mutex);
        _eeprom_write_file();
        pthread_mutex_lock(&m_mutex);
    }
    pthread_mutex_unlock(&m_mutex);
    return nullptr;
}
}  // namespace

void eeprom_init(void)
{
    snprintf(m_fileName, sizeof(m_fileName), "%s/%s-eeprom.dat", EEPROM_FILE_FOLDER, GetPlatformAppName());
    snprintf(m_oldFileName, sizeof(m_oldFileName), "%s/%s-eeprom.dat.old", EEPROM_FILE_FOLDER, GetPlatformAppName());
    pthread_mutex_lock(&m_mutex);
    if (!_eeprom_read_file(m_fileName) && !_eeprom_read_file(m_oldFileName)) {
        memset(m_EEPROMData, 0xFF, sizeof(m_EEPROMData));
    }
    m_isChanged = false;
    m_isRunning = true;
    pthread_mutex_unlock(&m_mutex);
    if (pthread_create(&m_thread, nullptr, _eeprom_thread_func, nullptr) != 0) {
        printf("eeprom: could not start the writer thread\n");
        pthread_mutex_lock(&m_mutex);
        m_isRunning = false;
        pthread_mutex_unlock(&m_mutex);
    }
}

void eeprom_deinit(void)
{
    pthread_mutex_lock(&m_mutex);
    if (!m_isRunning) {
        pthread_mutex_unlock(&m_mutex);
        return;
    }
    m_isRunning = false;
    pthread_cond_broadcast(&m_cond);
    pthread_mutex_unlock(&m_mutex);
    pthread_join(m_thread, nullptr);
    // A change that came after the thread's last pass is written now.
    pthread_mutex_lock(&m_mutex);
    const bool isChanged = m_isChanged;
    m_isChanged = false;
    if (isChanged) memcpy(m_EEPROMWriteData, m_EEPROMData, sizeof(m_EEPROMWriteData));
    pthread_mutex_unlock(&m_mutex);
    if (isChanged) _eeprom_write_file();
}

void eeprom_read(U32 address, void* buff, U32 size)
{
    _eeprom_check_range(address, size);
    pthread_mutex_lock(&m_mutex);
    memcpy(buff, m_EEPROMData + address, size);
    pthread_mutex_unlock(&m_mutex);
}

void eeprom_write(U32 address, const void* buff, U32 size)
{
    _eeprom_check_range(address, size);
    pthread_mutex_lock(&m_mutex);
    memcpy(m_EEPROMData + address, buff, size);
    m_isChanged = true;
    pthread_cond_signal(&m_cond);
    pthread_mutex_unlock(&m_mutex);
}
