// Writes hfw_config_fields.m, the toolbox's copy of the link configuration's
// table (fields with their defaults, rules with their messages in checking
// order, hfwFadingSim's conditions, the columns of a sweep's points), so that
// hfw_config and the sweep's CSV follow the native table. Every example of a
// rule is run through the native checks here: the file carries the message
// each one gets (the toolbox's test expects the same), and the program fails
// when an example does not break its own rule.
// Usage: hfw_emit_config_fields <output.m>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <variant>

#include "chain/link_config.h"
#include "chain/sweep.h"
#include "channel/fading_sim.h"

namespace {

using namespace hfw::chain;

std::string str(const std::string& s) {
  std::string o = "'";
  for (char c : s) o += c == '\'' ? std::string("''") : std::string(1, c);
  return o + "'";
}

std::string num(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::string cellOf(const std::vector<std::string>& items) {
  std::string s = "{";
  for (std::size_t i = 0; i < items.size(); ++i) s += (i ? ", " : "") + items[i];
  return s + "}";
}

// One row a line.
std::string rowsOf(const std::vector<std::string>& rows) {
  std::string s = "{ ...\n  ";
  for (std::size_t i = 0; i < rows.size(); ++i) s += (i ? ", ...\n  " : "") + rows[i];
  return s + "}";
}

// A field's value as the toolbox holds it ([] for an optional left empty).
std::string valueOf(const LinkConfig& cfg, const ConfigField& f) {
  return std::visit(
      [&](auto member) -> std::string {
        using T = std::remove_cvref_t<decltype(cfg.*member)>;
        if constexpr (std::is_same_v<T, std::string>)
          return str(cfg.*member);
        else if constexpr (std::is_same_v<T, double>)
          return num(cfg.*member);
        else
          return (cfg.*member) ? num(*(cfg.*member)) : std::string("[]");
      },
      f.member);
}

bool isText(const std::string& name) {
  for (const ConfigField& f : configFields())
    if (name == f.name) return std::holds_alternative<std::string LinkConfig::*>(f.member);
  return false;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "hfw_emit_config_fields: %s\n", what.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string m =
      "function t = hfw_config_fields()\n"
      "% HFW_CONFIG_FIELDS  The link configuration's table, for hfw_config and\n"
      "% hfw_ber_sweep: written at build time from the native table (do not edit).\n"
      "%   t.fields      name, default, numeric, sweepSets (a sweep sets it per link)\n"
      "%   t.rules       field, kind, params, names, message (a sprintf template),\n"
      "%                 examples (name/value lists that break the rule) and\n"
      "%                 expected (the native checks' message for each)\n"
      "%   t.checked     the defaults after the checks\n"
      "%   t.messages    the messages every field shares; hardOverFading, what to\n"
      "%                 expect of the hard receiver over a fading channel\n"
      "%   t.conditions  hfwFadingSim's conditions: name, english, delay, doppler\n"
      "%   t.fadingProfiles  hfwHFChannel's profiles with a fading path (names\n"
      "%                 and short names)\n"
      "%   t.points      the columns of a sweep's points: name, kind\n\n";

  const LinkConfig defaults;
  std::vector<std::string> rows;
  for (const ConfigField& f : configFields())
    rows.push_back("struct('name', " + str(f.name) + ", 'default', " + valueOf(defaults, f) + ", 'numeric', " +
                   (isText(f.name) ? "false" : "true") + ", 'sweepSets', " + (f.sweepSets ? "true" : "false") +
                   ")");
  m += "fields = " + rowsOf(rows) + ";\nt.fields = [fields{:}];\n\n";

  const LinkConfig checked = checkConfig(defaults);
  m += "t.checked = struct(";
  bool first = true;
  for (const ConfigField& f : configFields()) {
    m += (first ? "" : ", ") + str(f.name) + ", " + valueOf(checked, f);
    first = false;
  }
  m += ");\n\n";

  m += "rules = {};\n";
  for (const ConfigRule& r : configRules()) {
    std::string params = "struct(";
    for (std::size_t i = 0; i < r.params.size(); ++i)
      params += (i ? ", " : "") + str(r.params[i].first) + ", " + num(r.params[i].second);
    params += ")";
    std::vector<std::string> names, examples, expected;
    for (const auto& n : r.names) names.push_back(str(n));
    const std::string fixed = r.message.substr(0, r.message.find('%'));
    for (const auto& ex : r.examples) {
      LinkConfig cfg;
      std::vector<std::string> pairs;
      std::string shown;
      for (const auto& [name, value] : ex) {
        setConfigField(cfg, name, value);
        pairs.push_back(str(name));
        pairs.push_back(isText(name) ? str(value) : num(std::strtod(value.c_str(), nullptr)));
        shown += " " + name + "=" + value;
      }
      try {
        checkConfig(cfg);
        fail("the example" + shown + " of a rule of '" + r.field + "' is accepted");
      } catch (const ConfigError& e) {
        const std::string prefix = formatMessage(kFieldPrefix, {r.field});
        if (e.field() != r.field || std::string(e.what()).rfind(prefix + fixed, 0) != 0)
          fail("the example" + shown + " of a rule of '" + r.field + "' breaks another rule: " + e.what());
        expected.push_back(str(e.what()));
      }
      examples.push_back(cellOf(pairs));
    }
    m += "rules{end + 1} = rule(" + str(r.field) + ", " + str(ruleKindName(r.kind)) + ", " + params + ", " +
         cellOf(names) + ", ...\n  " + str(r.message) + ", ...\n  " + cellOf(examples) + ", ...\n  " +
         cellOf(expected) + ");\n";
  }
  m += "t.rules = [rules{:}];\n\n";

  m += "t.messages = struct('fieldPrefix', " + str(kFieldPrefix) + ", 'prefix', " + str(kPrefix) +
       ", ...\n  'notScalar', " + str(kNotScalar) + ", 'unknownCase', " + str(kUnknownCase) +
       ", ...\n  'unknownField', " + str(kUnknownField) + ", 'hardOverFading', " + str(kHardOverFading) + ");\n\n";

  rows.clear();
  for (const hfw::WattersonCondition& c : hfw::wattersonConditions())
    rows.push_back("struct('name', " + str(c.model) + ", 'english', " + str(c.english) + ", 'delay', " +
                   num(c.delay) + ", 'doppler', " + num(c.doppler) + ")");
  m += "conditions = " + rowsOf(rows) + ";\nt.conditions = [conditions{:}];\n\n";

  std::vector<std::string> fading;
  for (const hfw::HFProfile& p : hfw::hfProfiles())
    if (channelFades("hf:" + std::string(p.name)))
      for (const char* name : {p.name, p.alias})
        if (name != nullptr) fading.push_back(str(name));
  m += "t.fadingProfiles = " + cellOf(fading) + ";\n\n";

  rows.clear();
  for (const PointColumn& c : pointColumns()) {
    const char* kind = std::holds_alternative<std::string PointResult::*>(c.member) ? "text"
                       : std::holds_alternative<double PointResult::*>(c.member) ? "number"
                                                                                  : "count";
    rows.push_back("struct('name', " + str(c.name) + ", 'kind', " + str(kind) + ")");
  }
  m += "points = " + rowsOf(rows) + ";\nt.points = [points{:}];\nend\n\n";

  m += "function r = rule(field, kind, params, names, message, examples, expected)\n"
       "r = struct('field', field, 'kind', kind, 'params', params, 'names', {names}, ...\n"
       "           'message', message, 'examples', {examples}, 'expected', {expected});\n"
       "end\n";

  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  const bool ok = std::fputs(m.c_str(), out) >= 0;
  return std::fclose(out) == 0 && ok ? 0 : 1;
}
