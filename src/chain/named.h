// What a host hands the native chain and gets back: named values. Every host
// (the MEX blocks hfwLink and hfwSweep, hfwsim's JSON, the Python module)
// converts its own values to and from these records and nothing else, so a
// configuration means the same and a result reads the same in each:
//
//   linkConfigFrom(record)  -> LinkConfig   (the configuration's fields by name)
//   linkRecord(result)      -> record       (config, frame start, stages, decoded counts, times)
//   sweepRequestFrom(record)-> SweepRequest (the sweep's options by name and any link field)
//   pointsRecord(points)    -> record       (one column per point column)
//
// Errors are ConfigError, naming the field, what it must be and what was given.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "chain/link.h"
#include "chain/sweep.h"

namespace hfw::chain {

struct Named;
using Record = std::vector<Named>;

// Numbers: a row or column of doubles (shape as the host shows it, for
// messages: "1-by-2"); Texts: a list of texts; Other: a value of no kind the
// chain takes, described for messages ("a 2-by-2 cell").
struct Numbers {
  std::vector<double> values;
  std::string shape;
};
struct Texts {
  std::vector<std::string> values;
};
struct Other {
  std::string description;
};
// A value: a number, a text, numbers, texts, a record, a list of records.
using Value = std::variant<double, std::string, Numbers, Texts, Record, std::vector<Record>, Other>;

struct Named {
  std::string name;
  Value value;
};

}  // namespace hfw::chain

namespace hfw {
template <>
inline constexpr bool kIsNamedValues<chain::Record> = true;
}  // namespace hfw

namespace hfw::chain {

// How a value reads in a message: a text quoted, a number with 10
// significant digits, anything else by its kind and shape ("a 1-by-2 cell").
std::string valueDescription(const Value& v);

// The value named `name` in `r`, or nullptr.
const Value* find(const Record& r, std::string_view name);

// A link configuration from named values: each name one of the
// configuration's fields (numbers as numbers, names as texts), the rest at
// their defaults; checked (checkConfig). The messages are those of the
// configuration's rules.
LinkConfig linkConfigFrom(const Record& given);

// The configuration as named values, in the table's order (channelSeed
// always given once checked).
Record configRecord(const LinkConfig& c);

// A link's result: config, receiver, frameStart {found, expected, ok,
// window, paths, path, offset, miss}, equalizer {locked, merdB, seconds, clockOffset}
// (equalising receivers), impairments (what the link drew), acquisition
// {found, start, frequencyOffset, phase, snrdB, metric, count, countParity,
// waveform, modointer, codLength, widParity, widBits, probeFit} (the coherent
// receiver's hfwAcquire, as the block returns it) with frameFromProbes and
// probeTrainMetric (1 and the train's metric when no preamble confirmed and
// the frame was found from its probes), stages (name, received, transmitted, nReceived,
// nTransmitted, compared, errors, rate), ber, decoded {ber, events, blocks,
// blockErrors}, merdB, samples, symbols, signalSeconds, time {per block, receiver, hfwDecode, total}.
Record linkRecord(const LinkResult& r);

// A sweep as a host asks for it: the plan and how to run and write it.
struct SweepRequest {
  SweepPlan plan;
  int threads = 1;
  std::string csv;  // file to write the points to as CSV, row by row as they finish ('' for none)
  std::string json;
};

// The sweep's options by name (channels, EsNodB | SNRdB | EbNodB, links,
// minLinks, fadingMinLinks, targetErrors, minSeconds, seed, threads, csv,
// json) and any link field but those the sweep sets; resolved (resolveAxis)
// and checked (checkSweep).
SweepRequest sweepRequestFrom(const Record& given);

// The option names sweepRequestFrom takes, in order.
std::vector<std::string> sweepOptionNames();

// The points as columns, in the order of pointColumns (text columns as
// Texts), then `seconds`, the time spent on each point.
Record pointsRecord(const std::vector<PointResult>& points);

// A record as one JSON value (numbers exact, NaN and Inf as null; a Numbers of one element as a number, of none as []).
std::string recordJson(const Record& r, int indent = 2);

}  // namespace hfw::chain
