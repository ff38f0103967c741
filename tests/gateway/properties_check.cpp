// Loads a built MEX file the way the host does and checks what it exports and
// the properties record it reports against the block's signature row.
// Usage: hfw_properties_check <file.mex> <name>
#include <dlfcn.h>
#include <mex.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "hfw_blocks.h"

namespace {

// Failed checks add to this count instead of stopping the run, so one run can report several
// mismatches. At the end main turns a nonzero count into exit status 1; a wrong argument count
// gives 2.
int failures = 0;

void expect(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("FAIL: %s\n", what.c_str());
    ++failures;
  }
}

// A null or non-char array yields a marker that matches no expected value, so the caller's
// comparison fails instead of reading a bad pointer. mxArrayToString allocates its result, hence
// the copy and mxFree.
std::string text(const mxArray* a) {
  if (a == nullptr || !mxIsChar(a)) return "<not a string>";
  char* s = mxArrayToString(a);
  std::string r = s ? s : "";
  mxFree(s);
  return r;
}

// The number of inputs in the block's signature row; -1 for an unknown block.
int signatureInputs(const std::string& name) {
  int n = -1;
// Expands to one exact, case-sensitive name comparison per listed block.
#define HFW_COUNT(NAME) \
  if (name == #NAME) n = ::hfw::blocks::NAME.kNumInputs;
  HFW_FOR_EACH_BLOCK(HFW_COUNT)
#undef HFW_COUNT
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string name = argv[2];
  // Kept as a double to compare directly with what mxGetScalar returns.
  const double nin = signatureInputs(name);
  expect(nin >= 0, name + " has a signature row");
  // RTLD_NOW resolves undefined functions here, so a missing one fails the load rather than a
  // later call.
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    std::printf("FAIL: dlopen: %s\n", dlerror());
    return 1;
  }
  const std::string exported[] = {"mexFunction", "emlrtMexFcnProperties", name, name + "_initialize",
                                  name + "_terminate"};
  for (const std::string& sym : exported)
    expect(dlsym(lib, sym.c_str()) != nullptr, "exports " + sym);
  // Internals stay hidden, so ten deliverables in one process never clash.
  for (const char* hidden : {"_ZN3hfw12hfwModeSetupERKNS_9VarMilstdE", "_ZN3hfw7modRuleEdd"})
    expect(dlsym(lib, hidden) == nullptr, std::string("hides ") + hidden);

  // The loop above has already counted a missing export; the null test below only prevents the
  // call.
  auto props = reinterpret_cast<mxArray* (*)()>(dlsym(lib, "emlrtMexFcnProperties"));
  if (props == nullptr) return 1;
  mxArray* p = props();
  expect(mxIsStruct(p) && mxGetNumberOfFields(p) == 2, "properties is a record of two fields");
  expect(std::strcmp(mxGetFieldNameByNumber(p, 0), "Version") == 0, "first field Version");
  expect(text(mxGetField(p, 0, "Version")) == "7.14.0.739 (R2012a)", "version string");
  const mxArray* e = mxGetField(p, 0, "EntryPoints");
  expect(e != nullptr && mxIsStruct(e) && mxGetNumberOfFields(e) == 4, "EntryPoints record");
  if (e != nullptr) {
    const char* order[] = {"Name", "NumberOfInputs", "NumberOfOutputs", "ConstantInputs"};
    // Lookup by index pins the field order, which lookup by name would not notice.
    for (int i = 0; i < 4; ++i) expect(std::strcmp(mxGetFieldNameByNumber(e, i), order[i]) == 0, order[i]);
    expect(text(mxGetField(e, 0, "Name")) == name, "Name");
    expect(mxGetScalar(mxGetField(e, 0, "NumberOfInputs")) == nin, "NumberOfInputs");
    expect(mxGetScalar(mxGetField(e, 0, "NumberOfOutputs")) == 1, "NumberOfOutputs");
    const mxArray* c = mxGetField(e, 0, "ConstantInputs");
    // The shape is tested first, so the loop reads flags only from a logical row; three inputs
    // need a 1-by-3 array.
    bool allFalse = c != nullptr && mxIsLogical(c) && mxGetM(c) == 1 && mxGetN(c) == static_cast<size_t>(nin);
    for (size_t i = 0; allFalse && i < mxGetN(c); ++i) allFalse = !mxGetLogicals(c)[i];
    expect(allFalse, "ConstantInputs logical 1-by-N all false");
  }
  // Also frees the nested arrays that e and c point into, so it must follow their last use.
  mxDestroyArray(p);
  std::printf("%s: %s\n", name.c_str(), failures == 0 ? "ok" : "failed");
  return failures == 0 ? 0 : 1;
}
