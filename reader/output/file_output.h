#pragma once

#include <functional>
#include <ostream>
#include <string>

// Writes a file whole or not at all: first into a fresh file beside its destination (made new,
// never through a link or over another's file), renamed into place only when complete, so that
// a reader of the destination (a browser, a metrics collector) never sees it half-written and a
// failure leaves the file that was there before.
// A failure is said in one line on `err`, naming the program and what the file holds
// ("the chart"); false then.
bool writeFileWhole(const std::string& program, const std::string& what, const std::string& path,
                    const std::function<void(std::ostream&)>& write, std::ostream& err);

// Flushes the output (standard output); false, with one line on `err`, when it could not be
// written.
bool finishOutput(const std::string& program, std::ostream& out, std::ostream& err);
