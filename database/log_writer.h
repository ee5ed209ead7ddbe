#pragma once
// The program's log, MorvidexLog.txt in the data directory. Its path is
// looked up in the registry on every call, so a changed data directory takes
// effect at once. A symbolic link or anything but a regular file in the
// log's place is a log that cannot be opened, for viewing too.

#include "platform/base/win_types.h"

constexpr short LOG_STAMPED = 0;        // date and time, " :: ", the message
constexpr short LOG_PLAIN = 1;          // the message alone
constexpr short LOG_STAMPED_QUIET = 2;  // stamped, no box when the log cannot be opened
constexpr short LOG_PROBE = 3;          // only tells whether the log can be appended to
constexpr short LOG_CLEAR = 4;          // truncates the log
constexpr short LOG_VIEW = 5;           // opens the log in the text viewer
// Any other mode writes like LOG_PLAIN.

// message may be null for LOG_CLEAR and LOG_VIEW. S_OK or E_FAIL.
HRESULT WriteLogMessage(const char* message, short mode);

HRESULT ViewLogFile();
HRESULT ClearLogFile();
