// RunError: the one exception type that ends a block call.
#pragma once

#include <exception>
#include <string>

namespace hfw {

enum class ErrorKind {
  Program,    // a fixed message of a block (the "ERRO!" texts), raised with its text alone
  Catalogue,  // a catalogue identifier with our own wording
  Check,      // a run-time check (index, integer, non-negative, size) or an import check
};

class RunError : public std::exception {
 public:
  RunError(ErrorKind kind, std::string identifier, std::string message)
      : kind_(kind), identifier_(std::move(identifier)), message_(std::move(message)) {}

  ErrorKind kind() const noexcept { return kind_; }
  // Empty for program messages.
  const std::string& identifier() const noexcept { return identifier_; }
  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  ErrorKind kind_;
  std::string identifier_;
  std::string message_;
};

// Ends the call with a program message (no identifier).
[[noreturn]] void raiseProgramError(const std::string& text);

// Ends the call with a catalogue identifier; `arg` fills the one placeholder a
// few catalogue texts have (for example the integer class of a loop counter).
[[noreturn]] void raiseCatalogueError(const char* identifier, const char* arg = nullptr);

// The same, with the quantity or argument the rule was applied to named after
// the catalogue text ("Reshaping 'DeinterleaverIn' (100 elements) ...").
[[noreturn]] void raiseCatalogueErrorAbout(const char* identifier, const std::string& about);

// Our wording for a catalogue identifier (exposed for tests and documentation).
std::string catalogueText(const std::string& identifier, const char* arg = nullptr);

// Ends the call with a run-time check failure carrying one of our identifiers.
[[noreturn]] void raiseCheckError(const char* identifier, const std::string& message);

}  // namespace hfw
