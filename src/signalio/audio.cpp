// Audio files through libsndfile: one channel of real passband samples,
// sqrt(2) Re{x(t) exp(i 2 pi fc t)} for the complex baseband x, scaled so
// that a unit-power x has the chosen RMS level. The file's comment records
// the centre and the level ("hfw centre=24000 level=-20"), which the reader
// uses when the caller gives no centre.
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <sstream>

#include "runtime/native_host.h"
#include "signalio/file_parts.h"
#include "signalio/sigmf.h"

namespace hfw::signalio {

namespace {

// Lets the smart pointer below close the libsndfile handle on every exit path, including a
// constructor that throws after the file was opened.
struct SndCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndHandle = std::unique_ptr<SNDFILE, SndCloser>;

// The cast to unsigned char is required: std::tolower is undefined for a negative char, which a
// non-ASCII byte in a path can be.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The major format for a file name's ending.
int majorFormat(const std::string& path) {
  // The search covers the whole path, and the comparison ignores case: "take.WAV" gives "wav".
  // Without any dot the ending is empty, matches no row, and the call ends with the error below.
  const std::size_t dot = path.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : lower(path.substr(dot + 1));
  struct Row {
    const char* ext;
    int format;
  };
  static const Row kRows[] = {{"wav", SF_FORMAT_WAV}, {"flac", SF_FORMAT_FLAC}, {"aiff", SF_FORMAT_AIFF},
                              {"aif", SF_FORMAT_AIFF}, {"au", SF_FORMAT_AU},    {"caf", SF_FORMAT_CAF},
                              {"w64", SF_FORMAT_W64}, {"rf64", SF_FORMAT_RF64}};
  for (const Row& r : kRows)
    if (ext == r.ext) return r.format;
  throw SignalError("hfw: '" + path + "': cannot tell the file's format from its name ending '." + ext +
                    "'; use .sigmf-meta (SigMF), .wav, .flac, .aiff, .au, .caf, .w64 or .rf64");
}

// Only the subtype bits count here. "int16" and "float" are spelled as the writer's sampleFormat
// option accepts them; the other names can only come from files being read.
std::string subtypeName(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16: return "int16";
    case SF_FORMAT_PCM_24: return "int24";
    case SF_FORMAT_PCM_32: return "int32";
    case SF_FORMAT_PCM_S8: return "int8";
    case SF_FORMAT_PCM_U8: return "uint8";
    case SF_FORMAT_FLOAT: return "float";
    case SF_FORMAT_DOUBLE: return "double";
    default: return "other";
  }
}

std::string majorName(int format) {
  // The query concerns the library's format table, not an open file, hence the null handle.
  // libsndfile answers with the usual extension, so a WAV format gives "WAV"; a failed query falls
  // back to "audio".
  SF_FORMAT_INFO fi{};
  fi.format = format & SF_FORMAT_TYPEMASK;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &fi, sizeof fi) == 0 && fi.extension) {
    std::string s = fi.extension;
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  return "audio";
}

// "hfw centre=24000 level=-20" -> the two numbers, where present.
void parseComment(const char* text, double& centre, double& level) {
  // On a null or foreign comment both arguments keep the values the caller put in, so the caller
  // must set its defaults first.
  if (text == nullptr || std::strncmp(text, "hfw ", 4) != 0) return;
  std::istringstream in(text + 4);
  std::string item;
  while (in >> item) {
    const std::size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = item.substr(0, eq);
    char* end = nullptr;
    const double v = std::strtod(item.c_str() + eq + 1, &end);
    // The whole text after '=' must be one finite number: "level=-20dB" is skipped and leaves the
    // level as it was. When a key is repeated the last good value wins.
    if (end == item.c_str() + eq + 1 || *end != '\0' || !std::isfinite(v)) continue;
    if (key == "centre") centre = v;
    if (key == "level") level = v;
  }
}

