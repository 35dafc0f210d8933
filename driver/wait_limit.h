#pragma once

#include <optional>
#include <string>

// How long rank 0 waits for one worker's figures, from MEMBENCH_WAIT_LIMIT (whole seconds).
// Unset or empty: as long as it takes. A worker that crashed or stopped then costs the job its
// end rather than holding the node until the batch system kills it.
constexpr const char* kWaitLimitVariable = "MEMBENCH_WAIT_LIMIT";
constexpr long kLongestWaitLimitSeconds = 31L * 24 * 3600;  // a month: beyond any job's limit

struct WaitLimitSetting {
    std::optional<long> seconds;  // none: no limit
    std::string error;            // non-empty for a value that is not a number of seconds
};

// Reads the setting's text (null when the variable is unset): 1 to a month of whole seconds.
WaitLimitSetting parseWaitLimit(const char* text);
