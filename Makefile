# SPDX-License-Identifier: GPL-3.0-or-later
# Front door: every target installs what this machine lacks, then builds with CMake.
# The builds are those of CMakePresets.json: `make` is the release preset's build in build/ (a
# build folder with no type given is a Release build), `make test` the dev preset's, `make
# bench` the bench preset's. BUILD=DIR builds in another folder, keeping the settings it has.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# The nested makes that cmake runs need not each announce their folder.
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure run run-roster web test golden bench install deb clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)
	@echo "make: $$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' $(BUILD)/CMakeCache.txt) build in $(BUILD)/bin"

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
	@cmake --preset dev -DRETRACE_WEB_JOBS=$(JOBS) >/dev/null
	cmake --build --preset dev -j $(JOBS)
	cmake --build --preset dev -j $(JOBS) --target web
	ctest --preset dev -j $(JOBS)

# Rewrites the golden-frame table (tests/golden/frames.tsv) from the shows as they run now.
# Only after an intended change of what they display; commit the table with that change.
golden: configure
	cmake --build $(BUILD) -j $(JOBS) --target golden_frames_test
	RETRACE_GOLDEN_APPROVE=$(CURDIR)/tests/golden/frames.tsv $(BUILD)/bin/golden_frames_test

# Benchmarks in an optimised build of their own; BENCHMARKS.md records what they gave.
bench: deps
	@cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	build-bench/bin/frame_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
	bash bench/headless_speed.sh build-bench/bin/retrace
	bash bench/video_speed.sh build-bench/bin/retrace

# Installs the built programs under PREFIX (default /usr/local): bin/, lib/retrace/ and, after
# make web, share/retrace/web.
PREFIX ?= /usr/local
install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) build-test build-bench build-core

# The Debian package, from the Release build in $(BUILD) and the pages of make web, which it
# builds first (retrace web needs them): $(BUILD)/retrace_VERSION_ARCH.deb. intro and roster go
# to /usr/games in it, as Debian keeps games; the build folder's own make install keeps them
# in bin/.
deb: all web
	@bash scripts/install-deps.sh --package
	cmake $(BUILD) -DRETRACE_INSTALL_GAMESDIR=games >/dev/null
	cd $(BUILD) && cpack -G DEB; status=$$?; cmake . -DRETRACE_INSTALL_GAMESDIR=bin >/dev/null; exit $$status
