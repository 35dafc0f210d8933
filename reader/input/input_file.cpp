/*
 * Opens, checks and reads files through raw descriptors, with thin wrappers hiding the differences
 * between Windows and POSIX. openInputFile does the checks and hands over an open descriptor,
 * which then belongs to the caller: readInputFile wraps it in an OpenFile, and a DescriptorInput
 * closes the one it was given. readFileTail opens for itself, because it answers any failure with
 * an empty text where the others throw.
 */
#include "reader/input/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "reader/input/input_error.h"

namespace {

#ifdef _WIN32
// Zero adds nothing to the open flags, so the shared code can combine both constants on either
// platform.
constexpr int kNoFollow = 0;
constexpr int kNoBlock = 0;
// Sizes past 2 GiB need the 64-bit form of stat on Windows.
using FileStatus = struct _stati64;
int statusOf(int descriptor, FileStatus& status) { return _fstati64(descriptor, &status); }
// Binary mode keeps the bytes as stored; text mode would turn CR LF into LF, and the count read
// would no longer match the file's size.
int openForReading(const std::string& path, int flags) { return _open(path.c_str(), _O_RDONLY | _O_BINARY | flags); }
long long readSome(int descriptor, char* buffer, std::size_t size) {
    return _read(descriptor, buffer, static_cast<unsigned>(size));
}
int closeFile(int descriptor) { return _close(descriptor); }
bool seekTo(int descriptor, std::uintmax_t offset) {
    return _lseeki64(descriptor, static_cast<long long>(offset), SEEK_SET) >= 0;
}
#else
constexpr int kNoFollow = O_NOFOLLOW;
constexpr int kNoBlock = O_NONBLOCK;
using FileStatus = struct stat;
int statusOf(int descriptor, FileStatus& status) { return fstat(descriptor, &status); }
// O_CLOEXEC keeps the descriptor from leaking into programs this process starts.
int openForReading(const std::string& path, int flags) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags); }
long long readSome(int descriptor, char* buffer, std::size_t size) { return ::read(descriptor, buffer, size); }
int closeFile(int descriptor) { return ::close(descriptor); }
bool seekTo(int descriptor, std::uintmax_t offset) {
    return ::lseek(descriptor, static_cast<off_t>(offset), SEEK_SET) >= 0;
}
#endif

// Closes the descriptor however the reading ends.
struct OpenFile {
    // Negative when there is nothing to close: the opening failed, or the descriptor was handed
    // on.
    int descriptor;
    ~OpenFile() {
        if (descriptor >= 0) closeFile(descriptor);
    }
};

// Reads up to `most` bytes from where the descriptor stands.
bool readUpTo(int descriptor, std::uintmax_t most, std::string& text) {
    std::vector<char> buffer(64 * 1024);
    while (text.size() < most) {
        // The last request is cut to what remains, so the text never outgrows the limit: for
        // 100000 bytes, a full first read of 65536 is followed by a request for 34464.
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uintmax_t>(buffer.size(), most - text.size()));
        const long long got = readSome(descriptor, buffer.data(), wanted);
        // A signal arrived before any byte was read; nothing is lost, so the read is simply
        // repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        // End of file before the limit is a success, and the text is just shorter.
        if (got == 0) break;
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return true;
}

}  // namespace

int openInputFile(const std::string& path, std::uintmax_t largest, const std::string& what, LinkAtName links) {
    OpenFile file{openForReading(path, kNoBlock | (links == LinkAtName::Refuse ? kNoFollow : 0))};
    if (file.descriptor < 0) {
        // Saved at once, since later calls may overwrite errno before the message is built.
        const int error = errno;
        if (error == ELOOP && links == LinkAtName::Refuse) throw InputError(path, 0, "a link, not a regular file");
#ifdef _WIN32
        // Windows refuses to open a folder at all; say what it is.
        std::error_code ignored;
        if (std::filesystem::is_directory(path, ignored)) throw InputError(path, 0, "not a regular file");
#endif
        throw InputError(path, 0, std::string("cannot be read: ") + std::strerror(error));
    }
    FileStatus status{};
    if (statusOf(file.descriptor, status) != 0) throw InputError(path, 0, std::string("cannot be read: ") + std::strerror(errno));
    // Checked before the size, because st_size is a dependable content length only for a regular
    // file.
    if (!S_ISREG(status.st_mode)) throw InputError(path, 0, "not a regular file");
    if (static_cast<std::uintmax_t>(status.st_size) > largest) {
        throw InputError(path, 0, "is " + std::to_string(status.st_size) + " bytes long, more than " + what +
                                      " (the limit is " + std::to_string(largest) + " bytes)");
    }
    const int descriptor = file.descriptor;
    // Gives up ownership, or the destructor would close the descriptor being returned. On the
    // throws above it still closes it.
    file.descriptor = -1;
    return descriptor;
}

DescriptorInput::~DescriptorInput() {
    if (descriptor_ >= 0) closeFile(descriptor_);
}

// The stream calls this when its buffer is used up; each call that reads replaces the whole
// buffer, so earlier characters cannot be put back across a refill.
DescriptorInput::int_type DescriptorInput::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    long long got = -1;
    do {
        got = readSome(descriptor_, buffer_, sizeof buffer_);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return traits_type::eof();
    setg(buffer_, buffer_, buffer_ + got);
    // The conversion keeps a byte of 0xFF distinct from the end-of-file value.
    return traits_type::to_int_type(*gptr());
}

std::string readInputFile(const std::string& path, std::uintmax_t largest, const std::string& what, LinkAtName links) {
    OpenFile file{openInputFile(path, largest, what, links)};
    std::string text;
    // One byte past the limit at most: a file that grows while it is read is refused all the same.
    if (!readUpTo(file.descriptor, largest + 1, text)) {
        throw InputError(path, 0, std::string("cannot be read: ") + std::strerror(errno));
    }
    if (text.size() > largest) throw InputError(path, 0, "grew while it was read, to more than " + what);
    return text;
}

std::string readFileTail(const std::string& path, std::uintmax_t kept) {
    OpenFile file{openForReading(path, kNoBlock | kNoFollow)};
    if (file.descriptor < 0) return "";
    FileStatus status{};
    if (statusOf(file.descriptor, status) != 0 || !S_ISREG(status.st_mode)) return "";
    const auto size = static_cast<std::uintmax_t>(status.st_size);
    // The size test also guards the unsigned subtraction: with 5000 bytes and 4000 kept, reading
    // starts at 1000, while a shorter file is read from its start.
    if (size > kept && !seekTo(file.descriptor, size - kept)) return "";
    std::string text;
    if (!readUpTo(file.descriptor, kept, text)) return "";
    return text;
}
