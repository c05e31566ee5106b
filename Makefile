# Thin wrapper over CMake + Ninja: `make run` and `make test` are all a newcomer needs.
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)

.PHONY: all run test bench fuzz coverage sanitize install deb clean configure packages \
	test-packages ci-packages

# The Debian packages first, each target asking only for what it needs
# (deps/build-packages, then test-, then ci-): installed when run as root,
# else the one command that installs them is printed.
packages:
	@bash deps/ensure-packages.sh build
test-packages:
	@bash deps/ensure-packages.sh build test
ci-packages:
	@bash deps/ensure-packages.sh build test ci

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure: packages
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX)

# The two programs alone: a newcomer's first run builds nothing else, and
# starts the program.
run: configure
	cmake --build $(BUILD) --target quartole quartole-csv -j $(JOBS)
	./$(BUILD)/quartole

# Configured once more, so that a build made before GoogleTest was there
# finds it now.
test: test-packages configure
	cmake -S . -B $(BUILD) > /dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)
	bash tests/run_unprivileged.sh $(BUILD)

# Benchmarks write their scratch files in the build directory.
bench: configure
	cmake --build $(BUILD) --target sort_bench print_bench
	cd $(BUILD) && ./sort_bench && ./print_bench
	cmake --build $(BUILD) --target quartole-csv
	bash bench/csv_bench.sh $(BUILD)/quartole-csv

# The unit and screen tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, in a Debug build of their own, whose asserts
# check the journal's and the planner's invariants as they go; then under
# ThreadSanitizer, for the planner's and the report's threads. Its shadow
# memory wants the address layout fixed (setarch -R); a fault under a
# mapping is tested under ASan alone, TSan not taking a SIGBUS handler that
# jumps out.
# Each runs its tests through ctest, a process a test, side by side; TSan's
# under setarch, as their emulator.
sanitize: ci-packages
	@test -f build-asan/build.ninja || cmake -S . -B build-asan -G Ninja \
	  -DCMAKE_BUILD_TYPE=Debug -DQUARTOLE_SANITIZE=ON
	cmake --build build-asan --target quartole_tests -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest -L unit --output-on-failure --no-tests=error -j $(JOBS)
	@test -f build-tsan/build.ninja || cmake -S . -B build-tsan -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARTOLE_TSAN=ON "-DCMAKE_CROSSCOMPILING_EMULATOR=setarch;-R"
	cmake --build build-tsan --target quartole_tests -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest -L unit --output-on-failure --no-tests=error -j $(JOBS) \
	  -E '^SortEngineTest.FaultInTheMappingIsAReadError$$'

# libFuzzer needs clang; new inputs go to scratch copies of the seed corpora.
FUZZ_SECONDS ?= 60
fuzz: ci-packages
	@test -f build-fuzz/build.ninja || CXX=clang++ cmake -S . -B build-fuzz -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARTOLE_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build build-fuzz --target definition_fuzz csv_fuzz
	rm -rf build-fuzz/corpus build-fuzz/csv-corpus
	cp -r tests/data/fld build-fuzz/corpus && cp -r tests/data/csv build-fuzz/csv-corpus
	./build-fuzz/definition_fuzz -max_total_time=$(FUZZ_SECONDS) build-fuzz/corpus
	./build-fuzz/csv_fuzz -max_total_time=$(FUZZ_SECONDS) build-fuzz/csv-corpus

# What of src/ the whole suite runs, lines and branches: a Debug build of its
# own with gcov's counters, then gcovr's summary. The kill and signal sweeps
# of the sort count where their kills land, as timed in a Release build: not
# here (the unit tests reach the same paths). gcov's own complaints (a
# process under a memory or descriptor limit cannot write its counters) go
# to a file of their own, not into what the tests read.
coverage: ci-packages
	@test -f build-coverage/build.ninja || cmake -S . -B build-coverage -G Ninja \
	  -DCMAKE_BUILD_TYPE=Debug -DQUARTOLE_COVERAGE=ON
	cmake --build build-coverage -j $(JOBS)
	find build-coverage -name '*.gcda' -delete
	cd build-coverage && GCOV_ERROR_FILE=$(CURDIR)/build-coverage/gcov-errors.log \
	  ctest --output-on-failure -j $(JOBS) -E '^e2e\.(sort_(kill|kill_linked|signal)_test|big_sort_setup)$$'
	gcovr --root . --filter src/ --exclude-unreachable-branches --exclude-throw-branches \
	  --print-summary build-coverage

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

# quartole_VERSION_ARCH.deb in this folder, for `sudo apt install ./quartole_*.deb`.
deb: ci-packages all
	cd $(BUILD) && cpack -G DEB -B $(CURDIR)/$(BUILD)/package
	cp $(BUILD)/package/quartole_*.deb .

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz build-coverage
