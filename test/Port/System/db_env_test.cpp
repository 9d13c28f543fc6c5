// The temporary panel root of the database tests and the helpers of
// db_test_util.h.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Platforms/host/host.h"
#include "test/Port/System/db_test_util.h"

namespace dbtest
{
namespace
{

std::string g_root;

class PanelRootEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        std::string templ = std::filesystem::temp_directory_path().string() + "/db_test_root.XXXXXX";
        char* made = mkdtemp(templ.data());
        ASSERT_NE(made, nullptr);
        g_root = made;
        setenv("PANEL_ROOT", g_root.c_str(), 1);
        ASSERT_TRUE(host_mode());
        ASSERT_EQ(host_path("/app/data/dbase.bin"), g_root + "/app/data/dbase.bin");
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(g_root, ec);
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
    std::error_code ec;
    std::filesystem::remove_all(DataDir(), ec);
    std::filesystem::create_directories(DataDir());
}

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
    std::ifstream in(path, std::ios::binary);
    return std::vector<U8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<U32> Words(const std::vector<U8>& bytes)
{
    std::vector<U32> words;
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
