// Signal files: what a radio would send and what it received, on disk.
//
// Two families. SigMF (a .sigmf-data file of complex baseband samples, cf32_le,
// beside a .sigmf-meta JSON file) holds the complex signal as it is, with
// hfw's own facts about it (configuration, seeds, where each burst starts)
// under the "hfw:" namespace. Audio files (WAV, FLAC and whatever else
// libsndfile handles) hold a real passband signal: the complex baseband moved
// up to a centre frequency inside the file's band, as a sound card would play
// it into a radio.
//
// Writers take and readers give complex baseband samples at the simulator's
// own rate (L x 19 200 Hz); a file at another rate is resampled on the way
// (libsoxr). Both stream: a recording of any length passes in pieces.
// A writer puts its output under a temporary name and renames it into place
// only when finish() succeeds; a writer that is destroyed unfinished (an
// error on the way) removes what it wrote, so a failed write leaves nothing
// half written.
#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace hfw::signalio {

using cdouble = std::complex<double>;

// A file that cannot be read or written as asked: the message names the file,
// the field or setting at fault, what was expected and what was found.
class SignalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The band the waveform occupies: symbol rate x (1 + roll-off), 25 920 Hz at
// 19 200 symbols/s and roll-off 0.35.
double occupiedBandwidth(double symbolRate, double rolloff);

// A stretch of the signal a writer marks (a burst): samples at the file's rate.
struct Annotation {
  int64_t start = 0;
  int64_t count = 0;
  std::string label;
  nlohmann::json hfw = nlohmann::json::object();  // written as "hfw:<key>" members
};

enum class Family { kSigmf, kAudio };

// Which family a path belongs to: names ending .sigmf-meta, .sigmf-data or
// .sigmf are SigMF (the pair shares the name before the ending); anything
// else is left to libsndfile.
Family familyOf(const std::string& path);
// The pair of a SigMF path: {meta, data}.
std::pair<std::string, std::string> sigmfPair(const std::string& path);

struct WriteOptions {
  double basebandRate = 0;      // rate of the samples handed to write(), Hz
  double fileRate = 0;          // 0: SigMF keeps basebandRate, audio takes 96 000 Hz
  double centre = 0;            // SigMF: recorded as core:frequency; audio: passband centre (0: fileRate / 4)
  std::string sampleFormat;     // audio: "int16" (default) or "float"; SigMF: "cf32_le" or empty
  double level = -20;           // audio: RMS of a unit-power baseband signal, dB below full scale
  double bandwidth = 25920;     // occupied band, Hz: an audio file's band must hold it
  std::string datetime;         // ISO 8601 UTC capture time; empty: now
  // Audio: white noise added at the file's rate. A real file folds a complex
  // baseband noise's image onto its band, so noise meant for one is drawn
  // here, real and white over the file's whole band, with the density of a
  // complex baseband noise of this variance per sample at basebandRate
  // (0: none), from a generator seeded by noiseSeed.
  double noiseVariance = 0;
  double noiseSeed = 0;
  nlohmann::json hfw = nlohmann::json::object();  // SigMF global "hfw:<key>" members
};

class SignalWriter {
 public:
  virtual ~SignalWriter() = default;
  // Samples at the baseband rate.
  virtual void write(const cdouble* x, std::size_t n) = 0;
  // Marks a stretch; start and count in samples at the baseband rate
  // (converted to the file's rate).
  virtual void annotate(Annotation a) = 0;
  // Flushes, writes the metadata and moves the files into place.
  virtual void finish() = 0;
  // Samples written so far, at the file's rate (after finish: the file's length).
  virtual int64_t fileSamples() const = 0;
  virtual double fileRate() const = 0;
};

std::unique_ptr<SignalWriter> createSignal(const std::string& path, const WriteOptions& opts);

struct SignalInfo {
  std::string path;          // the file holding the samples
  std::string format;        // "sigmf", or libsndfile's name of the major format ("WAV", "FLAC", ...)
  std::string sampleFormat;  // "cf32_le", or libsndfile's subtype ("int16", "float", "int24", ...)
  double sampleRate = 0;     // the file's, Hz
  double centre = 0;         // SigMF: core:frequency of the first capture; audio: the passband centre used
  int64_t samples = 0;       // in the file, at its rate
  std::string datetime;
  nlohmann::json hfw = nlohmann::json::object();  // SigMF global "hfw:" members, without the prefix
  std::vector<Annotation> annotations;             // SigMF annotations (at the file's rate)
};

struct ReadOptions {
  double basebandRate = 0;       // rate of the samples read() gives
  double centre = -1;            // audio: passband centre; < 0: what the file says, else its rate / 4
  double bandwidth = 25920;      // occupied band, Hz: an audio file's band must hold it
};

class SignalReader {
 public:
  virtual ~SignalReader() = default;
  virtual const SignalInfo& info() const = 0;
  // Up to n samples of complex baseband at the baseband rate; 0 at the end.
  virtual std::size_t read(cdouble* out, std::size_t n) = 0;
};

std::unique_ptr<SignalReader> openSignal(const std::string& path, const ReadOptions& opts);

// Reads a whole SigMF meta file and checks it against its data file (for
// tools that want the facts without the samples).
SignalInfo readSigmfInfo(const std::string& path);

}  // namespace hfw::signalio
