// The temporary panel root of the database tests and the helpers of
// db_test_util.h.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Platforms/host/host.h"
#include "support/files.h"
#include "support/temp_root.h"
#include "test/Port/System/db_test_util.h"

namespace dbtest
{
namespace
{

// Empty until the environment's SetUp runs, so the path helpers below are usable from tests but
// not from static initialisers.
std::string g_root;

class PanelRootEnvironment : public paneltest::TempRootEnvironment
{
public:
    PanelRootEnvironment() : TempRootEnvironment("db_test_root.", false) {}
    void SetUp() override
    {
        // The base class has to run first, as the root is read from it on the next line.
        TempRootEnvironment::SetUp();
        g_root = Root();
        ASSERT_TRUE(host_mode());
        // Proves that panel paths land under the temporary root before any test writes or deletes
        // there.
        ASSERT_EQ(host_path("/app/data/dbase.bin"), g_root + "/app/data/dbase.bin");
    }
};

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new PanelRootEnvironment);

}  // namespace

const std::string& Root()
{
    return g_root;
}

std::string DataDir()
{
    return g_root + "/app/data";
}

std::string DbaseFile()
{
    return DataDir() + "/dbase.bin";
}

void FreshDataDir()
{
    // The error code keeps a failed removal from throwing; a failure to create the folder does
    // throw.
    std::error_code ec;
    std::filesystem::remove_all(DataDir(), ec);
    std::filesystem::create_directories(DataDir());
}

// Two running sums, folded modulo 65535 after each full block of 360 words. Inside a block they
// may wrap at 32 bits, and that wrap is part of the result. For {1, 1}, c0 ends at 2 and c1 at 1 +
// 2 = 3, giving 0x00030002.
U32 RefChecksum(const std::vector<U32>& values)
{
    U32 c0 = 0;
    U32 c1 = 0;
    size_t i = 0;
    while (values.size() - i >= 360) {
        for (size_t k = 0; k < 360; ++k, ++i) {
            c0 += values[i];
            c1 += c0;
        }
        c0 %= 65535;
        c1 %= 65535;
    }
    for (; i < values.size(); ++i) {
        c0 += values[i];
        c1 += c0;
    }
    return (c0 % 65535) + ((c1 % 65535) << 16);
}

std::vector<U8> ReadFile(const std::string& path)
{
    return paneltest::ReadBytes(path);
}

std::vector<U32> Words(const std::vector<U8>& bytes)
{
    std::vector<U32> words;
    // An incomplete word at the end is dropped: 9 bytes give two words.
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        words.push_back(static_cast<U32>(bytes[i]) | (static_cast<U32>(bytes[i + 1]) << 8) |
                        (static_cast<U32>(bytes[i + 2]) << 16) | (static_cast<U32>(bytes[i + 3]) << 24));
    }
    return words;
}

void WriteFile(const std::string& path, const std::vector<U8>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace dbtest
