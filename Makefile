# Two commands for a new user:
#   make run    installs what is missing, builds and plays the show in a window
#   make test   installs what is missing, builds and runs every test
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)

.PHONY: setup build run test test-release test-asan test-fuzz fuzz bench clean

setup:
	./setup.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD) && ./zorvex.exe

test-release: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: setup
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZORVEX_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

# The picture decoder under libFuzzer for FUZZ_SECONDS, from a seed corpus
# of generated pictures; findings land in $(FUZZ_BUILD)/gif-crash-*.
fuzz: setup
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVEX_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target gif_fuzz gif_fuzz_seeds
	rm -rf $(FUZZ_BUILD)/gif-seeds && mkdir -p $(FUZZ_BUILD)/gif-seeds $(FUZZ_BUILD)/gif-corpus
	$(FUZZ_BUILD)/fuzz/gif_fuzz_seeds $(FUZZ_BUILD)/gif-seeds
	$(FUZZ_BUILD)/fuzz/gif_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 -artifact_prefix=$(FUZZ_BUILD)/gif-crash- \
	  $(FUZZ_BUILD)/gif-corpus $(FUZZ_BUILD)/gif-seeds

test-fuzz: FUZZ_SECONDS = 60
test-fuzz: fuzz

test: test-release test-asan test-fuzz

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
