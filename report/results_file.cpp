#include "report/results_file.h"

#include <cerrno>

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


void openResultsFile(ResultsFile& results, const std::string& processorName, std::time_t now) {
    results.fileName = composeResultsFileName(processorName, now);
    for (int later = 0; later < kResultsFileSecondsTried; ++later) {
        const std::string name = later == 0 ? results.fileName : composeResultsFileName(processorName, now + later);
        // Only a new file, never over a file that is there and never through a link; the stream
        // then writes it through this descriptor, in text mode, from its start.
        const int descriptor = createNewFile(name, 0644, true);
        if (descriptor < 0 && errno == EEXIST) continue;
        if (descriptor < 0) {
            results.error = errno != 0 ? errno : EIO;
            results.stream.setstate(std::ios::failbit);
            return;
        }
        results.fileName = name;
        results.output.attach(descriptor);
        return;
    }
    // Every name was taken: the first one, in a folder no one else can make names in.
    const std::string folder = createOwnFolder(kOwnResultsFolderPrefix);
    const int descriptor = folder.empty() ? -1 : createNewFile(folder + "/" + results.fileName, 0644, true);
    if (descriptor < 0) {
        results.error = errno != 0 ? errno : EEXIST;
        results.stream.setstate(std::ios::failbit);
        return;
    }
    results.ownFolder = folder;
    results.output.attach(descriptor);
}

void closeResultsFile(ResultsFile& results) {
    if (!results.output.attached()) {
        results.stream.setstate(std::ios::failbit);
        if (results.error == 0) results.error = EBADF;
        return;
    }
    if (results.error == 0) results.error = static_cast<int>(firstWriteError(results.stream));
    const bool wasGood = results.stream.good();
    const int closing = results.output.close();
    results.stream.setstate(std::ios::failbit);  // closed: nothing more reaches the file
    if (results.error == 0 && !wasGood) results.error = EIO;
    if (results.error == 0) results.error = closing;
}
