/*
 * Reads the wait limit from its text, digit by digit, and returns either a number of seconds, an
 * error line, or neither when no limit is set.
 */
#include "driver/wait_limit.h"

WaitLimitSetting parseWaitLimit(const char* text) {
    WaitLimitSetting setting;
    if (text == nullptr || *text == '\0') return setting;
    long seconds = 0;
    bool digits = true;
    for (const char* character = text; *character != '\0'; ++character) {
        // Testing the size before the next digit is added keeps the product small: at most 2678400
        // x 10 + 9. The last digit can still pass the limit, so the range is tested again after
        // the loop.
        if (*character < '0' || *character > '9' || seconds > kLongestWaitLimitSeconds) {
            digits = false;
            break;
        }
        seconds = seconds * 10 + (*character - '0');
    }
    if (!digits || seconds < 1 || seconds > kLongestWaitLimitSeconds) {
        setting.error = std::string("cluster-membench: ") + kWaitLimitVariable +
                        " must be a whole number of seconds from 1 to " + std::to_string(kLongestWaitLimitSeconds) +
                        ", not \"" + text + "\"";
        return setting;
    }
    setting.seconds = seconds;
    return setting;
}
