// The data-file reader on whatever can stand where a data file should: the first byte chooses it,
// the rest is the content. A regular file holding the content; the same made sparse (taking no
// room) to a size the next four bytes give: an even number adds up to 32 Ki zero bytes, an odd one
// makes it larger than the limit, from one byte more up to 512 GiB (a file just within the limit
// takes too long to read here: the unit tests have it); a FIFO without a writer; a FIFO whose
// writer holds it open with the content in it; a folder; a link to /dev/zero; a socket. The reader
// must never wait or read without end (the fuzzer's time and memory limits catch that); it must
// refuse all but a regular file within the size limit with the OSError that names the path and
// what stands there, and read a regular file within the limit as parse_json reads its bytes.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/errors.hpp"
#include "common/json.hpp"

namespace {

namespace fs = std::filesystem;

enum Kind : uint8_t { Regular, Sparse, Fifo, FedFifo, Folder, DevZero, Socket, KindCount };

// The place of the data file, in a folder of its own that goes when the fuzzer ends.
class Place {
public:
    Place() {
        std::string pattern = (fs::temp_directory_path() / "vexmoro-fuzz-data-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        folder_ = pattern;
        path_ = folder_ + "/data.json";
    }
    ~Place() {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string folder_, path_;
};

const std::string& data_path() {
    static const Place place;
    return place.path();
}

// What parse_json makes of `text`, or the ValueError the reader gives for it.
std::string parsed(const std::string& text) {
    try {
        return vexmoro::dump_json(vexmoro::parse_json(text));
    } catch (const vexmoro::ValueError& e) {
        return "ValueError: " + data_path() + ": " + e.what();
    }
}

std::string read_outcome() {
    try {
        return vexmoro::dump_json(vexmoro::read_json_file(data_path()));
    } catch (const vexmoro::OSError& e) {
        return std::string("OSError: ") + e.what();
    } catch (const vexmoro::ValueError& e) {
        return std::string("ValueError: ") + e.what();
    }
}

// The refusal of what is no regular file.
std::string not_regular(const std::string& kind) {
    return "OSError: Cannot read " + data_path() + ": it is " + kind + ", not a regular file";
}

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto kind = static_cast<Kind>(data[0] % KindCount);
    std::string content(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string& path = data_path();
    std::error_code ec;
    fs::remove(path, ec);
    int writer = -1, listener = -1;
    std::string expected;
    switch (kind) {
        case Regular:
        case Sparse: {
            std::size_t length = content.size();
            if (kind == Sparse && content.size() >= 4) {
                uint32_t grain = 0;
                std::memcpy(&grain, content.data(), 4);
                content.erase(0, 4);
                length = grain % 2 ? vexmoro::MAX_DATA_FILE_BYTES + 1 + std::size_t{grain / 2} * 256
                                   : content.size() + grain / 2 % 32768;
            }
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            check(fd >= 0 && ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
                  ::ftruncate(fd, static_cast<off_t>(length)) == 0);
            ::close(fd);
            if (length <= vexmoro::MAX_DATA_FILE_BYTES) {
                content.resize(length, '\0');
                expected = parsed(content);
            } else {
                expected = "OSError: Cannot read " + path + ": it holds more than the " +
                           std::to_string(vexmoro::MAX_DATA_FILE_BYTES >> 20) + " MiB a data file may hold";
            }
            break;
        }
        case Fifo:
        case FedFifo:
            check(::mkfifo(path.c_str(), 0600) == 0);
            if (kind == FedFifo) {
                writer = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
                check(writer >= 0);
                if (!content.empty() && ::write(writer, content.data(), content.size()) < 0) check(errno == EAGAIN);
            }
            expected = not_regular("a FIFO");
            break;
        case Folder:
            check(::mkdir(path.c_str(), 0700) == 0);
            expected = not_regular("a directory");
            break;
        case DevZero:
            check(::symlink("/dev/zero", path.c_str()) == 0);
            expected = not_regular("a character device");
            break;
        case Socket: {
            listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            check(listener >= 0 && path.size() < sizeof address.sun_path);
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            check(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
            expected = not_regular("a socket");
            break;
        }
        case KindCount: break;
    }
    check(read_outcome() == expected);
    if (writer >= 0) ::close(writer);
    if (listener >= 0) ::close(listener);
    fs::remove(path, ec);
    return 0;
}
