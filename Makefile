# The two commands a newcomer needs: `make run` and `make test`.
BUILD_DIR ?= build
CMAKE_ARGS ?=
ifeq ($(SANITIZE),1)
  BUILD_DIR := build-sanitize
  CMAKE_ARGS += -DKV_SANITIZE=ON
endif
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build reader run test deps reader-deps package docs bench fuzz fuzz-build fuzz-campaign format clean

all: build

deps:
	@tools/ensure-deps.sh

reader-deps:
	@tools/ensure-deps.sh reader

# A first configuration for the reader alone, which needs no test package;
# the one with the tests replaces it when they are first wanted.
$(BUILD_DIR)/build.ninja: | reader-deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DKV_TESTS=OFF $(CMAKE_ARGS)

# Configured with the tests (enable_testing() writes this file).
$(BUILD_DIR)/CTestTestfile.cmake: | deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DKV_TESTS=ON $(CMAKE_ARGS)

build: deps $(BUILD_DIR)/CTestTestfile.cmake
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The reader, its backdrop and the files beside them; no test.
reader: reader-deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS) --target kvreader run_files

# Starts the reader on its bundled guide, in a folder that holds the backdrop.
run: reader
	cd $(BUILD_DIR)/run && ../kvreader guide.txt

# Every test, in lines of at most 80 columns but for failures, which show in
# full (tools/run-tests.sh). CTEST_ARGS picks tests: make test CTEST_ARGS='-R Viewer'.
CTEST_ARGS ?=
test: build
	JOBS=$(JOBS) tools/run-tests.sh $(BUILD_DIR) $(CTEST_ARGS)

# The Debian package, from the build: $(BUILD_DIR)/kvreader_VERSION_ARCH.deb.
package: build
	cpack -G DEB --config $(BUILD_DIR)/CPackConfig.cmake -B $(BUILD_DIR)

# The README's pictures docs/picker.svg and docs/viewer.svg, taken from the
# built reader's screens (tools/screenshot); a test checks they are current.
docs: build
	$(BUILD_DIR)/screenshot $(BUILD_DIR)/kvreader $(BUILD_DIR)/run docs

bench:
	@tools/ensure-deps.sh bench
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BENCH=ON -DKV_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	bench/run.sh build-bench

# libFuzzer with a clang whose library headers know std::source_location (15 on).
# KV_FUZZ_SECONDS (make fuzz KV_FUZZ_SECONDS=60) is the time per target.
FUZZ_CXX ?= clang++-16
fuzz-build:
	@tools/ensure-deps.sh fuzz
	CXX=$(FUZZ_CXX) cmake -S . -B build-fuzz -G Ninja -DKV_FUZZ=ON -DKV_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)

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
