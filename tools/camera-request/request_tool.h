// The camera-request command line: one capture request to the camera's agent window, its reply.
#pragma once

#include <ostream>

namespace request_tool {

// Exit codes.
inline constexpr int kSaved = 0;       // the reply named the saved file
inline constexpr int kFailed = 1;      // the camera answered 1: failed or cancelled
inline constexpr int kUsage = 2;       // bad arguments
inline constexpr int kNoCamera = 3;    // no camera runs on the device (no agent window)
inline constexpr int kInvalid = 4;     // the camera answered 2 or 4: the request is not valid
inline constexpr int kBackground = 5;  // the camera answered 6 or 7: it went to the background
inline constexpr int kRefused = 6;     // the agent refused the record (another request is served)
inline constexpr int kTimeout = 7;     // no reply within the wait
inline constexpr int kBadReply = 8;    // a reply that does not follow the layout, or another code

// Runs one command line (argv[0] is the program). The path to out, messages to err.
int run(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace request_tool
