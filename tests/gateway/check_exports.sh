#!/usr/bin/env bash
# The deliverable's dynamic symbol table holds exactly mexFunction,
# emlrtMexFcnProperties and the entry function with its companions (besides
# the linker's own section markers), so ten deliverables never clash.
# Usage: check_exports.sh <file.mex> <name>
set -euo pipefail
file="$1"
name="$2"
actual=$(nm -D --defined-only "$file" | awk '{print $3}' |
         grep -vxE '_edata|_end|__bss_start|_init|_fini' | sort)
expected=$(printf '%s\n' mexFunction emlrtMexFcnProperties "$name" "${name}_initialize" "${name}_terminate" | sort)
if [ "$actual" != "$expected" ]; then
  echo "exports of $file differ:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "$name: exports exactly mexFunction, emlrtMexFcnProperties, $name, ${name}_initialize, ${name}_terminate"
