# The two commands: `make run` and `make test`. `make bench` runs the benchmarks (a summary line
# per program at the end), `make fuzz` the fuzz targets (FUZZ_SECONDS each, JOBS at once: 76
# targets of 30 s take about 19 minutes on 2 cores).
JOBS ?= $(shell nproc)
# Most tests wait on lines and clocks far more than they compute (an end-to-end run of a minute
# takes a few seconds of processor time): four times as many run as there are jobs.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 4 )))
FUZZ_SECONDS ?= 30
CMAKE_GEN := -G Ninja
# The sample unit root `make run` starts from (SAMPLE=sample-traffic-wx: the traffic sample), and
# the unit root kept for it: build/unit for sample/, build/unit-NAME beside it for sample-NAME/.
SAMPLE ?= sample
UNIT ?= $(if $(filter sample,$(SAMPLE)),build/unit,build/unit-$(patsubst sample-%,%,$(notdir $(SAMPLE))))
# The airport data nav.db is built from: the public tables beside the clone, else the sample's
# regional extract.
NAVDB_DATA ?= $(if $(wildcard ../shared/data/ourairports/us-airports.csv),../shared/data/ourairports,sample/ourairports)

.PHONY: all deps build run test test-asan test-tsan bench fuzz clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DRZ_BUILD_TESTS=OFF >/dev/null
	@cmake --build build/release -j $(JOBS)

# Runs the display application with the simulated devices on a unit root kept between runs. The
# program built is installed on the unit with its checksum files (again after each rebuild), so
# the unit's own integrity check passes.
run: build
	@scripts/prepare-unit $(SAMPLE) $(UNIT)
	@scripts/install-program --if-changed build/release/riduzeru build/release/tools/checksum-file $(UNIT)
	@scripts/prepare-navdb build/release/tools/navdb-build $(NAVDB_DATA) $(UNIT)
	@scripts/install-deps geodata
	@scripts/prepare-terrain build/release/tools/terrain-build $(UNIT)
	@scripts/prepare-mapdb build/release/tools/mapdb-build $(UNIT)
	@build/release/riduzeru --host-root=$(UNIT)

# The folders' order (scripts/check-layering), then both test builds and their tests
# (scripts/run-tests: the second build fills the first one's idle time); test-asan and test-tsan
# run one of them alone.
test: deps
	@scripts/check-layering
	@scripts/run-tests $(JOBS) $(TEST_JOBS) $(TEST_FLAGS)

# The test builds use clang: with the sanitizers it builds this code in well under half gcc's time.
# They compile without ccache (see RZ_CCACHE in CMakeLists.txt).
TEST_FLAGS := -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DRZ_WERROR=ON -DRZ_SHARED_CORE=ON -DRZ_PCH=ON -DRZ_UNITY=ON -DRZ_CCACHE=OFF

test-asan:
	@cmake -S . -B build/asan $(CMAKE_GEN) $(TEST_FLAGS) -DRZ_SANITIZE=address,undefined >/dev/null
	@cmake --build build/asan -j $(JOBS)
	@cd build/asan && ASAN_OPTIONS=detect_leaks=1:allow_user_segv_handler=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(TEST_JOBS)

test-tsan:
	@cmake -S . -B build/tsan $(CMAKE_GEN) $(TEST_FLAGS) -DRZ_SANITIZE=thread -DRZ_ONLY_LABEL=threads -DRZ_BUILD_TOOLS=OFF >/dev/null
	@cmake --build build/tsan -j $(JOBS)
	@cd build/tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --output-on-failure -j $(TEST_JOBS) -L threads --no-tests=ignore

bench: deps
	@cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DRZ_BUILD_TESTS=OFF -DRZ_BUILD_BENCH=ON >/dev/null
	@cmake --build build/bench -j $(JOBS)
	@scripts/run-bench build/bench

# libFuzzer needs clang: the fuzz build is a build of its own, instrumented for coverage and built
# with AddressSanitizer and UndefinedBehaviorSanitizer. The targets run JOBS at once, FUZZ_SECONDS
# each (FUZZ_TARGETS="a b" runs only those). Findings go under build/fuzz/runs/.
fuzz:
	@scripts/install-deps
	@CC=clang CXX=clang++ cmake -S . -B build/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1" \
	  -DRZ_BUILD_FUZZ=ON -DRZ_BUILD_TESTS=OFF >/dev/null
	@cmake --build build/fuzz -j $(JOBS) --target fuzz_targets
	@scripts/run-fuzz build/fuzz $(FUZZ_SECONDS) $(JOBS) $(FUZZ_TARGETS)

clean:
	rm -rf build
