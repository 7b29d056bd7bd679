# The whole set-up on a fresh Debian machine:
#   make run    install what is missing, build, start the window
#   make test   install what is missing, check format and lint, build, run every test (and again under the sanitizers)
#   make format rewrite the sources in the checked-in .clang-format style

BUILD      ?= build
BUILD_SAN  ?= build-sanitize
BUILD_FUZZ ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps configure build run test test-release test-sanitize fuzz-ci bench clean format format-check lint tidy cppcheck

all: build

deps:
	@./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set)."; \
	  exit 1; \
	fi
	@if [ -x $(BUILD)/app/quarnel ]; then ./$(BUILD)/app/quarnel; \
	else echo "make run: the window is not built yet."; fi

test: format-check lint test-release test-sanitize fuzz-ci

test-release: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps
	cmake -S . -B $(BUILD_SAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNEL_SANITIZE=ON -DQUARNEL_BUILD_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(BUILD_SAN) -j $(JOBS)
	ctest --test-dir $(BUILD_SAN) --output-on-failure -j $(JOBS)

# The libFuzzer targets in fuzz/ (clang, with ASan and UBSan), each run for FUZZ_SECONDS from
# its seed corpus; the one-pass unit also without the sanitizers, under qemu, for the stitched loop.
FUZZ_CMAKE = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNEL_BUILD_FUZZERS=ON -DQUARNEL_BUILD_APP=OFF \
             -DQUARNEL_BUILD_TESTS=OFF -DQUARNEL_BUILD_BENCH=OFF
fuzz-ci: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) $(FUZZ_CMAKE)
	cmake --build $(BUILD_FUZZ) -j $(JOBS)
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ)-plain $(FUZZ_CMAKE) -DQUARNEL_FUZZ_SANITIZE=OFF
	cmake --build $(BUILD_FUZZ)-plain -j $(JOBS) --target fuzz_md5sha1_unit
	./fuzz/run.sh $(BUILD_FUZZ) $(FUZZ_SECONDS) $(BUILD_FUZZ)-plain

# Format and lint look at every source that exists, so new files are checked as they arrive.
# cppcheck descends into the folders itself; the format list names every folder with sources.
LINT_DIRS := platform digest extract app tests bench fuzz
SOURCES   := $(wildcard $(foreach d,$(LINT_DIRS) tests/window,$(d)/*.cpp $(d)/*.h))
LINT_RE   := ^$(CURDIR)/(platform|digest|extract|app|tests|bench|fuzz)/

format:
	clang-format -i $(SOURCES)

format-check: deps
	clang-format --dry-run -Werror $(SOURCES)

lint: tidy cppcheck

# Every project file in the build's compile_commands.json, and the project headers they include.
# Needs the build: the window's generated headers (moc, uic) must exist. Findings are errors
# (WarningsAsErrors in .clang-tidy: run-clang-tidy 14 has no flag for it), and fail the target.
tidy: build
	run-clang-tidy -p $(BUILD) -j $(JOBS) -quiet \
	  -header-filter='$(LINT_RE)' '$(LINT_RE).*\.cpp$$'

cppcheck: deps
	cppcheck --enable=warning,performance,portability,style --inline-suppr --error-exitcode=1 \
	  --suppress=missingIncludeSystem --suppressions-list=.cppcheck-suppressions \
	  --library=googletest --library=posix --library=qt --std=c++20 --language=c++ -I . -q -j $(JOBS) \
	  $(wildcard $(LINT_DIRS))

bench: build
	./$(BUILD)/bench/digest_bench

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_FUZZ) $(BUILD_FUZZ)-plain
