// hfwsim's commands on signal files: tx writes bursts to a file, rx decodes a
// recording. Each returns the process's exit code; usage errors and bad
// files are reported on standard error.
#pragma once

#include <stdexcept>
#include <string>

namespace hfwsim {

// A bad command line of these commands (exit code 2, like hfwsim's own).
struct Usage : std::runtime_error {
  using std::runtime_error::runtime_error;
};

int runTx(int argc, char** argv);  // argv[1] == "tx"
int runRx(int argc, char** argv);  // argv[1] == "rx"
int runConvert(int argc, char** argv);  // argv[1] == "convert"
extern const char* const kFilesUsage;  // the commands' lines of the overview
extern const char* const kFilesNotes;  // what they do

}  // namespace hfwsim
