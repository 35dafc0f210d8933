/*
 * Writes files through descriptors, either as a stream's buffer or whole by way of a temporary.
 * The buffer gathers text in memory and passes it on at a flush or at closing, so a failed write
 * shows only then. The whole-file path creates a new file under a random name, writes and closes
 * it, and renames it only when both went well. Errors travel as errno values, which have to be
 * read before another system call changes them.
 */
#include "records/descriptor_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#if defined(_WIN32)
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
// _write counts in unsigned and answers int, where POSIX write answers a wider type; writeAll
// takes either through auto.
int writeSome(int descriptor, const char* text, std::size_t count) {
    return _write(descriptor, text, static_cast<unsigned>(count));
}
int closeFile(int descriptor) { return _close(descriptor); }
#else
long writeSome(int descriptor, const char* text, std::size_t count) { return ::write(descriptor, text, count); }
int closeFile(int descriptor) { return ::close(descriptor); }
#endif

// Writes all of it, across short writes and interrupted ones: 0, or the error number.
int writeAll(int descriptor, const char* text, std::size_t count) {
    while (count > 0) {
        const auto written = writeSome(descriptor, text, count);
        if (written < 0) {
            // An interrupted call wrote nothing, so the same text is tried again.
            if (errno == EINTR) continue;
            // Zero means success to the callers, so a failure that left errno at 0 is given as
            // EIO.
            return errno != 0 ? errno : EIO;
        }
        // Without this, a descriptor that takes nothing would keep the loop running forever.
        if (written == 0) return EIO;
        // Of 10 bytes with 4 taken, the next round starts at the fifth and has 6 left.
        text += written;
        count -= static_cast<std::size_t>(written);
    }
    return 0;
}

constexpr int kTemporaryNamesTried = 100;

}  // namespace

// The error number is lost here; an owner that needs it calls close() first.
DescriptorBuffer::~DescriptorBuffer() { close(); }

void DescriptorBuffer::attach(int descriptor) {
    close();
    descriptor_ = descriptor;
}

int DescriptorBuffer::close() {
    if (descriptor_ < 0) return 0;
    // The number is taken from errno before closeFile can change it. The descriptor is closed even
    // after a failed write, and the earlier of two errors is the one returned.
    int error = sync() == 0 ? 0 : (errno != 0 ? errno : EIO);
    if (closeFile(descriptor_) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    // Forgetting the number makes a second close() harmless: the system may by then have given it
    // to another file.
    descriptor_ = -1;
    pending_.clear();
    return error;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type character) {
    // No put area is ever set, so characters put one at a time arrive here, each joining the
    // pending text. Called with eof it adds nothing and still answers success, which not_eof
    // provides.
    if (descriptor_ < 0) return traits_type::eof();
    if (!traits_type::eq_int_type(character, traits_type::eof())) pending_.push_back(traits_type::to_char_type(character));
    return traits_type::not_eof(character);
}

std::streamsize DescriptorBuffer::xsputn(const char* text, std::streamsize count) {
    if (descriptor_ < 0) return 0;
    pending_.append(text, static_cast<std::size_t>(count));
    return count;
}

int DescriptorBuffer::sync() {
    if (descriptor_ < 0) return -1;
    if (pending_.empty()) return 0;
    const int error = writeAll(descriptor_, pending_.data(), pending_.size());
    // Dropped even when the write failed: part of it may have reached the file, and a later flush
    // or close() would write that part twice.
    pending_.clear();
    if (error == 0) return 0;
    errno = error;  // for the stream's owner, which records the first failed write's number
    return -1;
}

int createNewFile(const std::string& path, int mode, bool text) {
#if defined(_WIN32)
    (void)mode;
    return _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | (text ? _O_TEXT : _O_BINARY), _S_IREAD | _S_IWRITE);
#else
    (void)text;
    int descriptor;
    do {
        // O_EXCL makes an existing name fail with EEXIST, on which the callers that pick names
        // rely; O_CLOEXEC keeps the descriptor from programs this process starts.
        descriptor = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
#endif
}

namespace {

// `prefix` and six letters picked at random.
std::string randomName(const std::string& prefix) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::random_device entropy;
    static std::mt19937 pick(entropy());
    // Both bounds are included and sizeof counts the closing zero: 62 characters give a size of
    // 63, so the last index is 61.
    std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
    std::string name = prefix;
    for (int index = 0; index < 6; ++index) name += kLetters[letter(pick)];
    return name;
}

}  // namespace

std::string createOwnFolder(const std::string& prefix) {
    for (int attempt = 0; attempt < kTemporaryNamesTried; ++attempt) {
        const std::string name = randomName(prefix);
#if defined(_WIN32)
        const int made = _mkdir(name.c_str());
#else
        const int made = ::mkdir(name.c_str(), 0700);
#endif
        if (made == 0) return name;
        // Only a taken name is worth another try; a missing folder or a refused permission would
        // fail alike under any name.
        if (errno != EEXIST) return "";
    }
    errno = EEXIST;
    return "";
}

int createTemporaryBeside(const std::string& path, std::string& made) {
    for (int attempt = 0; attempt < kTemporaryNamesTried; ++attempt) {
        // Staying in the folder of `path` lets the later rename replace it in one step, which a
        // move between file systems could not.
        const std::string name = randomName(path + ".partial-");
        const int descriptor = createNewFile(name, 0666, false);
        if (descriptor >= 0) {
            made = name;
            return descriptor;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

std::string writeWholeFile(const std::string& path, const std::string& text) {
    std::string temporary;
    const int descriptor = createTemporaryBeside(path, temporary);
    if (descriptor < 0) return "cannot write beside " + path + ": " + std::strerror(errno);
    int error = writeAll(descriptor, text.data(), text.size());
    // Closing can report a write that failed late, so it comes before the rename and counts as a
    // failure of the writing.
    if (closeFile(descriptor) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (error != 0) {
        std::remove(temporary.c_str());
        return "writing " + temporary + " failed: " + std::strerror(error);
    }
    std::error_code renamed;
    std::filesystem::rename(temporary, path, renamed);
    if (renamed) {
        std::remove(temporary.c_str());
        return "cannot move it to " + path + ": " + renamed.message();
    }
    return "";
}
