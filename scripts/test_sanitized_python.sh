#!/usr/bin/env bash
# The Python tests of the fast paths, pickling, arrays, re-entrancy and the
# recorded functions with their searches (pave, roots, minimize) under
# AddressSanitizer and UBSan (function type checks included): the extension
# modules built with clang and the sanitizers into build/sanitize-python, and
# run by the test environment's Python with the sanitizer runtime preloaded
# (the interpreter itself is not instrumented). Any sanitizer report, in the
# tests or in a process they start, fails the run.
#
# Called by scripts/test.sh, which installs what it needs; alone it needs the
# test environment active, clang and its runtime (Debian: clang,
# libclang-rt-dev) and pybind11 in the environment.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/sanitize-python
target_cpu="${VARNELO_TARGET_CPU:-x86-64-v2}"
# Unoptimised with line tables: the modules serve memory checks, where a
# quick build matters more than the speed of their loops.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only \
  -DVARNELO_BUILD_MODULE=ON -DVARNELO_SANITIZE=ON "-DVARNELO_TARGET_CPU=$target_cpu" \
  "-DPython_EXECUTABLE=$(command -v python)" "-Dpybind11_DIR=$(python -m pybind11 --cmakedir)" >/dev/null
cmake --build "$build"

# The package as installed, with the sanitized modules in place of the
# installed ones (first on the path).
site="$build/site"
rm -rf "$site"
mkdir -p "$site/varnelo"
cp src/varnelo/*.py src/varnelo/*.pyi src/varnelo/py.typed "$site/varnelo/"
cp "$build"/*.so "$site/varnelo/"

runtime="$(clang -print-file-name=libclang_rt.asan-x86_64.so)"
[ -f "$runtime" ] || { echo "AddressSanitizer's runtime not found (Debian: libclang-rt-dev)" >&2; exit 1; }
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
sanitized() {
  # Reports go to files, so that one in a child process or behind a caught
  # failure is seen too; CPython's allocations left at exit are no leak of ours.
  LD_PRELOAD="$runtime" PYTHONPATH="$site" PYTHONMALLOC=malloc \
    ASAN_OPTIONS="detect_leaks=0:log_path=$logs/report" \
    UBSAN_OPTIONS="print_stacktrace=1:log_path=$logs/report" "$@"
}

# The modules in use are the instrumented ones, under the runtime.
sanitized python - "$site" <<'EOF'
import ctypes, pathlib, sys
import varnelo._array, varnelo._core
site = pathlib.Path(sys.argv[1]).resolve()
for module in (varnelo._core, varnelo._array):
    assert pathlib.Path(module.__file__).resolve().parent == site / "varnelo", module.__file__
ctypes.CDLL(None).__asan_init  # the runtime is loaded
EOF
for module in "$site"/varnelo/*.so; do
  nm -D --undefined-only "$module" | grep -w __asan_init >/dev/null || { echo "not instrumented: $module" >&2; exit 1; }
done

# Two processes side by side, the array tests on the x86-64-v3 loops in one
# and everything else in the other (about half the time each).
tests=(tests/python/test_fast_paths.py tests/python/test_pickling.py tests/python/test_arrays.py
       tests/python/test_reentrancy.py tests/python/test_function.py tests/python/test_pave.py
       tests/python/test_roots.py tests/python/test_minimize.py)
declare -A pid
for part in "x86-64-v3" "not x86-64-v3"; do
  sanitized python -m pytest -q -p no:cacheprovider -k "$part" "${tests[@]}" >"$logs/tests $part.out" 2>&1 &
  pid[$part]=$!
done
status=0
for part in "x86-64-v3" "not x86-64-v3"; do
  wait "${pid[$part]}" || status=1
  echo "tests $part: $(tail -n 1 "$logs/tests $part.out")"
  [ "$status" = 0 ] || tail -n 40 "$logs/tests $part.out" >&2
done
if compgen -G "$logs/report*" >/dev/null; then
  echo "sanitizer reports:" >&2
  cat "$logs"/report* >&2
  status=1
fi
exit "$status"
