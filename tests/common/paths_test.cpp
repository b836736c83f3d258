#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "common/paths.hpp"
#include "support/scoped_env.hpp"

using namespace vexmoro;
namespace fs = std::filesystem;

namespace {

// Sets VEXMORO_ROOT for one test and forgets the cached root before and after.
class RootEnv {
public:
    explicit RootEnv(const char* value) {
        env_.emplace("VEXMORO_ROOT", value);
        reset_data_path();
    }
    ~RootEnv() {
        env_.reset();
        reset_data_path();
    }

private:
    std::optional<vexmoro::testing::ScopedEnv> env_;
};

}  // namespace

TEST(Paths, EnvironmentOverrideIsMadeAbsoluteAndNormal) {
    RootEnv env("some/../place/");
    EXPECT_EQ(application_root(), (fs::current_path() / "place").string());
    EXPECT_EQ(data_path(), (fs::current_path() / "place" / "data").string());
}

// The walk is tried on a tree of its own, so it holds wherever the build folder is.
TEST(Paths, WalksUpToTheNearestFolderHoldingData) {
    std::string pattern = (fs::temp_directory_path() / "vexmoro-root-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path top = pattern;
    fs::create_directories(top / "app" / "data");
    fs::create_directories(top / "app" / "build" / "bin");
    fs::create_directories(top / "app" / "build" / "data.txt");  // only a folder named exactly data counts
    fs::create_directories(top / "other" / "bin");
    EXPECT_EQ(find_application_root((top / "app" / "build" / "bin").string()), (top / "app").string());
    EXPECT_EQ(find_application_root((top / "app").string()), (top / "app").string());
    EXPECT_EQ(find_application_root((top / "app" / "build" / ".." / "build" / "bin/").string()),
              (top / "app").string());
    // No data folder anywhere above: the start itself.
    if (!fs::exists("/data")) {
        EXPECT_EQ(find_application_root((top / "other" / "bin").string()), (top / "other" / "bin").string());
    }
    fs::remove_all(top);
}

TEST(Paths, JoinUsesOneSlash) {
    EXPECT_EQ(join_path("/a", "b.json"), "/a/b.json");
    EXPECT_EQ(join_path("/a/", "b.json"), "/a/b.json");
    EXPECT_EQ(join_path("", "b.json"), "b.json");
    EXPECT_EQ(join_path("/a", ""), "/a");
}
