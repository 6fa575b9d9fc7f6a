# Front door: every target installs what this machine lacks, then builds with CMake.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# The nested makes that cmake runs need not each announce their folder.
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure run run-roster web test golden bench clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

run: configure
	cmake --build $(BUILD) -j $(JOBS) --target intro
	$(BUILD)/bin/intro

run-roster: configure
	cmake --build $(BUILD) -j $(JOBS) --target roster
	$(BUILD)/bin/roster

# intro and roster as static pages in $(BUILD)/web, built with emscripten.
web: configure
	cmake --build $(BUILD) -j $(JOBS) --target web

# The suite runs under AddressSanitizer and UndefinedBehaviorSanitizer in a build of its own.
# The browser tests need the pages too.
test: deps
	@cmake -S . -B build-test -DRETRACE_SANITIZE=ON -DRETRACE_WEB_JOBS=$(JOBS) >/dev/null
	cmake --build build-test -j $(JOBS)
	cmake --build build-test -j $(JOBS) --target web
	cd build-test && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# Rewrites the golden-frame table (tests/golden/frames.tsv) from the shows as they run now.
# Only after an intended change of what they display; commit the table with that change.
golden: configure
	cmake --build $(BUILD) -j $(JOBS) --target golden_frames_test
	RETRACE_GOLDEN_APPROVE=$(CURDIR)/tests/golden/frames.tsv $(BUILD)/bin/golden_frames_test

# Benchmarks in an optimised build of their own; BENCHMARKS.md records what they gave.
bench: deps
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DRETRACE_TESTS=OFF -DRETRACE_BENCH=ON >/dev/null
	cmake --build build-bench -j $(JOBS)
	build-bench/bin/frame_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
	bash bench/headless_speed.sh build-bench/bin/retrace
	bash bench/video_speed.sh build-bench/bin/retrace

clean:
	rm -rf $(BUILD) build-test build-bench
