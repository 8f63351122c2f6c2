#!/usr/bin/env bash
# Runs every test of varnelo: the C++ kernel suite (ctest), the Python suite
# (pytest), the C++ suite again under AddressSanitizer and UBSan (clang), the
# Python tests of the fast paths, pickling, arrays, re-entrancy, recorded
# functions and searches on extension modules built under them (scripts/test_sanitized_python.sh), and
# each libFuzzer harness briefly. Installs what it needs: Debian packages (when
# run as root), a virtual environment with the test requirements, and the
# package itself.
#
# VARNELO_TARGET_CPU (default x86-64-v2) is the -march of every build, e.g.
#   VARNELO_TARGET_CPU=x86-64-v3 bash scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

debian_packages=(cmake ninja-build g++ libgtest-dev libmpfr-dev libgmp-dev locales clang libclang-rt-dev)
missing=()
for pkg in "${debian_packages[@]}"; do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
if ((${#missing[@]})); then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  else
    echo "missing Debian packages: ${missing[*]} (install them, or run as root)" >&2
    exit 1
  fi
fi
# A locale with a decimal comma, for the tests that text does not depend on
# the process locale (they skip where none is installed).
if [ "$(id -u)" = 0 ] && ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  grep -qx 'de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi
export PATH="$HOME/.cargo/bin:$PATH"
command -v cargo >/dev/null || { echo "cargo (Rust 1.85 or newer, e.g. from rustup) is required" >&2; exit 1; }

if [ -z "${VIRTUAL_ENV:-}" ]; then
  [ -x .venv-test/bin/python ] || python3 -m venv .venv-test
  # shellcheck disable=SC1091
  . .venv-test/bin/activate
fi
python -m pip install -q --upgrade pip
target_cpu="${VARNELO_TARGET_CPU:-x86-64-v2}"
# The test build has a folder of its own (kept between runs, so a second run
# recompiles only what changed): a `pip install .` in the same tree meanwhile
# builds in build/<wheel tag> and cannot collide with it.
python -m pip install -q -C "cmake.define.VARNELO_TARGET_CPU=$target_cpu" -C "build-dir=build/test/{wheel_tag}" \
  ".[test,docs]"

cmake -S . -B build/cpp -G Ninja -DVARNELO_BUILD_TESTS=ON -DVARNELO_BUILD_MODULE=OFF -DVARNELO_WERROR=ON \
  "-DVARNELO_TARGET_CPU=$target_cpu"
cmake --build build/cpp
ctest --test-dir build/cpp --output-on-failure

python -m pytest tests/python

# The C++ suite under AddressSanitizer and UBSan, and the fuzz harnesses, from
# one clang build.
CC=clang CXX=clang++ cmake -S . -B build/sanitize -G Ninja -DVARNELO_BUILD_TESTS=ON -DVARNELO_BUILD_FUZZERS=ON \
  -DVARNELO_BUILD_MODULE=OFF "-DVARNELO_TARGET_CPU=$target_cpu"
cmake --build build/sanitize
ctest --test-dir build/sanitize --output-on-failure

bash scripts/test_sanitized_python.sh

# Each harness for about 30 seconds, side by side, from the seed corpus in the
# repository; new inputs go to a scratch directory, crashes to build/sanitize.
fuzz_seconds="${VARNELO_FUZZ_SECONDS:-30}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
declare -A pid
for harness in literal format kernel; do
  mkdir -p "$scratch/$harness"
  build/sanitize/tests/fuzz/fuzz_$harness -max_total_time="$fuzz_seconds" -max_len=4096 -timeout=120 \
    -artifact_prefix=build/sanitize/fuzz_$harness- -print_final_stats=1 \
    "$scratch/$harness" tests/fuzz/corpus/$harness >"$scratch/$harness.log" 2>&1 &
  pid[$harness]=$!
done
failed=0
for harness in literal format kernel; do
  if wait "${pid[$harness]}"; then
    echo "fuzz_$harness: $(grep -E '^(Done|stat::peak_rss_mb)' "$scratch/$harness.log" | tr '\n' ' ')"
  else
    failed=1
    echo "fuzz_$harness FAILED:" >&2
    tail -40 "$scratch/$harness.log" >&2
  fi
done
exit "$failed"