// Each piece of baseband goes through the resampler, then the mixer, then put(), which makes real
// samples and writes them. Both stages carry state between calls, so pieces must arrive in order.
// finish() must come last: without it the resampler's tail is missing and the temporary file is
// deleted instead of renamed.
class AudioWriter final : public SignalWriter {
 public:
  AudioWriter(const std::string& path, const WriteOptions& o)
      : opts_(o), file_(path), rate_(o.fileRate > 0 ? o.fileRate : 96000),
        centre_(o.centre > 0 ? o.centre : rate_ / 4), gain_(std::pow(10.0, o.level / 20)),
        noiseSd_(std::sqrt(o.noiseVariance * rate_ / (2 * o.basebandRate))),
        resampler_(o.basebandRate, rate_), mixer_(centre_, rate_, +1) {
    const std::string what = "'" + path + "'";
    if (!(rate_ > 0) || !std::isfinite(rate_) || rate_ != std::floor(rate_))
      throw SignalError("hfw: " + what + ": an audio file's sample rate must be a whole number of Hz; got " + num(rate_));
    checkPassband(what, rate_, centre_, o.bandwidth);
    const int major = majorFormat(path);
    // 16-bit integers are the default, also when the option is an empty string.
    int sub = SF_FORMAT_PCM_16;
    if (o.sampleFormat == "float")
      sub = SF_FORMAT_FLOAT;
    else if (!o.sampleFormat.empty() && o.sampleFormat != "int16")
      throw SignalError("hfw: " + what + ": sample format must be \"int16\" or \"float\"; got \"" + o.sampleFormat +
                        "\"");
    SF_INFO si{};
    si.samplerate = static_cast<int>(rate_);
    si.channels = 1;
    si.format = major | sub;
    // Not every container holds every sample type (FLAC has no float samples), so the pair is
    // checked before anything is created on disk.
    if (!sf_format_check(&si))
      throw SignalError("hfw: " + what + ": the " + majorName(major) + " format cannot hold " +
                        subtypeName(sub) + " samples" + (sub == SF_FORMAT_FLOAT ? "; use int16" : ""));
    // The container comes from si, not from the name, so the temporary file's different ending
    // does no harm.
    snd_.reset(sf_open(file_.tempPath().c_str(), SFM_WRITE, &si));
    if (!snd_) throw SignalError("hfw: cannot write " + what + ": " + sf_strerror(nullptr));
    // AudioReader parses this text back: the centre tells it how far to shift down, the level
    // which gain to undo.
    const std::string comment = "hfw centre=" + num(centre_) + " level=" + num(o.level);
    sf_set_string(snd_.get(), SF_STR_COMMENT, comment.c_str());
    sf_set_string(snd_.get(), SF_STR_SOFTWARE, "hfw");
    if (noiseSd_ > 0) noise_.seed(o.noiseSeed);
  }

  void write(const cdouble* x, std::size_t n) override {
    buf_.clear();
    resampler_.process(x, n, buf_);
    put();
  }

  void annotate(Annotation) override {}  // an audio file keeps no marks

  // Order matters: the resampler's tail is written first, because it can still add clipped
  // samples, then the count is checked, and only then is the file closed and renamed. An error on
  // the way leaves the file uncommitted, so nothing appears under the final name.
  void finish() override {
    buf_.clear();
    resampler_.flush(buf_);
    put();
    if (clipped_ > 0)
      throw SignalError("hfw: '" + file_.finalPath() + "': " + std::to_string(clipped_) +
                        " samples would clip at level " + num(opts_.level) + " dB below full scale; lower the level");
    // Closing makes libsndfile complete the header, so it must come before the rename.
    snd_.reset();
    file_.commit();
  }

  int64_t fileSamples() const override { return samples_; }
  double fileRate() const override { return rate_; }

 private:
  void put() {
    // The mixer works in place and remembers its position, so the carrier runs on without a phase
    // jump from one piece to the next.
    mixer_.apply(buf_.data(), buf_.size());
    real_.resize(buf_.size());
    for (std::size_t i = 0; i < buf_.size(); ++i) {
      // Taking the real part of the shifted signal halves its power; the factor sqrt(2) restores
      // it, so a unit-power x stays at unit power before the gain.
      double v = std::sqrt(2.0) * buf_[i].real();
      // Noise is added before the gain, so the signal-to-noise ratio does not depend on the level.
      if (noiseSd_ > 0) v += noiseSd_ * noise_.normal();
      v *= gain_;
      // Clipping is counted, not reported at once, so that finish() can give the total. A value of
      // exactly 1 or -1 still passes.
      if (std::fabs(v) > 1) {
        ++clipped_;
        v = v > 0 ? 1 : -1;
      }
      real_[i] = v;
    }
    if (sf_write_double(snd_.get(), real_.data(), static_cast<sf_count_t>(real_.size())) !=
        static_cast<sf_count_t>(real_.size()))
      throw SignalError("hfw: cannot write '" + file_.finalPath() + "': " + sf_strerror(snd_.get()));
    // Counts samples at the file's rate, after resampling, not the baseband samples given to
    // write().
    samples_ += static_cast<int64_t>(real_.size());
  }

  WriteOptions opts_;
  PendingFile file_;
  // Members are initialised in this declared order, and the constructor relies on it: centre_ and
  // noiseSd_ use rate_, and resampler_ and mixer_ further down use rate_ and centre_.
  double rate_, centre_, gain_, noiseSd_;
  hfw::NativeHost noise_;
  Resampler resampler_;
  Mixer mixer_;
  // Declared after file_, so it is destroyed first: the handle is closed before an uncommitted
  // temporary file is removed.
  SndHandle snd_;
  std::vector<cdouble> buf_;
  std::vector<double> real_;
  int64_t samples_ = 0, clipped_ = 0;
};

