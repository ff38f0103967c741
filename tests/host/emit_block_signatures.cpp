// Writes hfw_block_signatures.m: every block's inputs as the host tests know
// them (see hfw_arg_specs.m), taken from the blocks' signature rows and the
// record descriptions, so the tests never repeat a block's or a record's shape.
//   specs.(block) = {{argname, rule}, ...}; a rule is 'rscalar', 'char<n>',
//   '[rc]col[<n>]', '[rc]row[<n>]', '[rc]mat', 'named' (a struct of named
//   values, any subset of the names the block knows), or a struct of field rules.
// Usage: hfw_emit_block_signatures <output.m>
#include <cstdio>
#include <string>
#include <type_traits>

#include "hfw_blocks.h"

namespace {

using namespace hfw;

std::string rule(bool complex, const ShapeRule& s) {
  std::string r = complex ? "c" : "r";
  if (s.varies[0] && s.varies[1]) return r + "mat";
  r += s.varies[0] ? "col" : "row";
  const int64_t bound = s.varies[0] ? s.bound[0] : s.bound[1];
  if (bound != ShapeRule::kUnbounded) r += std::to_string(bound);
  return r;
}

template <class T>
std::string valueRule(const ShapeRule& s) {
  if constexpr (std::is_same_v<T, double>) {
    return "rscalar";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return s.bound[1] == ShapeRule::kUnbounded ? std::string("char") : "char" + std::to_string(s.bound[1]);
  } else {
    return rule(std::is_same_v<T, DynArray<cdouble>>, s);
  }
}

template <class T>
std::string inputRule() {
  if constexpr (kIsNamedValues<T>) {
    return "'named'";  // a struct of any of the names the block knows
  } else if constexpr (!kIsRecord<T>) {
    return "'" + valueRule<T>(inputShape<T>()) + "'";
  } else {
    // A narrow record is passed and checked whole.
    using W = typename WholeRecord<T>::type;
    std::string r = "struct(";
    bool first = true;
    for (const auto& f : fieldsOf<W>()) {
      std::visit(
          [&](auto member) {
            using M = std::remove_cvref_t<decltype(std::declval<W&>().*member)>;
            r += std::string(first ? "" : ", ") + "'" + f.name + "', '" + valueRule<M>(f.shape) + "'";
          },
          f.member);
      first = false;
    }
    return r + ")";
  }
}

template <class B>
void emit(std::FILE* out, const B& block) {
  using In = typename B::Inputs;
  std::string line = std::string("  specs.") + block.name + " = {";
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((line += std::string(I ? ", " : "") + "{'" + block.inputs[I] + "', " + inputRule<std::tuple_element_t<I, In>>() +
              "}"),
     ...);
  }(std::make_index_sequence<B::kNumInputs>{});
  std::fprintf(out, "%s};\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  std::fprintf(out,
               "function specs = hfw_block_signatures()\n"
               "  %% Every block's inputs, argument by argument and field by field, from the\n"
               "  %% blocks' signature rows and the record descriptions (generated at build\n"
               "  %% time by tests/host/emit_block_signatures.cpp; do not edit).\n"
               "  specs = struct();\n");
#define HFW_EMIT(NAME) emit(out, ::hfw::blocks::NAME);
  HFW_FOR_EACH_BLOCK(HFW_EMIT)
#undef HFW_EMIT
  std::fprintf(out, "end\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
