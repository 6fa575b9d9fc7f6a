# Front door: every target installs what this machine lacks, then builds with CMake.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure run run-roster test clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

run: all
	$(BUILD)/bin/intro

run-roster: all
	$(BUILD)/bin/roster

# The suite runs under AddressSanitizer and UndefinedBehaviorSanitizer in a build of its own.
test: deps
	@cmake -S . -B build-test -DRETRACE_SANITIZE=ON >/dev/null
	cmake --build build-test -j $(JOBS)
	cd build-test && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-test
