#include <gtest/gtest.h>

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

TEST(Paths, WalksUpFromTheExecutableToTheFolderHoldingData) {
    RootEnv env(nullptr);
    fs::path exe = fs::canonical("/proc/self/exe");
    fs::path expected;
    for (fs::path dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
        if (fs::is_directory(dir / "data")) {
            expected = dir;
            break;
        }
        if (dir == dir.root_path()) break;
    }
    if (expected.empty()) GTEST_SKIP() << "no data folder above " << exe;
    EXPECT_EQ(application_root(), expected.string());
    EXPECT_TRUE(fs::exists(data_path() + "/config.json"));
}

TEST(Paths, JoinUsesOneSlash) {
    EXPECT_EQ(join_path("/a", "b.json"), "/a/b.json");
    EXPECT_EQ(join_path("/a/", "b.json"), "/a/b.json");
    EXPECT_EQ(join_path("", "b.json"), "b.json");
    EXPECT_EQ(join_path("/a", ""), "/a");
}
