# Dovrel: the two commands a newcomer needs are `make run` and `make test`.
# Each installs missing Debian packages first, then configures and builds.
BUILD      ?= build
ASAN_BUILD ?= build-asan
RELEASE_BUILD ?= build-release
FUZZ_BUILD ?= build-fuzz
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
# The demo tables (a customer table with a memo field and an index on the
# name) are written into the build folder by the program's own engine the
# first time `make run` needs them, and left alone afterwards. Without ARGS
# the program starts in that folder, so the short names fit the Open
# dialog's file entry; with ARGS it starts here, on the tables named.
DEMO_DIR   ?= $(BUILD)/data
ARGS       ?=
FUZZ_SECONDS ?= 60
# Extra configure options, e.g. CMAKE_ARGS=-DDOVREL_WERROR=ON (as CI builds).
CMAKE_ARGS ?=

.PHONY: all deps build run test asan release bench fuzz fuzz-build fuzzlong failsweep install deb clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
ifeq ($(strip $(ARGS)),)
	@$(abspath $(BUILD))/dovrel --demo $(DEMO_DIR) >/dev/null
	cd $(DEMO_DIR) && $(abspath $(BUILD))/dovrel customer.dbf custname.ntx
else
	$(abspath $(BUILD))/dovrel $(ARGS)
endif

# After the summary, the skipped tests are listed with their reasons (ctest
# names them but not why), e.g. the ones that need the shared sample files.
test: build
	@st=0; ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --output-junit ctest-results.xml || st=$$?; \
	  /usr/bin/python3 scripts/skipped-tests.py $(BUILD)/ctest-results.xml; exit $$st

asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDOVREL_SANITIZE=ON -DDOVREL_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	@st=0; ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE e2e --output-junit ctest-results.xml || st=$$?; \
	  /usr/bin/python3 scripts/skipped-tests.py $(ASAN_BUILD)/ctest-results.xml; exit $$st

# The optimized build as released (-O3, no asserts) with every warning an
# error, and its unit tests (the terminal, peer-program, install and long
# crash tests are left to `make test`).
release: deps
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DDOVREL_WERROR=ON $(CMAKE_ARGS)
	cmake --build $(RELEASE_BUILD) -j $(JOBS)
	ctest --test-dir $(RELEASE_BUILD) --output-on-failure -j $(JOBS) -LE 'e2e|interop|install|crash'

bench: deps
	@bash scripts/install-deps.sh --bench
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target dovrel_bench
	./$(BUILD)/bench/dovrel_bench --benchmark_counters_tabular=true $(BENCH_ARGS)

