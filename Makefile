# The two commands of the README: `make play` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup configure build play test bench bench-peer clean asan asan-readers fuzz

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

clean:
	rm -rf $(BUILD)
