# Two commands for a new user:
#   make run    installs what building needs, builds and plays the show in a window
#   make test   installs what the tests need too, builds and runs every test
#   make web    builds build-web/zorvex.html, the show in one web page
#   make install [PREFIX=/usr/local] [DESTDIR=...]   installs zorvex and zorvex-pack
#   make deb    builds zorvex_VERSION_ARCH.deb here (with the web page's template)
#               and zorvex-share_VERSION_ARCH.deb, the share service
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
WEB_BUILD ?= build-web
DEB_BUILD ?= build-deb
PREFIX ?= /usr/local
# The recipes read the prefix and DESTDIR from their environment, so that a
# prefix with blanks, quotes or a $ in it reaches cmake as it was given.
export PREFIX DESTDIR
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)

.PHONY: setup setup-test build build-tests run install deb test-deb web bench-web test test-release test-web test-asan \
  test-fuzz fuzz bench bench-share clean

setup:
	./setup.sh

setup-test:
	./setup.sh test

# The tests and benchmarks are built where their libraries are installed
# (ZORVEX_TESTS=AUTO); the test targets ask for them.
build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

build-tests: setup-test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DZORVEX_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD) && ./zorvex.exe

# The install rules of cmake/install.cmake, under PREFIX (and DESTDIR); the
# page template and web pages too when $(WEB_BUILD) has them.
install: build
	cmake -S . -B "$(BUILD)" -DCMAKE_INSTALL_PREFIX="$$PREFIX" -DZORVEX_WEB_BUILD="$(abspath $(WEB_BUILD))"
	cmake --install "$(BUILD)" --prefix "$$PREFIX"

# The package: a build of its own with all of Debian's hardening flags, linked
# stripped (zorvex.exe carries its blocks after the program, so it cannot
# be stripped afterwards), installed under /usr by CPack, named by
# dpkg-shlibdeps' findings; with the web build's page template and pages.
deb: web
	./setup.sh deb
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DZORVEX_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
	  -DZORVEX_WEB_BUILD=$(abspath $(WEB_BUILD)) \
	  -DCMAKE_C_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CFLAGS)" \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS) -s" \
	  -DCMAKE_MODULE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS) -s"
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB
	cp $(DEB_BUILD)/zorvex_*.deb .
	cd $(DEB_BUILD) && cpack --config CPackShareConfig.cmake
	cp $(DEB_BUILD)/share-package/zorvex-share_*.deb .

# The package as make deb builds it, through lintian: no error or warning
# (the one tag overridden says why in dist/lintian-overrides).
test-deb: setup-test deb
	for p in zorvex zorvex-share; do \
	  lintian --fail-on error,warning $${p}_$$(sed -n 's/^project(zorvex VERSION \([^ ]*\).*/\1/p' CMakeLists.txt)_$$(dpkg --print-architecture).deb || exit 1; \
	done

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

# The page in headless chromium and firefox-esr, and the wasm headless traces beside the
# native ones.
test-web: setup-test web
	cd $(WEB_BUILD) && ctest --output-on-failure -L web -j $(JOBS)

# The pages' sizes and where their bytes go, the first frame at full speed
# and with the CPU slowed 4x, CPU of each look at 1920x1080 against a bare
# canvas page, side by side with the builds of BENCH_OLD (commits, built
# once in a worktree of their own, or build folders; the commit before
# HEAD by default); the wasm headless build's speed against the native
# one; the maker page's size and its time from a 12-megapixel photo to the
# preview.
bench-web: web
	ZORVEX_BUILD=$(abspath $(BUILD)) ZORVEX_WEB_BUILD=$(abspath $(WEB_BUILD)) ZORVEX_BENCH_OLD="$(BENCH_OLD)" \
	  $(WEB_ENV) node --experimental-websocket --no-warnings bench/web_bench.mjs
	ZORVEX_BUILD=$(abspath $(BUILD)) ZORVEX_WEB_BUILD=$(abspath $(WEB_BUILD)) \
	  node --experimental-websocket --no-warnings bench/maker_bench.mjs

# The share service under load (wrk, and a steady 1,000 POST/s): GET and
# POST at 1, 64 and 256 connections with SQLite and with PostgreSQL, one
# process against two; SECONDS each run.
SHARE_BENCH_SECONDS ?= 3
bench-share: build-tests
	python3 bench/share_bench.py $(BUILD) $(SHARE_BENCH_SECONDS)

test-release: build-tests
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: setup-test
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZORVEX_SANITIZE=ON -DZORVEX_TESTS=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

# Every fuzz target under libFuzzer for FUZZ_SECONDS each (the list is
# $(FUZZ_BUILD)/fuzz/targets.txt; FUZZ_TARGETS picks some), each from a
# fresh seed corpus and the corpus earlier runs grew; findings land in
# $(FUZZ_BUILD)/TARGET-crash-*. FUZZ_JOBS targets run side by side (a
# libFuzzer run is one process, on one core).
FUZZ_TARGETS ?=
FUZZ_JOBS ?= 1
fuzz: setup-test
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVEX_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz-all
	$(if $(FUZZ_TARGETS),printf '%s\n' $(FUZZ_TARGETS),cut -d'|' -f1 $(FUZZ_BUILD)/fuzz/targets.txt) | \
	  xargs -P $(FUZZ_JOBS) -I{} fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) {}

# The test command's bounded run: a short while for each target, as many
# side by side as there are jobs.
test-fuzz: FUZZ_SECONDS = 20
test-fuzz: FUZZ_JOBS = $(JOBS)
test-fuzz: fuzz

test: test-release test-web test-deb test-asan test-fuzz

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WEB_BUILD) $(DEB_BUILD)
