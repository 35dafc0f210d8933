#pragma once

#include <cstdint>
#include <streambuf>
#include <string>

// Every file the reader takes in is opened the one way: without blocking (a FIFO never holds it),
// without following a link at its own name where the caller says so, and then judged by what
// was opened, not by its name: the descriptor must be a regular file of at most the limit, and
// no more than one byte past the limit is ever read. A file swapped for another between a look
// at its name and its opening is read as what was opened, or refused.

enum class LinkAtName { Follow, Refuse };

// Opens the file for reading as above and returns its descriptor, to be read from its start.
// Throws InputError naming the file when it cannot be opened, is not a regular file, or is
// larger than `largest` bytes (`what` names what it should be: "any reference").
int openInputFile(const std::string& path, std::uintmax_t largest, const std::string& what, LinkAtName links);

// A stream's source reading from such a descriptor (closing it at the end); the standard
// library's own customisation point for where an std::istream reads from.
class DescriptorInput final : public std::streambuf {
public:
    explicit DescriptorInput(int descriptor) : descriptor_(descriptor) {}
    DescriptorInput(const DescriptorInput&) = delete;
    DescriptorInput& operator=(const DescriptorInput&) = delete;
    ~DescriptorInput() override;

protected:
    int_type underflow() override;

private:
    int descriptor_;
    char buffer_[64 * 1024];
};

// The whole file. Throws InputError naming the file when it cannot be opened, is not a regular
// file, or is larger than `largest` bytes (`what` names what it should be: "any reference").
std::string readInputFile(const std::string& path, std::uintmax_t largest, const std::string& what,
                          LinkAtName links = LinkAtName::Follow);

// The last `kept` bytes of a regular file, never following a link at its name; empty when the
// file is missing, is not a regular file, or cannot be read (it is only a record of what
// happened, and says nothing then).
std::string readFileTail(const std::string& path, std::uintmax_t kept);