fuzz-build: deps
	@bash scripts/install-deps.sh --fuzz
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DDOVREL_FUZZ=ON -DDOVREL_TESTS=OFF -DDOVREL_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	@set -e; for f in $(FUZZ_BUILD)/fuzz/*_fuzz; do \
	  [ -x "$$f" ] || continue; name=$$(basename $$f); \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$name; \
	  echo "== $$name ($(FUZZ_SECONDS)s)"; \
	  st=0; $$f -max_total_time=$(FUZZ_SECONDS) -timeout=10 -artifact_prefix=$(FUZZ_BUILD)/ \
	    $(FUZZ_BUILD)/corpus/$$name $$(ls -d fuzz/corpus/$$name 2>/dev/null) > $(FUZZ_BUILD)/$$name.log 2>&1 || st=$$?; \
	  tail -3 $(FUZZ_BUILD)/$$name.log; \
	  if [ $$st != 0 ]; then tail -40 $(FUZZ_BUILD)/$$name.log; echo "$$name failed (the input is in $(FUZZ_BUILD)/)"; exit 1; fi; \
	done

# The long fuzzing run: each target (or only FUZZ_TARGETS) until it has run
# FUZZ_RUNS inputs in all, on FUZZ_JOBS workers at once (libFuzzer's fork
# mode), growing the corpora in $(FUZZ_BUILD)/corpus. A crash, hang (over
# 10 s) or leak stops it with the input that did it; the last lines of each
# target's log, with its total of executions, are shown.
FUZZ_RUNS ?= 10000000
FUZZ_JOBS ?= $(JOBS)
FUZZ_TARGETS ?=
fuzzlong: fuzz-build
	@set -e; for f in $(FUZZ_BUILD)/fuzz/*_fuzz; do \
	  [ -x "$$f" ] || continue; name=$$(basename $$f); \
	  [ -z "$(FUZZ_TARGETS)" ] || echo " $(FUZZ_TARGETS) " | grep -q " $$name " || continue; \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$name $(FUZZ_BUILD)/fuzzlong; \
	  echo "== $$name: $(FUZZ_RUNS) inputs on $(FUZZ_JOBS) workers"; start=$$(date +%s); \
	  ( cd $(FUZZ_BUILD)/fuzzlong && $(abspath $(FUZZ_BUILD))/fuzz/$$name -fork=$(FUZZ_JOBS) -runs=$(FUZZ_RUNS) -timeout=10 \
	      $(abspath $(FUZZ_BUILD))/corpus/$$name $$(ls -d $(abspath fuzz/corpus/$$name) 2>/dev/null) ) \
	    > $(FUZZ_BUILD)/fuzzlong/$$name.log 2>&1 || { tail -30 $(FUZZ_BUILD)/fuzzlong/$$name.log; exit 1; }; \
	  grep -E '^#[0-9]+:' $(FUZZ_BUILD)/fuzzlong/$$name.log | tail -1; \
	  echo "   $$(( $$(date +%s) - start )) s"; \
	done

# The long crash and race runs: 1,000 kills of writers, rebuilds and packs,
# and 10,000 packs against three openers (a few minutes; not part of `make
# test`, which runs short versions). CRASH_KILLS and CRASH_PACKS change them.
# It also kills the editor's Insert CRASH_INSERTS times over a table of
# CRASH_INSERT_RECORDS records, and `--pack` before each of its write steps
# on eight tables.
CRASH_KILLS ?= 1000
CRASH_PACKS ?= 10000
CRASH_INSERTS ?= 1000
CRASH_INSERT_RECORDS ?= 100000
crashtest: build
	rm -rf $(BUILD)/crashrun
	./$(BUILD)/tests/dovrel_crashrun kills $(CRASH_KILLS) $(BUILD)/crashrun/kills $(abspath $(BUILD))/dovrel
	./$(BUILD)/tests/dovrel_crashrun race $(CRASH_PACKS) $(BUILD)/crashrun/race
	DOVREL_INSERT_KILLS=$(CRASH_INSERTS) DOVREL_INSERT_RECORDS=$(CRASH_INSERT_RECORDS) \
	  ./$(BUILD)/tests/test_app --gtest_filter='InsertCrashTest.*'
	DOVREL_PACK_KILL_ROUNDS=8 ./$(BUILD)/tests/test_reliability --gtest_filter='PackKill.*'

# The long failure sweep: every write step of every change of the engine,
# of the batch jobs and of the writing commands made to fail (ENOSPC and
# EIO, once and from then on) on larger tables, each result read back (a
# few minutes; `make test` runs a shorter sweep).
failsweep: build
	DOVREL_FAIL_SWEEP=full ./$(BUILD)/tests/test_reliability --gtest_filter='FailSweep.*'
	DOVREL_FAIL_SWEEP=full ./$(BUILD)/tests/test_app --gtest_filter='CommandFailSweep*'

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, checked by lintian (installed on demand).
deb: build
	@bash scripts/install-deps.sh --deb
	cd $(BUILD) && cpack -G DEB
	lintian --info --no-tag-display-limit $(BUILD)/dovrel_*.deb

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(RELEASE_BUILD) $(FUZZ_BUILD)
