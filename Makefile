# The two commands a newcomer needs: `make run` and `make test`. Each build
# folder is a configure preset of CMakePresets.json: default (build/),
# sanitize (build-sanitize/), bench (build-bench/), fuzz (build-fuzz/).
PRESET := default
BUILD_DIR := build
ifeq ($(SANITIZE),1)
  PRESET := sanitize
  BUILD_DIR := build-sanitize
endif
CMAKE_ARGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build reader run test faults deps reader-deps package docs bench fuzz fuzz-build fuzz-campaign format clean

all: build

deps:
	@tools/ensure-deps.sh

reader-deps:
	@tools/ensure-deps.sh reader

# A first configuration for the reader alone, which needs no test package;
# the one with the tests replaces it when they are first wanted.
$(BUILD_DIR)/build.ninja: | reader-deps
	cmake --preset $(PRESET) -DKV_TESTS=OFF $(CMAKE_ARGS)

# Configured with the tests (enable_testing() writes this file).
$(BUILD_DIR)/CTestTestfile.cmake: | deps
	cmake --preset $(PRESET) -DKV_TESTS=ON $(CMAKE_ARGS)

build: deps $(BUILD_DIR)/CTestTestfile.cmake
	cmake --build --preset $(PRESET) -j $(JOBS)

# The reader, its backdrop and the files beside them; no test.
reader: reader-deps $(BUILD_DIR)/build.ninja
	cmake --build --preset $(PRESET) -j $(JOBS) --target kvreader run_files

# Starts the reader on its bundled guide, in a folder that holds the backdrop.
run: reader
	cd $(BUILD_DIR)/run && ../kvreader guide.txt

# Every test, in lines of at most 80 columns but for failures, which show in
# full (tools/run-tests.sh). CTEST_ARGS picks tests: make test CTEST_ARGS='-R Viewer'.
CTEST_ARGS ?=
test: build
	JOBS=$(JOBS) tools/run-tests.sh $(BUILD_DIR) $(CTEST_ARGS)

# Every call site of the reader made to fail in turn, whole sessions on a
# terminal and redirected (tests/faults/): `make test` fails the first and
# the last call of each site, this every call, and every call from the first
# on. Each run goes into build/faults/*.tsv.
faults: build
	KV_FAULT_SWEEP=full JOBS=$(JOBS) tools/run-tests.sh $(BUILD_DIR) -R 'FaultSweep|UnderFaults'

# The Debian package, from the build: $(BUILD_DIR)/kvreader_VERSION_ARCH.deb.
package: build
	cpack -G DEB --config $(BUILD_DIR)/CPackConfig.cmake -B $(BUILD_DIR)

# The README's pictures docs/picker.svg and docs/viewer.svg, taken from the
# built reader's screens (tools/screenshot); a test checks they are current.
docs: build
	$(BUILD_DIR)/screenshot $(BUILD_DIR)/kvreader $(BUILD_DIR)/run docs

bench:
	@tools/ensure-deps.sh bench
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	bench/run.sh build-bench

# libFuzzer with a clang whose library headers know std::source_location (15 on).
# KV_FUZZ_SECONDS (make fuzz KV_FUZZ_SECONDS=60) is the time per target.
FUZZ_CXX ?= clang++-16
fuzz-build:
	@tools/ensure-deps.sh fuzz
	cmake --preset fuzz -DCMAKE_CXX_COMPILER=$(FUZZ_CXX)
	cmake --build --preset fuzz -j $(JOBS)

fuzz: fuzz-build
	tools/run-fuzz.sh build-fuzz

# Every target in turn on all cores until 10^8 executions each, or
# KV_CAMPAIGN_SECONDS per target; new edges merged into the committed corpora,
# findings kept as regression cases (tools/fuzz-campaign.sh).
fuzz-campaign: fuzz-build
	tools/fuzz-campaign.sh build-fuzz

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-sanitize build-bench build-fuzz
