#include "records/trusted_path.h"

#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>
#endif

#ifdef _WIN32

std::string untrustedPathReason(const std::string&, unsigned) { return ""; }
std::string rootPathRefusal(const std::string&) { return ""; }

#else

namespace {

constexpr int kMostLinks = 40;  // as the kernel's own limit on links in one path

std::string ownerName(uid_t owner) {
    const passwd* entry = getpwuid(owner);
    const std::string name = entry != nullptr ? entry->pw_name : "an unknown user";
    return name + " (uid " + std::to_string(owner) + ")";
}

std::vector<std::string> componentsOf(const std::string& path) {
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) components.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return components;
}

std::string parentOf(const std::string& folder) {
    const std::size_t slash = folder.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string currentFolder() {
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE || buffer.size() > (1u << 20)) return "";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// One entry as lstat sees it: owned by root or the caller, and not writable by others unless
// it is a sticky folder or a link (whose own mode means nothing).
std::string entryReason(const std::string& entry, const struct stat& status, uid_t caller, bool last) {
    if (status.st_uid != 0 && status.st_uid != caller) return entry + " is owned by " + ownerName(status.st_uid);
    if (S_ISLNK(status.st_mode)) return "";
    const bool othersWrite = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (S_ISDIR(status.st_mode)) {
        if (othersWrite && (status.st_mode & S_ISVTX) == 0) return entry + " is writable by group or others";
        return "";
    }
    if (!last) return "";  // the walk cannot go through it; whoever opens the path will fail
    return othersWrite ? entry + " is writable by group or others" : "";
}

// Walks `components` from the real folder `folder` (no link in it, already checked).
std::string walk(std::string folder, const std::vector<std::string>& components, uid_t caller, int links) {
    for (std::size_t index = 0; index < components.size(); ++index) {
        const std::string& name = components[index];
        if (name == ".") continue;
        if (name == "..") {
            folder = parentOf(folder);
            continue;
        }
        const std::string entry = joined(folder, name);
        struct stat status {};
        if (lstat(entry.c_str(), &status) != 0) {
            // What does not exist yet is the caller's to make; what cannot be looked at is not
            // known to be safe.
            if (errno == ENOENT) return "";
            return entry + " cannot be examined (" + std::strerror(errno) + ")";
        }
        const bool last = index + 1 == components.size();
        const std::string reason = entryReason(entry, status, caller, last);
        if (!reason.empty()) return reason;
        if (S_ISLNK(status.st_mode)) {
            if (++links > kMostLinks) return entry + " leads through too many links";
            std::vector<char> target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 4095) + 1);
            const ssize_t length = readlink(entry.c_str(), target.data(), target.size());
            if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
                return entry + " is a link that cannot be read";
            }
            const std::string to(target.data(), static_cast<std::size_t>(length));
            // The rest of the path goes on from where the link points, by the same rule.
            std::vector<std::string> rest = componentsOf(to);
            rest.insert(rest.end(), components.begin() + static_cast<std::ptrdiff_t>(index) + 1, components.end());
            return walk(to.rfind('/', 0) == 0 ? "/" : folder, rest, caller, links);
        }
        folder = entry;
    }
    return "";
}

}  // namespace

std::string untrustedPathReason(const std::string& path, unsigned caller) {
    if (path.empty()) return "";
    struct stat root {};
    if (lstat("/", &root) != 0) return std::string("/ cannot be examined (") + std::strerror(errno) + ")";
    std::string reason = entryReason("/", root, caller, false);
    if (!reason.empty()) return reason;
    std::string start = "/";
    if (path.front() != '/') {
        // The current folder's name is resolved already; its way from "/" is checked first.
        start = currentFolder();
        if (start.empty()) return "the current folder is unknown";
        reason = walk("/", componentsOf(start), caller, 0);
        if (!reason.empty()) return reason;
    }
    return walk(start, componentsOf(path), caller, 0);
}

std::string rootPathRefusal(const std::string& path) {
    if (geteuid() != 0) return "";
    const std::string reason = untrustedPathReason(path, 0);
    return reason.empty() ? "" : path + " is not safe for root: " + reason;
}

#endif
