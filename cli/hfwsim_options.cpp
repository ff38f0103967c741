/*
 * Builds the commands' CLI11 parsers, runs them and returns what was given as plain name and value
 * texts. A command creates its app, adds its options, calls parse and then givenOptions, which
 * reads the results that parse left in the app. No value is turned into a number here.
 */
#include "hfwsim_options.h"

#include <cstdio>
#include <type_traits>
#include <variant>

namespace hfwsim {

using hfw::chain::ConfigField;
using hfw::chain::LinkConfig;

std::unique_ptr<CLI::App> command(const std::string& name, const std::string& description, const std::string& footer) {
  auto app = std::make_unique<CLI::App>(description, "hfwsim " + name);
  app->allow_extras();  // unknown options get the commands' own messages (givenOptions)
  app->get_formatter()->column_width(36);
  if (!footer.empty()) app->footer(footer);
  return app;
}

CLI::Option* valueOption(CLI::App& app, const std::string& name, const std::string& type, const std::string& help,
                         const std::string& shownDefault) {
  CLI::Option* o = app.add_option("--" + name, help)->type_name(type)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  if (!shownDefault.empty()) o->default_str(shownDefault);
  return o;
}

CLI::Option* flagOption(CLI::App& app, const std::string& name, const std::string& help) {
  return app.add_flag("--" + name, help)->disable_flag_override();
}

CLI::Option* positionals(CLI::App& app, const std::string& name, std::vector<std::string>& into,
                         const std::string& help) {
  // A name without dashes leaves the option with no long name, which is how givenOptions
  // recognises positionals and skips them.
  return app.add_option(name, into, help)->type_name("");
}

void linkFieldOptions(CLI::App& app, const std::string& group, const std::function<bool(const ConfigField&)>& take) {
  const LinkConfig defaults;
  for (const ConfigField& f : hfw::chain::configFields()) {
    if (!take(f)) continue;
    std::string type = "NUMBER", shown;
    // Field types other than the two handled here keep NUMBER and show no default.
    std::visit(
        [&](auto member) {
          using T = std::remove_cvref_t<decltype(defaults.*member)>;
          if constexpr (std::is_same_v<T, std::string>) {
            type = "NAME";
            shown = defaults.*member;
          } else if constexpr (std::is_same_v<T, double>) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%g", defaults.*member);
            shown = buf;
          }
        },
        f.member);
    valueOption(app, f.name, type, f.usage, shown)->group(group);
  }
}

void parse(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc - 1, argv + 1);
  } catch (const CLI::CallForHelp&) {
    // CallForHelp is itself a ParseError, so this handler has to come first, or asking for help
    // would end as a usage error.
    std::fputs(app.help().c_str(), stdout);
    throw HelpShown{};
  } catch (const CLI::ParseError& e) {
    throw Usage(app.get_name() + ": " + e.what());
  }
}

std::vector<Given> givenOptions(const CLI::App& app, const std::function<void(const std::string&)>& unknown) {
  std::vector<Given> out;
  for (const CLI::Option* o : app.parse_order()) {
    if (o->get_lnames().empty()) continue;  // the positional arguments
    const std::string name = o->get_lnames().front();
    bool seen = false;
    // parse_order lists a repeated option once per occurrence: the first one sets its place, and
    // its value is already the last one given.
    for (const Given& g : out) seen = seen || g.name == name;
    if (seen) continue;
    out.push_back({name, o->get_expected_min() == 0 ? std::string() : o->as<std::string>()});
  }
  for (const std::string& a : app.remaining()) {
    // For "--foo=3" the '=' is at index 5, so 3 characters, "foo", are passed; without '=' the
    // count is huge and substr stops at the end.
    if (a.size() > 2 && a.rfind("--", 0) == 0) unknown(a.substr(2, a.find('=') - 2));
    throw Usage(app.get_name() + ": unexpected argument '" + a + "'");
  }
  return out;
}

}  // namespace hfwsim
