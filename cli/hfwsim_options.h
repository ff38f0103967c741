// hfwsim's command lines (CLI11): each command is a CLI::App taking
// --name value or --name=value; the link fields are generated from the
// configuration table. Bad values are checked by the commands themselves,
// with messages naming the option, what it takes and what was given.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chain/link_config.h"
#include "hfwsim_files.h"

namespace hfwsim {

// Thrown once a command's help has been printed (exit status 0).
struct HelpShown {};

// A command's parser: "hfwsim <command>", its description and the text after
// its options.
std::unique_ptr<CLI::App> command(const std::string& name, const std::string& description, const std::string& footer = "");

// An option taking a value (given again, the last one counts), shown in the
// help as "--name TYPE=default".
CLI::Option* valueOption(CLI::App& app, const std::string& name, const std::string& type, const std::string& help,
                         const std::string& shownDefault = "");

// An option taking no value.
CLI::Option* flagOption(CLI::App& app, const std::string& name, const std::string& help);

// The positional arguments, collected in `into`.
CLI::Option* positionals(CLI::App& app, const std::string& name, std::vector<std::string>& into,
                         const std::string& help);

// --field for each field of the configuration table that `take` accepts
// (default shown, the table's usage text as help), in the help group `group`.
void linkFieldOptions(CLI::App& app, const std::string& group,
                      const std::function<bool(const hfw::chain::ConfigField&)>& take);

// Parses argv[2..] (argv[1] is the command). Help: prints it and throws
// HelpShown. Any other error of the command line: Usage with CLI11's text.
void parse(CLI::App& app, int argc, char** argv);

// One option as given: its name without dashes and its (last) value.
struct Given {
  std::string name, value;
};

// The options given, in the order first given, each once, then the first
// argument CLI11 did not take (an unknown option), passed to `unknown`, which
// throws; a bare word not taken is an unexpected argument.
std::vector<Given> givenOptions(const CLI::App& app, const std::function<void(const std::string&)>& unknown);

}  // namespace hfwsim
