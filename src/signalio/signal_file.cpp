/*
 * Routes a path to one of two file families by its ending and hands the work to that family's
 * writer or reader. createSignal() and openSignal() check the rates first, so the makers they call
 * get positive, finite values, except that a file rate of 0 passes through to mean the default.
 * sigmfPair() gives both file names whichever of the two was named.
 */
#include "signalio/signal_file.h"

#include <cmath>

#include "signalio/file_parts.h"
#include "signalio/sigmf.h"

namespace hfw::signalio {

namespace {

bool endsWith(const std::string& s, const std::string& e) {
  return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

void checkRate(double r, const char* what) {
  if (!(r > 0) || !std::isfinite(r))
    throw SignalError(std::string("hfw: the ") + what + " must be a positive number of Hz; got " + num(r));
}

}  // namespace

Family familyOf(const std::string& path) {
  return endsWith(path, ".sigmf-meta") || endsWith(path, ".sigmf-data") || endsWith(path, ".sigmf") ? Family::kSigmf
                                                                                                   : Family::kAudio;
}

std::pair<std::string, std::string> sigmfPair(const std::string& path) {
  std::string base = path;
  // At most one ending is cut: "a.sigmf-data", "a.sigmf" and plain "a" all give "a.sigmf-meta" and
  // "a.sigmf-data".
  for (const char* e : {".sigmf-meta", ".sigmf-data", ".sigmf"})
    if (endsWith(base, e)) {
      base.resize(base.size() - std::string(e).size());
      break;
    }
  return {base + ".sigmf-meta", base + ".sigmf-data"};
}

std::unique_ptr<SignalWriter> createSignal(const std::string& path, const WriteOptions& opts) {
  checkRate(opts.basebandRate, "baseband rate");
  if (opts.fileRate != 0) checkRate(opts.fileRate, "file's sample rate");
  if (familyOf(path) == Family::kSigmf) return makeSigmfWriter(path, opts);
  return makeAudioWriter(path, opts);
}

std::unique_ptr<SignalReader> openSignal(const std::string& path, const ReadOptions& opts) {
  checkRate(opts.basebandRate, "baseband rate");
  if (familyOf(path) == Family::kSigmf) return makeSigmfReader(path, opts);
  return makeAudioReader(path, opts);
}

}  // namespace hfw::signalio
