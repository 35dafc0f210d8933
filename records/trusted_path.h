#pragma once

#include <string>

// The one rule for every path root trusts: a file or folder it writes, a file it reads with
// authority (a reference, a record of which nodes to drain), a folder it takes runs from. No
// other user may be able to change what the path names, as OpenSSH's StrictModes and
// logrotate's parent-folder check require:
//   - every component on the way, the file itself where it exists, and every link on the way
//     (and the path it points to, by the same rule) is owned by root or the caller;
//   - no folder on the way is writable by group or others, unless it is sticky (/tmp): there
//     others cannot rename or remove what is not theirs, and the next component is the caller's
//     own by the first rule;
//   - the file itself, where it exists, is not writable by group or others.
// Components that do not exist yet are the caller's to make, and pass.

// Why another user could steer what `path` names when `caller` (a user id) uses it, as the words
// after "PATH is not safe: " ("/scratch/alice is owned by alice (uid 1000)", "/scratch is
// writable by group or others"); empty when no other user can. A relative path is taken from the
// current folder. Always empty on Windows, whose access rules are another matter.
std::string untrustedPathReason(const std::string& path, unsigned caller);

// The rule for the running process: applied when it runs as root (root is who other users'
// files can steer into harm; for any other user a shared folder is their own choice). The one
// line to refuse with, "PATH is not safe for root: REASON", or empty.
std::string rootPathRefusal(const std::string& path);
