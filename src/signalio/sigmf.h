// The two families' writers and readers, behind createSignal / openSignal.
#pragma once

#include "signalio/signal_file.h"

namespace hfw::signalio {

std::unique_ptr<SignalWriter> makeSigmfWriter(const std::string& path, const WriteOptions& o);
std::unique_ptr<SignalReader> makeSigmfReader(const std::string& path, const ReadOptions& o);
std::unique_ptr<SignalWriter> makeAudioWriter(const std::string& path, const WriteOptions& o);
std::unique_ptr<SignalReader> makeAudioReader(const std::string& path, const ReadOptions& o);

}  // namespace hfw::signalio
