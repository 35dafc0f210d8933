#pragma once

#include <streambuf>
#include <string>

// Output to a file through the descriptor it was created with. Whatever happens to the file's
// name meanwhile (renamed, replaced by a link), what is written reaches only that file, and the
// file is never opened a second time by name.
//
// The buffer keeps the text of the line being written and hands it to the descriptor in one
// write when the stream is flushed, as report lines are at their end. It is the standard
// library's own customisation point for a stream's destination, the one way to give an
// std::ostream a descriptor.
class DescriptorBuffer final : public std::streambuf {
public:
    DescriptorBuffer() = default;
    DescriptorBuffer(const DescriptorBuffer&) = delete;
    DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;
    ~DescriptorBuffer() override;

    // Takes the descriptor (closing one held before); -1 for none.
    void attach(int descriptor);
    bool attached() const { return descriptor_ >= 0; }
    // Writes what is pending and closes the descriptor: 0, or the error number of the first
    // write or of the closing that failed.
    int close();

protected:
    int_type overflow(int_type character) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    int descriptor_ = -1;
    std::string pending_;
};

// Creates a file that is not there yet, never through a link and never over anything under its
// name (O_CREAT | O_EXCL, and O_NOFOLLOW where there is one), write-only, its permissions
// `mode` less the umask; text mode on Windows when `text` is set (line ends become CR LF). The
// descriptor, or -1 with errno set.
int createNewFile(const std::string& path, int mode, bool text);

// A fresh file beside `path` for writing it whole: "<path>.partial-XXXXXX" with six random
// letters, created as createNewFile does (permissions from the umask); tried under new names
// while a name is taken. The descriptor, or -1 with errno set; `made` is its name.
int createTemporaryBeside(const std::string& path, std::string& made);

// A new folder of the caller's own: "<prefix>XXXXXX" with six random letters, made with mode 0700
// (only its maker may enter it or make names in it), tried under new names while a name is
// taken. Its name, or empty with errno set.
std::string createOwnFolder(const std::string& prefix);

// Writes `text` whole through a fresh temporary beside `path`, then renames it over `path` (a
// link there is replaced, never followed), so that a reader of `path` never sees half of it and
// a failure leaves what was there. Empty on success, else what went wrong, naming the file.
std::string writeWholeFile(const std::string& path, const std::string& text);
