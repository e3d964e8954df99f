# The two commands of the README: `make play` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup configure build play test bench bench-peer clean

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

bench: build
	$(BUILD)/bench/karvelo_bench

# Our race against the peer game in rounds (installs it from Debian when missing); see the script.
bench-peer: build
	BUILD=$(BUILD) bash bench/peer_bench.sh

clean:
	rm -rf $(BUILD)
