#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test; then the threaded tests under
# ThreadSanitizer and the kernels' tests optimised, and builds the benchmarks.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/ensure-packages.sh
ensure_packages "${SHOALWRIGHT_BUILD_PACKAGES[@]}" "${SHOALWRIGHT_BENCH_PACKAGES[@]}"
ensure_locale de_DE.UTF-8

scripts/check-layers.sh

build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DSHOALWRIGHT_SANITIZE=ON -DSHOALWRIGHT_TESTS=ON
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

# The code that runs on several threads, once more under ThreadSanitizer (which
# cannot share a build with AddressSanitizer). Whole test programs, picked by
# name, so that tests added to them and programs named alike run too; a family
# that matches no program fails the stage rather than going untested. Only what
# they need is built.
threaded_families=(
  'platform_Thread[A-Za-z]*Test'                              # the worker threads and the dispatcher
  'gridding_Shepard(Thread|GridInterp)[A-Za-z]*Test'          # the interpolation workers
  'applogic_InterpolationJob[A-Za-z]*Test'                    # the interpolation job
  'applogic_Workspace[A-Za-z]*Test'                           # the workspace's runs and stops
  'formats_GPX[A-Za-z]*(Scan|Big|Stress|Thread)[A-Za-z]*Test' # the GPX scan's threads
)
threaded="^($(IFS='|'; echo "${threaded_families[*]}"))\$"
thread=build/test-thread
cmake -S . -B "$thread" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DSHOALWRIGHT_SANITIZE=thread -DSHOALWRIGHT_TESTS=ON -DSHOALWRIGHT_APP=OFF
all_programs=$(ninja -C "$thread" -t targets all | sed -n 's/^\([A-Za-z0-9_]*Test\): phony$/\1/p')
for family in "${threaded_families[@]}"; do
  grep -Eq "^($family)\$" <<<"$all_programs" || { echo "test.sh: no test program matches $family" >&2; exit 1; }
done
mapfile -t threaded_programs < <(grep -E "$threaded" <<<"$all_programs")
cmake --build "$thread" --target "${threaded_programs[@]}"
TSAN_OPTIONS="suppressions=$PWD/tests/ThreadSanitizer.supp halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir "$thread" --output-on-failure -j "$(nproc)" -L "$threaded"

# The vector kernels come out of -O3 differently than out of the -O1 above, so the
# tests that hold them to the reference run once more, optimised as the program
# ships; only what they need is built.
optimised=build/test-optimised
cmake -S . -B "$optimised" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSHOALWRIGHT_TESTS=ON -DSHOALWRIGHT_APP=OFF \
  -DSHOALWRIGHT_BENCH=ON
cmake --build "$optimised" --target gridding_ShepardGridInterpTest gridding_ShepardInterpDistanceTest \
  gridding_ShepardInterpReciprocalTest
ctest --test-dir "$optimised" --output-on-failure -j "$(nproc)" -R '^(ShepardGridInterp|ShepardDistance|ShepardReciprocal)\.'

# The benchmarks are built (not run) beside them, so that a change to an interface
# they use cannot leave them broken until the next measurement.
mapfile -t benchmarks < <(ninja -C "$optimised" -t targets all | sed -n 's/^\([a-z]*_bench\): phony$/\1/p')
(( ${#benchmarks[@]} )) || { echo "test.sh: no benchmark to build" >&2; exit 1; }
cmake --build "$optimised" --target "${benchmarks[@]}"
