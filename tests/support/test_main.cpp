// Test entry point. Each test process gets its own XDG folders below a
// private temporary folder, so no test ever touches the real home or /etc.
// Qt runs offscreen unless DISPLAY is given by the X11 harness and the test
// asked for it (label x11: run-tests unsets QT_QPA_PLATFORM there).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    char pattern[] = "/tmp/sorvane-test-XXXXXX";
    const char* scratch = mkdtemp(pattern);
    if (!scratch)
        return 2;
    const std::string root = scratch;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
        std::string dir = root + "/" + name;
        std::filesystem::create_directories(dir);
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        setenv(name, dir.c_str(), 1);
    }
    const std::string configDirs = root + "/xdg-config-dirs";
    std::filesystem::create_directories(configDirs);
    setenv("XDG_CONFIG_DIRS", configDirs.c_str(), 1);
    setenv("HOME", (root + "/home").c_str(), 1);
    std::filesystem::create_directories(root + "/home");
    setenv("SORVANE_TEST_SCRATCH", root.c_str(), 1);
    if (!getenv("QT_QPA_PLATFORM") && !getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    int result;
    {
        QApplication app(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return result;
}
