#include "report/results_file.h"

#include <cerrno>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "report/local_time.h"
#include "report/report_channel.h"
#include "report/report_text.h"

constexpr std::size_t kTimestampCapacity = 1024;

std::string composeResultsFileName(const std::string& processorName, std::time_t now) {
    const std::tm local = toLocalTime(now);
    char timestamp[kTimestampCapacity];
    if (std::strftime(timestamp, sizeof timestamp, kTimestampFormat, &local) == 0) {
        timestamp[0] = '\0';
    }
    return std::string(kResultsFilePrefix) + processorName + kResultsFileSeparator + timestamp;
}

namespace {

// Creates the file only if nothing is there under its name: 0, or the error number (EEXIST when
// the name is taken, by a file, a folder or a link).
int createNewFile(const std::string& name) {
#if defined(_WIN32)
    const int descriptor = _open(name.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0) return errno != 0 ? errno : EIO;
    _close(descriptor);
#else
    const int descriptor = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
    if (descriptor < 0) return errno != 0 ? errno : EIO;
    close(descriptor);
#endif
    return 0;
}

}  // namespace

void openResultsFile(ResultsFile& results, const std::string& processorName, std::time_t now) {
    results.fileName = composeResultsFileName(processorName, now);
    for (int later = 0; later < kResultsFileSecondsTried; ++later) {
        const std::string name = later == 0 ? results.fileName : composeResultsFileName(processorName, now + later);
        const int error = createNewFile(name);
        if (error == EEXIST) continue;
        if (error != 0) {
            results.error = error;
            results.stream.setstate(std::ios::failbit);
            return;
        }
        // The file is new and ours: the stream writes it in text mode from its start.
        results.fileName = name;
        errno = 0;
        results.stream.open(name, std::ios::out | std::ios::trunc);
        if (!results.stream.is_open()) results.error = errno != 0 ? errno : EIO;
        return;
    }
    results.error = EEXIST;
    results.stream.setstate(std::ios::failbit);
}

void closeResultsFile(ResultsFile& results) {
    if (!results.stream.is_open()) {
        results.stream.setstate(std::ios::failbit);
        if (results.error == 0) results.error = EBADF;
        return;
    }
    if (results.error == 0) results.error = static_cast<int>(firstWriteError(results.stream));
    const bool wasGood = results.stream.good();
    errno = 0;
    results.stream.close();
    if (results.error == 0 && (!wasGood || results.stream.fail())) {
        results.error = errno != 0 ? errno : EIO;
    }
}
