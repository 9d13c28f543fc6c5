// Whole-file replacement: new content in place, the old file kept on any
// failure, and no temporary file left behind.
#include "Platforms/K10/safe_file.h"

#include <errno.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/files.h"
#include "support/temp_root.h"

namespace {

namespace fs = std::filesystem;

class SafeFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = paneltest::MakeTempDir("safe_file_");
        ASSERT_FALSE(m_dir.empty());
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::permissions(m_dir, fs::perms::owner_all, ec);
        fs::remove_all(m_dir, ec);
    }

    std::string Path(const char* pName) const { return m_dir + "/" + pName; }

    static std::string Read(const std::string& path)
    {
        return paneltest::ReadFile(path);
    }
    static void Write(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    // The names in the folder other than the expected ones.
    std::string Strays(std::initializer_list<const char*> expected) const
    {
        std::string strays;
        for (const auto& entry : fs::directory_iterator(m_dir)) {
            const std::string name = entry.path().filename().string();
            bool known = false;
            for (const char* pName : expected) known = known || name == pName;
            if (!known) strays += name + " ";
        }
        return strays;
    }

    std::string m_dir;
};

TEST_F(SafeFileTest, ReplacesOrCreatesTheFileWithNothingLeftBeside)
{
    const std::string path = Path("data.bin");
    const std::string binary("\x00\x01\xFF\n\x00z", 6);
    ASSERT_EQ(safe_file_write(path.c_str(), binary.data(), binary.size()), 0);
    EXPECT_EQ(Read(path), binary);
    ASSERT_EQ(safe_file_write(path.c_str(), "new", 3), 0);
    EXPECT_EQ(Read(path), "new");
    ASSERT_EQ(safe_file_write(path.c_str(), "", 0), 0);
    EXPECT_EQ(Read(path), "");
    EXPECT_EQ(Strays({"data.bin"}), "");
}

TEST_F(SafeFileTest, OptionsGiveTheModeTheOldCopyAndAnUnsyncedWrite)
{
    const std::string path = Path("image.dat");
    const std::string old = Path("image.dat.old");
    SAFE_FILE_OPTIONS_T options;
    options.mode = 0600;
    options.pOldPath = old.c_str();
    // The first write has no old file to keep.
    ASSERT_EQ(safe_file_write(path.c_str(), "one", 3, options), 0);
    EXPECT_EQ(Read(path), "one");
    EXPECT_FALSE(fs::exists(old));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(safe_file_write(path.c_str(), "two", 3, options), 0);
    EXPECT_EQ(Read(path), "two");
    EXPECT_EQ(Read(old), "one");

    SAFE_FILE_OPTIONS_T unsynced;
    unsynced.sync = false;
    ASSERT_EQ(safe_file_write(path.c_str(), "three", 5, unsynced), 0);
    EXPECT_EQ(Read(path), "three");
    EXPECT_EQ(Read(old), "one");
    EXPECT_EQ(Strays({"image.dat", "image.dat.old"}), "");
}

// The write as a user without the superuser's rights over permissions: in a
// child process that gives them up when it has them.
int WriteAsPlainUser(const std::string& path, const char* pText)
{
    if (geteuid() != 0) return safe_file_write(path.c_str(), pText, strlen(pText));
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(255);
        _exit(safe_file_write(path.c_str(), pText, strlen(pText)) & 0x7F);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(SafeFileTest, AFolderThatCannotBeWrittenLeavesTheOldFile)
{
    const std::string path = Path("data.bin");
    Write(path, "old");
    fs::permissions(m_dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(WriteAsPlainUser(path, "new"), EACCES);
    fs::permissions(m_dir, fs::perms::owner_all);
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(Strays({"data.bin"}), "");
}

// Failures that bind the superuser too: the temporary name is taken by a
// folder (it cannot be made), the file's name is a folder with content (the
// rename fails after the temporary file was written), the folder is missing.
TEST_F(SafeFileTest, FailedStepsReturnTheErrorAndLeaveNoTemporary)
{
    const std::string path = Path("data.bin");
    Write(path, "old");
    fs::create_directory(path + ".tmp");
    Write(path + ".tmp/keep", "x");
    EXPECT_EQ(safe_file_write(path.c_str(), "new", 3), EISDIR);
    EXPECT_EQ(Read(path), "old");
    fs::remove_all(path + ".tmp");

    const std::string folder = Path("folder");
    fs::create_directory(folder);
    Write(folder + "/inside", "x");
    EXPECT_NE(safe_file_write(folder.c_str(), "new", 3), 0);
    EXPECT_EQ(Read(folder + "/inside"), "x");

    const std::string missing = Path("no/such/data.bin");
    EXPECT_EQ(safe_file_write(missing.c_str(), "new", 3), ENOENT);

    EXPECT_EQ(Strays({"data.bin", "folder"}), "");
}

}  // namespace