// Undoes AudioWriter in reverse: gain, mix down, remove the image, resample to the baseband rate.
// Results collect in pending_, from which read() serves requests of any size.
class AudioReader final : public SignalReader {
 public:
  AudioReader(const std::string& path, const ReadOptions& o) {
    SF_INFO si{};
    snd_.reset(sf_open(path.c_str(), SFM_READ, &si));
    if (!snd_) throw SignalError("hfw: cannot read '" + path + "': " + sf_strerror(nullptr));
    const std::string what = "'" + path + "'";
    if (si.channels != 1)
      throw SignalError("hfw: " + what + ": expected one channel (a real passband signal); got " +
                        std::to_string(si.channels));
    checkComplete(path, si);
    // The centre is chosen in rising priority: a quarter of the sample rate, the file's comment,
    // the caller's option. The level comes from the comment, or else is -20.
    double centre = si.samplerate / 4.0, level = -20;
    parseComment(sf_get_string(snd_.get(), SF_STR_COMMENT), centre, level);
    if (o.centre >= 0) centre = o.centre;
    checkPassband(what, si.samplerate, centre, o.bandwidth);
    info_.path = path;
    info_.format = majorName(si.format);
    info_.sampleFormat = subtypeName(si.format);
    info_.sampleRate = si.samplerate;
    info_.centre = centre;
    info_.samples = si.frames;
    // Undoes the writer's level and makes up for the half of the amplitude that mixing leaves in
    // the image. For level -20 this is 1.414 / 0.1 = 14.14.
    gain_ = std::sqrt(2.0) / std::pow(10.0, level / 20);
    mixer_.emplace(centre, info_.sampleRate, -1);
    image_.emplace(info_.sampleRate, centre, o.bandwidth);
    resampler_.emplace(info_.sampleRate, o.basebandRate);
  }
  const SignalInfo& info() const override { return info_; }

  std::size_t read(cdouble* out, std::size_t n) override {
    // Decodes until n samples wait or the file has ended, so a result shorter than n means the
    // end, and 0 means that all has been delivered.
    while (pending_.size() - taken_ < n && !ended_) {
      // Drops the samples already handed out, so pending_ does not grow with the length of the
      // file.
      if (taken_ > 0) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken_));
        taken_ = 0;
      }
      real_.resize(1 << 16);
      const sf_count_t got = sf_read_double(snd_.get(), real_.data(), static_cast<sf_count_t>(real_.size()));
      if (got <= 0) {
        // The stages are drained in signal order: the image filter's tail must pass through the
        // resampler before the resampler itself is flushed. ended_ keeps this from happening
        // twice.
        filtered_.clear();
        image_->flush(filtered_);
        resampler_->process(filtered_.data(), filtered_.size(), pending_);
        resampler_->flush(pending_);
        ended_ = true;
        break;
      }
      cbuf_.resize(static_cast<std::size_t>(got));
      for (std::size_t i = 0; i < cbuf_.size(); ++i) cbuf_[i] = cdouble(gain_ * real_[i], 0);
      mixer_->apply(cbuf_.data(), cbuf_.size());
      filtered_.clear();
      image_->process(cbuf_.data(), cbuf_.size(), filtered_);
      resampler_->process(filtered_.data(), filtered_.size(), pending_);
    }
    const std::size_t m = std::min(n, pending_.size() - taken_);
    std::copy(pending_.begin() + static_cast<std::ptrdiff_t>(taken_),
              pending_.begin() + static_cast<std::ptrdiff_t>(taken_ + m), out);
    // taken_ marks the delivered front of pending_; the samples behind it stay for the next call.
    taken_ += m;
    return m;
  }

 private:
  // libsndfile reads a file whose data stops before its header says it
  // does, and notes the shortfall in its log; hfw refuses it instead.
  void checkComplete(const std::string& path, const SF_INFO&) {
    // Zero-filled, so the text is a valid empty string even if the command writes nothing.
    char log[4096] = {};
    sf_command(snd_.get(), SFC_GET_LOG_INFO, log, sizeof log);
    const std::string l = log;
    // These are fragments of libsndfile's log wording. The search is case-sensitive, which is why
    // one word appears in two spellings.
    for (const char* sign : {"should be", "truncated", "Truncated", "exceeds file length", "end of file"}) {
      if (l.find(sign) != std::string::npos)
        throw SignalError("hfw: '" + path + "' is truncated: its header promises more data than the file holds");
    }
  }

  SignalInfo info_;
  SndHandle snd_;
  double gain_ = 1;
  // Optional because their settings are known only once the header and comment have been read; the
  // constructor fills all three before read() can run.
  std::optional<Mixer> mixer_;
  std::optional<ImageFilter> image_;
  std::optional<Resampler> resampler_;
  std::vector<double> real_;
  std::vector<cdouble> cbuf_, filtered_, pending_;
  std::size_t taken_ = 0;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<SignalWriter> makeAudioWriter(const std::string& path, const WriteOptions& o) {
  return std::make_unique<AudioWriter>(path, o);
}

std::unique_ptr<SignalReader> makeAudioReader(const std::string& path, const ReadOptions& o) {
  return std::make_unique<AudioReader>(path, o);
}

}  // namespace hfw::signalio
