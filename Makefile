# Two commands for a new user:
#   make run    installs what is missing, builds and plays the show in a window
#   make test   installs what is missing, builds and runs every test
#   make web    builds build-web/zorvex.html, the show in one web page
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
WEB_BUILD ?= build-web
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)

.PHONY: setup build run web bench-web test test-release test-web test-asan test-fuzz fuzz fuzz-pack bench clean

setup:
	./setup.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD) && ./zorvex.exe

# The web page: $(WEB_BUILD)/zorvex.html, built with Debian's emscripten
# after the native build (whose fonts, zorvex.exe and zorvex-pack it uses);
# the page template goes next to zorvex-pack for its --web mode.
# emscripten's JavaScript tools look for their node modules in NODE_PATH.
WEB_ENV = NODE_PATH=/usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))
web: build
	./setup.sh web
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DZORVEX_NATIVE_BUILD=$(abspath $(BUILD))
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)
	cp $(WEB_BUILD)/zorvex-page.html $(BUILD)/zorvex-page.html

# The page in headless chromium, and the wasm headless traces beside the
# native ones.
test-web: web
	cd $(WEB_BUILD) && ctest --output-on-failure -L web

# The page's size, start, CPU against a bare canvas page, and the wasm
# headless build's speed against the native one.
bench-web: web
	ZORVEX_BUILD=$(abspath $(BUILD)) ZORVEX_WEB_BUILD=$(abspath $(WEB_BUILD)) \
	  node --experimental-websocket --no-warnings bench/web_bench.mjs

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
	$(MAKE) --no-print-directory fuzz-pack

# The packer's picture reader and text conversion, FUZZ_SECONDS each, from
# seeds of every picture format and a few texts; findings land in
# $(FUZZ_BUILD)/<target>-crash-*.
PACK_FUZZ_TARGETS = picture_read_fuzz pack_text_fuzz
fuzz-pack: setup
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVEX_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(PACK_FUZZ_TARGETS) pack_fuzz_seeds
	rm -rf $(FUZZ_BUILD)/pack-seeds && $(FUZZ_BUILD)/fuzz/pack_fuzz_seeds $(FUZZ_BUILD)/pack-seeds/picture_read_fuzz $(FUZZ_BUILD)/pack-seeds/pack_text_fuzz
	for t in $(PACK_FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/$$t-corpus && \
	  $(FUZZ_BUILD)/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -artifact_prefix=$(FUZZ_BUILD)/$$t-crash- \
	    $(FUZZ_BUILD)/$$t-corpus $(FUZZ_BUILD)/pack-seeds/$$t || exit 1; \
	done

test-fuzz: FUZZ_SECONDS = 60
test-fuzz: fuzz

test: test-release test-web test-asan test-fuzz

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WEB_BUILD)
