/*
 * Checks JSON reading and writing: value kinds, number ranges, the place named in errors, the
 * saved format, and one nesting limit that parser and writer share. Most cases run in process on
 * short texts or fixture files, and a small helper turns a thrown ValueError into its message so
 * that whole messages can be compared. The cases with special or very large files run the reader
 * in a forked child, which sends its result back through a pipe, because a reader that blocks
 * would stop the suite. The fixture holds the descriptors these files need until TearDown, after
 * the last child has finished.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <csignal>
#include <cstring>
#include <functional>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/json.hpp"
#include "common/nesting.hpp"
#include "support/temp_folder.hpp"

using namespace vexmoro;

namespace {

// Binary mode keeps the bytes as stored, which the byte-for-byte comparison needs. A file that
// cannot be opened gives an empty string, so a missing fixture shows up as a mismatch.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(Json, ReadsKindsOrderDuplicatesAndNonFiniteWords) {
    Value doc = read_json_file(VEXMORO_FIXTURES "/json/document.json");
    EXPECT_EQ(doc.as_map().keys(), (std::vector<std::string>{"text", "numbers", "flags", "empty", "nested", "dup", "order"}));
    EXPECT_EQ(doc["dup"], Value(2));  // last duplicate wins, in the first one's place
    EXPECT_EQ(doc["text"].as_text(), "caf\xC3\xA9 \xF0\x9F\x98\x80 tab\there \"q\" back\\slash a/b \x01 \x7F");
    const Value& n = doc["numbers"];
    EXPECT_TRUE(n[0].is_int());
    EXPECT_TRUE(n[2].is_float());
    EXPECT_EQ(n[1], Value(-7));
    // NaN is unequal to itself, so it is tested with isnan; the infinities below compare normally.
    EXPECT_TRUE(std::isnan(n[9].as_float()));
    EXPECT_EQ(n[10].as_float(), INFINITY);
    EXPECT_EQ(n[11].as_float(), -INFINITY);
    EXPECT_TRUE(doc["flags"][2].is_none());
}

TEST(Json, NonFiniteWordsOnlyOutsideTexts) {
    Value doc = parse_json(R"(["NaN", NaN, "-Infinity", {"Infinity": -Infinity}])");
    EXPECT_EQ(doc[0], Value("NaN"));
    EXPECT_TRUE(std::isnan(doc[1].as_float()));
    EXPECT_EQ(doc[2], Value("-Infinity"));
    EXPECT_EQ(doc[3]["Infinity"].as_float(), -INFINITY);
}

TEST(Json, SyntaxErrorsNameLineAndColumn) {
    struct Case {
        const char* text;
        // Part of the expected message. Where it stops at "column", any column is accepted and
        // only the line is checked.
        const char* where;
    };
    // Columns count from 1 and name the offending character: in {"a": 1,} the comma is column 8
    // and the brace that wrongly follows it is column 9.
    const Case cases[] = {
        {"{\n  \"a\": tru\n}", "line 2 column"},
        {"{\"a\": 1,}", "line 1 column 9"},
        {"", "line 1 column 1"},
        {"[1, 2", "line 1 column"},
        {"{NaN: 1}", "line 1 column 2"},  // the word is a value, never a key
        {"[-NaN]", "line 1 column"},
        {"[1] [2]", "line 1 column 5"},
    };
    for (const Case& c : cases) {
        try {
            parse_json(c.text);
            // Reached only when the parser returns normally; the loop then goes on to the
            // remaining cases.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ValueError& e) {
            EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << c.text << " -> " << e.what();
        }
    }
}

TEST(Json, WritesTheSavedFormatByteForByte) {
    Value doc = read_json_file(VEXMORO_FIXTURES "/json/document.json");
    EXPECT_EQ(dump_json(doc), slurp(VEXMORO_FIXTURES "/json/document_saved.json"));
}

TEST(Json, WritesTuplesAndSetsAsArraysAndEmptyTopLevels) {
    EXPECT_EQ(dump_json(Value::map()), "{}");
    EXPECT_EQ(dump_json(Value::list()), "[]");
    EXPECT_EQ(dump_json(Value::set()), "[]");
    // The set has a single element, so the expected text does not depend on the order in which a
    // set is written.
    EXPECT_EQ(dump_json(Value::tuple({Value::tuple({Value(1)}), Value::set({Value("a")})})),
              "[\n    [\n        1\n    ],\n    [\n        \"a\"\n    ]\n]");
}

namespace {

// Gives depth opening brackets and then as many closing ones, so the innermost array is empty and
// the text is valid JSON at any depth above zero.
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Returns the message of the ValueError that f throws, or a fixed text when it throws nothing,
// which then fails the caller's comparison readably. Exceptions of other types pass through and
// fail the test.
std::string value_error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const ValueError& e) {
        return e.what();
    }
    return "no ValueError";
}

}  // namespace

TEST(Json, NestingBeyondTheLimitIsRefusedWithItsPlace) {
    EXPECT_NO_THROW(parse_json(nested_arrays(500)));
    // Objects and arrays count alike: one object around 499 arrays is exactly 500 levels.
    EXPECT_NO_THROW(parse_json("{\"a\": " + nested_arrays(499) + "}"));
    // The 501st bracket is the first one too many. Columns start at 1 and chars at 0, hence column
    // 501 and char 500.
    EXPECT_EQ(value_error_of([] { parse_json(nested_arrays(501)); }),
              "nesting deeper than 500 levels: line 1 column 501 (char 500)");
    EXPECT_EQ(value_error_of([] { parse_json("{\"[[[\": \n" + std::string(100000, '{')); }),
              "nesting deeper than 500 levels: line 2 column 500 (char 508)");  // brackets in texts do not count
}

TEST(Json, NumbersBeyondTheirRange) {
    Value doc = parse_json("[1e400, -1e400, 1e-400, 9223372036854775807, -9223372036854775808, 1.5E+308]");
    EXPECT_EQ(doc[0].as_float(), INFINITY);
    EXPECT_EQ(doc[1].as_float(), -INFINITY);
    EXPECT_EQ(doc[2].as_float(), 0.0);
    EXPECT_EQ(doc[3], Value(static_cast<long long>(INT64_MAX)));
    EXPECT_EQ(doc[4], Value(static_cast<long long>(INT64_MIN)));
    EXPECT_EQ(doc[5].as_float(), 1.5e308);
    // Integers are never turned into floats: beyond 64 bits they are refused, with their place.
    EXPECT_EQ(value_error_of([] { parse_json("{\"a\": [1,\n 123456789012345678901234567890]}"); }),
              "integer 123456789012345678901234567890 does not fit in 64 bits: line 2 column 2 (char 11)");
    EXPECT_EQ(value_error_of([] { parse_json("[9223372036854775808]"); }),
              "integer 9223372036854775808 does not fit in 64 bits: line 1 column 2 (char 1)");
    // The place is that of the minus sign, not of the first digit.
    EXPECT_EQ(value_error_of([] { parse_json("[-9223372036854775809]"); }),
              "integer -9223372036854775809 does not fit in 64 bits: line 1 column 2 (char 1)");
}

TEST(Json, ReadFailuresNameTheFile) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test processes running at the same time from sharing the
    // file.
    fs::path file = fs::temp_directory_path() / ("vexmoro-json-deep-" + std::to_string(::getpid()) + ".json");
    { std::ofstream(file) << nested_arrays(100000); }
    EXPECT_EQ(value_error_of([&] { read_json_file(file.string()); }),
              file.string() + ": nesting deeper than 500 levels: line 1 column 501 (char 500)");
    fs::remove(file);
}

TEST(Json, WriterRefusesWhatTheReaderWould) {
    Value deep = Value::list();
    // The starting list is level 1 and the loop wraps it 499 times, which gives 500.
    for (int i = 1; i < 500; ++i) deep = Value::list({deep});
    EXPECT_EQ(nesting_depth(deep), 500u);
    EXPECT_EQ(parse_json(dump_json(deep)), deep);
    Value deeper = Value::list({deep});
    EXPECT_EQ(nesting_depth(deeper), 501u);
    EXPECT_EQ(value_error_of([&] { dump_json(deeper); }), "cannot write a value with nesting deeper than 500 levels");
    Value holds_itself = Value::map();
    // The stored value shares its map with holds_itself, which makes a cycle. The depth expected
    // below is 501, one past the limit, so measuring has to stop there instead of following the
    // cycle forever.
    holds_itself.as_map().set("me", holds_itself);
    EXPECT_EQ(nesting_depth(holds_itself), 501u);
    EXPECT_THROW(dump_json(holds_itself), ValueError);
    holds_itself.as_map().clear();  // let it go
}

namespace {

namespace fs = std::filesystem;

// What read_json_file makes of `path` ("OSError: ..." for a failure), found in a child process with
// a time limit and a memory cap: a reader that waits for a writer or reads without end fails the
// case ("ended by Alarm clock", "ended by Aborted") instead of holding the suite or the machine.
std::string read_outcome(const std::string& path) {
    int channel[2];
    if (::pipe(channel) != 0) return "no pipe";
    const pid_t child = ::fork();
    // The child leaves through _exit, so it neither returns into the test nor runs the fixture's
    // clean-up a second time.
    if (child == 0) {
        ::close(channel[0]);
        ::alarm(10);
        // Soft and hard limit are both 8 GiB of address space, set before the read starts.
        const rlimit cap{std::size_t{8} << 30, std::size_t{8} << 30};
        ::setrlimit(RLIMIT_AS, &cap);
        std::string result;
        try {
            result = "read " + dump_json(read_json_file(path));
        } catch (const Error& e) {
            result = std::string(e.kind()) + ": " + e.what();
        }
        // A write to a pipe may take only part of the data, so the loop continues from what was
        // sent.
        for (std::size_t sent = 0; sent < result.size();) {
            const ssize_t n = ::write(channel[1], result.data() + sent, result.size() - sent);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[4096];
    // The read ends once no write end is open, which is why the parent closed its own copy first.
    // Draining the pipe before waitpid matters too: a child with more output than the pipe holds
    // would block in write while the parent waited for it.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A death by signal takes precedence over whatever part of the result had already arrived.
    if (WIFSIGNALED(status)) return std::string("ended by ") + ::strsignal(WTERMSIG(status));
    return result;
}

class DataFileReader : public ::testing::Test {
protected:
    void TearDown() override {
        for (int fd : open_) ::close(fd);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // A file of `size` bytes, all zero but for `text` at its start, that takes no room on the disk.
    std::string sparse(const std::string& name, const std::string& text, std::size_t size) {
        { std::ofstream(path(name), std::ios::binary) << text; }
        // Growing the file leaves a hole that reads as zeros, so even the largest case writes only
        // its text.
        fs::resize_file(path(name), size);
        return path(name);
    }

    // Must stay declared before dir_, which is initialised from it.
    vexmoro::testing::TempFolder folder_{"vexmoro-reader"};
    const std::string dir_ = folder_.path();
    std::vector<int> open_;
};

TEST_F(DataFileReader, RefusesWhatIsNoRegularFileAndFilesBeyondTheLimitWithoutWaiting) {
    const std::string fifo = path("fifo.json"), fed = path("fed.json"), folder = path("folder.json");
    const std::string zero = path("zero.json"), socket_path = path("socket.json");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO with a writer that keeps it open and has written a document into it.
    ASSERT_EQ(::mkfifo(fed.c_str(), 0600), 0);
    // Opening for both reading and writing does not wait for a peer on Linux. The descriptor stays
    // open, so a reader that took the document would never see the end of the file.
    open_.push_back(::open(fed.c_str(), O_RDWR | O_NONBLOCK));
    ASSERT_EQ(::write(open_.back(), "{}", 2), 2);
    fs::create_directory(folder);
    // The expected message speaks of a character device, so the check has to look at the link's
    // target, not at the link.
    fs::create_symlink("/dev/zero", zero);
    open_.push_back(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and the last byte is left alone, so the path stays terminated.
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(open_.back(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::string at_limit = sparse("at_limit.json", "[1]", MAX_DATA_FILE_BYTES);
    // Together with the file above this pins the boundary: exactly the limit is read, one byte
    // more is refused.
    const std::string beyond = sparse("beyond.json", "[1]", MAX_DATA_FILE_BYTES + 1);
    // 1 TiB, far above the child's memory cap, so the size has to be checked before the content is
    // loaded.
    const std::string huge = sparse("huge.json", "[1]", std::size_t{1} << 40);
    // The text has 13 characters, so size 14 leaves one zero byte after it.
    const std::string small = sparse("small.json", "{\"a\": [1, 2]}", 14);

    const std::pair<std::string, std::string> cases[] = {
        {fifo, "OSError: Cannot read " + fifo + ": it is a FIFO, not a regular file"},
        {fed, "OSError: Cannot read " + fed + ": it is a FIFO, not a regular file"},
        {folder, "OSError: Cannot read " + folder + ": it is a directory, not a regular file"},
        {zero, "OSError: Cannot read " + zero + ": it is a character device, not a regular file"},
        {socket_path, "OSError: Cannot read " + socket_path + ": it is a socket, not a regular file"},
        {beyond, "OSError: Cannot read " + beyond + ": it holds more than the 64 MiB a data file may hold"},
        {huge, "OSError: Cannot read " + huge + ": it holds more than the 64 MiB a data file may hold"},
        // Read: the parser ends a text at its first zero byte.
        {at_limit, "read " + dump_json(parse_json("[1]"))},
        {small, "read " + dump_json(parse_json("{\"a\": [1, 2]}"))},
        {path("missing.json"), "OSError: Cannot open " + path("missing.json") + ": No such file or directory"},
    };
    for (const auto& [file, expected] : cases) EXPECT_EQ(read_outcome(file), expected) << file;
    // The lower-level reader reports a missing file as an empty optional, where read_json_file
    // raises the OSError expected above.
    EXPECT_EQ(read_data_file(path("missing.json")), std::nullopt);
}

}  // namespace
