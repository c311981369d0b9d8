# make run            installs what is missing, builds and starts Trawlix
# make test           installs what is missing, builds and runs the whole test suite
# make package        builds the Debian package, build/trawlix_<version>_amd64.deb
# make package-check  builds the package and checks it as CI does (lintian and the validators)
# make format         formats the sources (make format-check: fails on any difference)
# make bench          builds and runs the benchmarks (installs nginx, wget and wget2 when missing);
#                     BENCH_PARTS="crawl latency" runs only those of bench/
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
# Written by the installer once every package it was asked for is there; it runs again
# when its list changes or the build folder is new.
DEPS_STAMP = $(BUILD_DIR)/.deps-installed
CHECKS_STAMP = $(BUILD_DIR)/.package-checks-installed

.PHONY: all deps build run test test-sanitize package package-check fuzz bench format format-check clean

all: build

deps:
	@./scripts/install-deps.sh

$(DEPS_STAMP): scripts/install-deps.sh
	@./scripts/install-deps.sh --stamp $@

$(CHECKS_STAMP): scripts/install-deps.sh
	@./scripts/install-deps.sh --package-checks --stamp $@

build: $(DEPS_STAMP)
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	    echo "No display to open the window on; crawl without one with $(BUILD_DIR)/bin/trawlix-crawl."; \
	else \
	    $(BUILD_DIR)/bin/trawlix; \
	fi

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-sanitize:
	@$(MAKE) --no-print-directory test BUILD_DIR=build-sanitize BUILD_TYPE=Debug \
	    CMAKE_FLAGS="$(CMAKE_FLAGS) -DENABLE_SANITIZERS=ON"

package: build
	@cmake --build $(BUILD_DIR) --target package

package-check: package $(CHECKS_STAMP)
	@./packaging/check.sh $(BUILD_DIR)

# make fuzz [FUZZ_SECONDS=60] [FUZZ_TARGETS="inifile pagescan"]
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
fuzz:
	@./scripts/install-deps.sh --extra
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	    -DENABLE_FUZZING=ON -DBUILD_TESTING=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_targets
	@./tests/fuzz/run.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# Benchmarks: trawlix-crawl beside wget and wget2, on loopback (crawl) and behind a relay
# that holds each request 20 ms (latency), over HTTP, HTTPS and HTTPS with HTTP/2; the
# window beside trawlix-crawl (window); the URL store at 5,000,000 URLs beside main's
# (store); the cost of recording a crawl file, and resumes after kills (crawlfile); the cost
# of checking outside links and page resources at 200,000 listed URLs (checks); all over
# generated sites served by nginx. BENCH_PARTS chooses among them:
#   make bench BENCH_PARTS="crawl latency"
BENCH_PARTS ?= crawl latency window store crawlfile checks
bench: build
	@for part in $(BENCH_PARTS); do \
	    [ -x bench/$$part/run.sh ] || { echo "No benchmark bench/$$part/run.sh"; exit 2; }; \
	    BUILD_DIR=$(BUILD_DIR) ./bench/$$part/run.sh || exit 1; \
	done

# The tracked C++ sources, formatted with the project's .clang-format or checked against it;
# needs clang-format alone, not a build.
CLANG_FORMAT ?= clang-format
format: $(DEPS_STAMP)
	@git ls-files -z '*.cpp' '*.h' | xargs -0 $(CLANG_FORMAT) -i

format-check: $(DEPS_STAMP)
	@git ls-files -z '*.cpp' '*.h' | xargs -0 $(CLANG_FORMAT) --dry-run -Werror

clean:
	rm -rf build build-sanitize build-fuzz
