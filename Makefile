# The two commands of the README: `make play` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
# The arm64 cross build for phones (see docs/ARM64.md).
ARM64_BUILD ?= build-arm64

.PHONY: setup configure build play test bench bench-peer clean asan asan-readers fuzz deb arm64-setup arm64-configure arm64 arm64-check arm64-deb

setup:
	@bash tools/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

play: build
	$(BUILD)/karvelo $(ARGS)

test: build
	LP_NUM_THREADS=2 ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The same suite built with AddressSanitizer and UndefinedBehaviorSanitizer in a folder of its own;
# ASAN_TESTS passes ctest a selection (CI runs the unit tests: ASAN_TESTS="-E ^integration").
ASAN_BUILD ?= build-asan
ASAN_TESTS ?=
asan: setup
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKARVELO_SANITIZE=ON \
		-DKARVELO_BENCH=OFF > /dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	LP_NUM_THREADS=2 ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) $(ASAN_TESTS)

# The readers and their tests (fuzz tests included) under the sanitizers, over the normal build's
# libraries: minutes where the whole sanitizer build takes half an hour on two cores (CI runs this).
asan-readers: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKARVELO_SANITIZE_READERS=ON > /dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target karvelo_reader_tests
	cd $(BUILD)/tests && LP_NUM_THREADS=2 ./karvelo_reader_tests

# The readers' fuzz tests for longer than `make test` gives them: FUZZ_SECONDS each.
FUZZ_SECONDS ?= 600
fuzz: build
	KARVELO_FUZZ_SECONDS=$(FUZZ_SECONDS) $(BUILD)/tests/karvelo_tests --gtest_filter='*Fuzz*'

bench: build
	$(BUILD)/bench/karvelo_bench

# Our race against the peer game in rounds (installs it from Debian when missing); see the script.
bench-peer: build
	BUILD=$(BUILD) bash bench/peer_bench.sh

# The .deb of the x86-64 build, into $(BUILD)/packages.
deb: build
	@cd $(BUILD) && cpack -G DEB > /dev/null && ls -1 $(CURDIR)/$(BUILD)/packages/*.deb

arm64-setup:
	@bash tools/setup.sh tools/packages.txt tools/packages-arm64.txt

arm64-configure: arm64-setup
	@cmake -S . -B $(ARM64_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKARVELO_BENCH=OFF \
		--toolchain cmake/arm64-linux.cmake > /dev/null

# build-arm64/karvelo, its assets and the tests, for arm64.
arm64: arm64-configure
	@cmake --build $(ARM64_BUILD) -j $(JOBS)

# The headless tests and a 21-car race under qemu, the race beside the x86-64 build's.
arm64-check: arm64 build
	@bash tools/arm64_check.sh $(BUILD) $(ARM64_BUILD) $(ARM64_CHECK_ARGS)

# The .deb of the arm64 build, into $(ARM64_BUILD)/packages.
arm64-deb: arm64
	@cd $(ARM64_BUILD) && cpack -G DEB > /dev/null && ls -1 $(CURDIR)/$(ARM64_BUILD)/packages/*.deb

clean:
	rm -rf $(BUILD)
