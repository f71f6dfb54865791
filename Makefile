# Morvane: build, test and demo entry points. Every target installs what it needs first.

# lld: the test build links with it (see CMakeLists.txt).
PACKAGES := cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev ccache lld \
            zlib1g-dev libode-dev libogg-dev libvorbis-dev libtheora-dev \
            libfreeimage-dev libfreetype-dev fonts-dejavu-core libopenal-dev libflac-dev \
            libgl-dev libopengl-dev libglu1-mesa-dev libegl-dev libegl-mesa0 libgl1-mesa-dri

JOBS ?= $(shell nproc)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Fuzzing: clang from Debian with its libFuzzer runtime (not needed by the other targets).
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
# Targets fuzzed side by side (each one fuzzer process and its worker).
FUZZ_JOBS ?= $(JOBS)

.PHONY: deps test test-build release bench demo clean fuzz fuzz-deps fuzz-build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	else echo "All packages present."; fi

# The test build keeps line tables and function names (-g1), all that the sanitizers' reports
# and the engine's call-stack dumps print; full debug information costs an eighth more to
# compile and link. Configure a build folder of your own without it to step through variables.
# Warnings stop this build (and so CI), not a user's (see MORVANE_WERROR in CMakeLists.txt).
build/test/build.ninja:
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORVANE_SANITIZE=ON -DMORVANE_WERROR=ON \
	  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1

build/release/build.ninja:
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DMORVANE_TESTS=OFF

# A test folder configured before the option existed takes it on. The tests run the optimised
# converters too, under real address-space limits, which cannot hold the sanitized ones (their
# shadow memory takes terabytes): those two programs are built in build/release.
test-build: deps build/test/build.ninja build/release/build.ninja
	@grep -q '^MORVANE_WERROR:BOOL=ON$$' build/test/CMakeCache.txt || cmake -DMORVANE_WERROR=ON build/test
	cmake --build build/test -j $(JOBS)
	cmake --build build/release -j $(JOBS) --target Morvane Morvane-legacy

# Test runs: no sound hardware, assertion boxes answered Ignore without waiting, Mesa's
# software renderer drawing in the calling thread, and the system GL stack's own leaks left
# out of the leak checker's reports (tests/CMakeLists.txt gives its tests the same).
TEST_ENV := ALSOFT_DRIVERS=null MORVANE_ASSERT=ignore LP_NUM_THREADS=0 \
            LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0

# Without a timing line per label after the summary: every suite is a label (ctest -L).
test: test-build
	cd build/test && $(TEST_ENV) ctest --output-on-failure --no-label-summary -j $(JOBS)

release: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS)

bench: release
	cd build/release && ./bench/stream_bench && ./bench/startup_bench && ./bench/conversion_bench ./Morvane && \
	  ./bench/whole_number_bench ./Morvane && ./bench/repeat_bench ./Morvane && \
	  ./bench/no_repeat_bench ./Morvane && \
	  ./bench/text_bench && ./bench/gui_frame_bench && ./bench/list_box_bench && ./bench/tree_view_bench
	JOBS=$(JOBS) bench/limit_table.sh build/release as
	JOBS=$(JOBS) THREADS="unset 0 4" bench/limit_table.sh build/release data
	JOBS=$(JOBS) THREADS="unset 0 4" bench/limit_table.sh build/release stack

# Converts the example model to binary and back to text, and shows that the text came back
# unchanged. The converter runs in examples/, where the model finds its textures; the older
# converter does the same with its own example in examples/legacy/.
demo: release
	@mkdir -p build/demo
	cd examples && ../build/release/Morvane tb ship.txt ../build/demo/ship.bin
	cd examples && ../build/release/Morvane bt ../build/demo/ship.bin ../build/demo/ship.txt
	@cmp examples/ship.txt build/demo/ship.txt && \
	  echo "ship.txt -> ship.bin ($$(stat -c %s build/demo/ship.bin) bytes) -> ship.txt: the text came back unchanged."
	cd examples/legacy && ../../build/release/Morvane-legacy tb boat.txt ../../build/demo/boat.bin
	cd examples/legacy && ../../build/release/Morvane-legacy bt ../../build/demo/boat.bin ../../build/demo/boat.txt
	@cmp examples/legacy/boat.txt build/demo/boat.txt && \
	  echo "Morvane-legacy: boat.txt -> boat.bin ($$(stat -c %s build/demo/boat.bin) bytes) -> boat.txt: the text came back unchanged."
	ALSOFT_DRIVERS=null build/release/examples/gui/gui_demo examples/gui build/demo/gui.png

fuzz-deps: deps
	@if ! command -v clang++ >/dev/null 2>&1; then \
	  echo "Installing: clang"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends clang; \
	fi; \
	v=$$(clang++ -dumpversion | cut -d. -f1); \
	if ! dpkg -s libclang-rt-$$v-dev >/dev/null 2>&1; then \
	  echo "Installing: libclang-rt-$$v-dev"; \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends libclang-rt-$$v-dev || \
	  { $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends libclang-rt-$$v-dev; }; \
	fi

build/fuzz/build.ninja:
	cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g" \
	  -DMORVANE_FUZZ=ON -DMORVANE_TESTS=OFF

fuzz-build: fuzz-deps build/fuzz/build.ninja
	cmake --build build/fuzz -j $(JOBS) --target fuzz_all

# Every target of fuzz/ for FUZZ_SECONDS each (or only those named in FUZZ_TARGETS), FUZZ_JOBS
# at a time; a finding ends neither its target nor the run, and the end lists every one.
fuzz: fuzz-build
	fuzz/run.sh -j $(FUZZ_JOBS) build/fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf build
