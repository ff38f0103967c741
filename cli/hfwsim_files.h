// hfwsim's commands on signal files: tx writes bursts to a file, rx decodes a
// recording. Each returns the process's exit code; usage errors and bad
// files are reported on standard error.
#pragma once

#include <string>

namespace hfwsim {

int runTx(int argc, char** argv);  // argv[1] == "tx"
int runRx(int argc, char** argv);  // argv[1] == "rx"
extern const char* const kFilesUsage;

}  // namespace hfwsim
