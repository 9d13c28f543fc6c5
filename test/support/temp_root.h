// A temporary panel root for a whole test program: the host layer reads
// PANEL_ROOT once per process, so the tests of one program share it. The
// directory made here is removed when the program's tests end.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace paneltest {

// A fresh directory <temp>/<prefix>XXXXXX; "" where none could be made.
inline std::string MakeTempDir(const std::string& prefix)
{
    std::string templ = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    return mkdtemp(templ.data()) != nullptr ? templ : std::string();
}

// Sets PANEL_ROOT to a fresh directory; with keepExisting, a PANEL_ROOT
// already set (by the caller or another test of the program) stays.
class TempRootEnvironment : public ::testing::Environment
{
public:
    TempRootEnvironment(const char* prefix, bool keepExisting) : m_prefix(prefix), m_keepExisting(keepExisting) {}

    void SetUp() override
    {
        const char* existing = getenv("PANEL_ROOT");
        if (m_keepExisting && existing != nullptr) {
            m_root = existing;
            return;
        }
        m_made = MakeTempDir(m_prefix);
        ASSERT_FALSE(m_made.empty());
        m_root = m_made;
        setenv("PANEL_ROOT", m_root.c_str(), 1);
    }
    void TearDown() override
    {
        if (!m_made.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(m_made, ec);
        }
    }
    const std::string& Root() const { return m_root; }

private:
    std::string m_prefix;
    bool m_keepExisting;
    std::string m_root;
    std::string m_made;
};

}  // namespace paneltest
