/*
 * Writes output through an in-memory text or a stream flush and reports a failure in one line.
 */
#include "reader/output/file_output.h"

#include <sstream>

#include "records/descriptor_output.h"

bool writeFileWhole(const std::string& program, const std::string& what, const std::string& path,
                    const std::function<void(std::ostream&)>& write, std::ostream& err) {
    std::ostringstream text;
    write(text);
    const std::string problem = writeWholeFile(path, text.str());
    if (problem.empty()) return true;
    err << program << ": " << what << ": " << problem << "\n";
    return false;
}

bool finishOutput(const std::string& program, std::ostream& out, std::ostream& err) {
    // Buffered text may fail only when it is flushed, so the stream's state is tested afterwards.
    out.flush();
    if (out) return true;
    err << program << ": writing to standard output failed\n";
    return false;
}
