# The project's front door.
#   make run      build the editor (Release) and start it in ./run
#   make test     build and run every test
#   make bench    build and run the benchmarks
#   make coverage build with gcov's counters, run every test, print the
#                 lines of src/ run, per folder
#   make deb      build the Debian package into dist/ and check it with lintian
#   make install  install the program and its man page under PREFIX
#   make uninstall  remove what make install put there (same PREFIX, DESTDIR)
# Each first makes sure the Debian packages it needs are installed: as root it
# installs the missing ones, otherwise it prints the apt-get command to run
# as root (and the sudo form where sudo is installed).

BUILD       ?= build
BENCH_BUILD ?= build-bench
COVERAGE_BUILD ?= build-coverage
DEB_BUILD   ?= build-deb
DIST        ?= dist
GEN         := -G Ninja
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX      ?= /usr/local
# Installs below DESTDIR/PREFIX when set (for staging and packaging).
DESTDIR     ?=
# Extra CMake settings, e.g. CMAKE_FLAGS=-DQV_WERROR=ON. They are applied to an
# existing build tree as well; settings given last time and left out now go
# back to their defaults.
CMAKE_FLAGS ?=
export CMAKE_FLAGS

# The version as CMakeLists.txt sets it, the package's as debian/changelog
# does (CMake checks that the changelog carries the same version).
VERSION     := $(shell sed -n 's/^project.quorvex VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
DEB_VERSION := $(shell sed -n '1s/^quorvex .\([0-9][-.+~0-9a-z]*\).*/\1/p' debian/changelog)

# Debian packages, by what needs them.
#   the editor: compiler, CMake, Ninja, ncurses (terminfo comes with ncurses-base)
RUN_PACKAGES   := g++ cmake ninja-build libncurses-dev
#   the tests: GoogleTest and GoogleMock, tmux for the end-to-end tests, srec_cat
#   as an independent reader of the EPROM images (C.UTF-8 comes with libc-bin),
#   git for the version-control recipe of the text form, headless Chromium and
#   poppler-utils (pdftotext, pdfinfo, pdftoppm) to print the report and read
#   the printout back, bash-completion to load the tools' completion as an
#   interactive bash does, groff-base to set the man page as man does,
#   dosfstools (mkfs.fat, fsck.fat) and fusefat to save on a real FAT file
#   system mounted through FUSE
TEST_PACKAGES  := $(RUN_PACKAGES) libgtest-dev libgmock-dev tmux srecord git chromium \
                  poppler-utils bash-completion groff-base dosfstools fusefat
#   the benchmarks: Google Benchmark, and nano as a reference for the times
BENCH_PACKAGES := $(RUN_PACKAGES) libbenchmark-dev nano
#   the coverage figure: gcovr, which reads gcov's counters
COVERAGE_PACKAGES := $(TEST_PACKAGES) gcovr
#   the Debian package: debhelper's CMake build, and lintian to check the result
DEB_PACKAGES   := $(RUN_PACKAGES) build-essential debhelper dpkg-dev fakeroot lintian
#   CI: all of the above, autopkgtest to run the package's own tests
#   (debian/tests) on the built .deb, clang with its sanitizer and
#   libFuzzer runtime of the same version (added by ci-deps once clang is
#   there), llvm, whose llvm-symbolizer gives sanitizer reports their
#   function names and lines, clang-format for the check of the tree's
#   formatting and clang-tidy (with its run-clang-tidy) for the checks of
#   .clang-tidy, libbenchmark-dev so that clang-tidy sees the benchmarks
#   too, and gcovr for the coverage figure
CI_PACKAGES    := $(sort $(TEST_PACKAGES) $(DEB_PACKAGES) autopkgtest clang llvm clang-format \
                  clang-tidy libbenchmark-dev gcovr)

.PHONY: all build run test bench coverage deb install uninstall clean \
        run-deps test-deps bench-deps coverage-deps deb-deps ci-deps

all: build

# $(call need,PACKAGES): install (as root) or name the missing Debian packages.
define need
	@missing=""; \
	if ! command -v dpkg-query >/dev/null 2>&1; then \
	  echo "Not a Debian system; this needs the equivalents of: $(strip $(1))"; exit 0; \
	fi; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}\n' "$$p" 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
	      apt-get install -y -qq --no-install-recommends $$missing >/dev/null || exit 1; \
	  else \
	    echo "Missing Debian packages:$$missing"; \
	    echo "Install them as root:  apt-get install --no-install-recommends$$missing"; \
	    if command -v sudo >/dev/null 2>&1; then \
	      echo "or with sudo:  sudo apt-get install --no-install-recommends$$missing"; \
	    fi; \
	    exit 1; \
	  fi; \
	fi
endef

# $(call configure,DIR,SETTINGS FOR A NEW TREE,SETTING THE TREE MUST HAVE)
# Configures DIR when it has no build files yet, when CMAKE_FLAGS differ from
# the ones it was last configured with, or when it lacks the required setting
# (NAME=VALUE). -D settings of the last CMAKE_FLAGS that are no longer given
# are removed from the cache, so that they return to their defaults.
define configure
	@set -e; dir='$(1)'; stamp="$$dir/make-cmake-flags"; \
	need='$(strip $(3))'; args=""; \
	if [ ! -f "$$dir/build.ninja" ]; then \
	  args="$(2)"; \
	else \
	  old=$$(cat "$$stamp" 2>/dev/null || true); \
	  if [ "$$old" = "$$CMAKE_FLAGS" ] && { [ -z "$$need" ] || \
	      grep -qx "$${need%%=*}:[A-Z]*=$${need#*=}" "$$dir/CMakeCache.txt"; }; then \
	    exit 0; \
	  fi; \
	  for w in $$old; do \
	    case "$$w" in -D*) ;; *) continue ;; esac; \
	    name=$${w#-D}; name=$${name%%[:=]*}; \
	    case " $$CMAKE_FLAGS " in *" -D$$name="*|*" -D$$name:"*) ;; *) args="$$args -U$$name" ;; esac; \
	  done; \
	fi; \
	[ -z "$$need" ] || args="$$args -D$$need"; \
	echo "cmake -S . -B $$dir $(GEN) $$args -DCMAKE_BUILD_TYPE=Release $$CMAKE_FLAGS" | tr -s " "; \
	cmake -S . -B "$$dir" $(GEN) $$args -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS); \
	printf '%s\n' "$$CMAKE_FLAGS" >"$$stamp"
endef

run-deps:
	$(call need,$(RUN_PACKAGES))
test-deps:
	$(call need,$(TEST_PACKAGES))
bench-deps:
	$(call need,$(BENCH_PACKAGES))
coverage-deps:
	$(call need,$(COVERAGE_PACKAGES))
deb-deps:
	$(call need,$(DEB_PACKAGES))
# The sanitizer runtime must be the one of the clang that `clang` runs.
ci-deps:
	$(call need,$(CI_PACKAGES))
	$(call need,libclang-rt-$$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)-dev)

# Everything the build tree is configured for (a new tree: the editor only).
build: run-deps
	$(call configure,$(BUILD),-DQV_TESTS=OFF)
	cmake --build $(BUILD) -j $(JOBS)

# Only the editor is built; the tests are left to `make test`.
run: run-deps
	$(call configure,$(BUILD),-DQV_TESTS=OFF)
	cmake --build $(BUILD) --target quorvex -j $(JOBS)
	@mkdir -p run
	@for f in examples/*; do [ -e "run/$$(basename $$f)" ] || cp "$$f" run/; done
	cd run && exec $(abspath $(BUILD))/quorvex

test: test-deps
	$(call configure,$(BUILD),,QV_TESTS=ON)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure

bench: bench-deps
	$(call configure,$(BENCH_BUILD),-DQV_TESTS=OFF,QV_BENCH=ON)
	cmake --build $(BENCH_BUILD) --target run_benchmarks compile_folder -j $(JOBS)
	$(BENCH_BUILD)/bench/run_benchmarks
	$(BENCH_BUILD)/bench/compile_folder

# A figure to read, not a gate: a Debug build with gcov's counters runs every
# test, then gcovr gives the lines of src/ run, per file (a header counted once,
# whether reached through its layer's include root or directly)
# ($(COVERAGE_BUILD)/coverage.txt, with the lines never run) and per folder
# (printed). The counters of an earlier run are cleared first.
coverage: coverage-deps
	cmake -S . -B $(COVERAGE_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DQV_TESTS=ON \
	    -DQV_COVERAGE=ON $(CMAKE_FLAGS)
	cmake --build $(COVERAGE_BUILD) -j $(JOBS)
	find $(COVERAGE_BUILD) -name '*.gcda' -delete
	cd $(COVERAGE_BUILD) && ctest -j $(JOBS) --output-on-failure
	gcovr -r . --object-directory $(COVERAGE_BUILD) --filter 'src/' -j $(JOBS) \
	    --txt $(COVERAGE_BUILD)/coverage.txt --csv $(COVERAGE_BUILD)/coverage.csv
	@awk -F, 'NR > 1 { f = $$1; sub("^.*/include/[^/]*/", "src/", f); \
	      if ($$2 > total[f]) { total[f] = $$2; run[f] = $$3 } } \
	    END { for (f in total) { d = f; sub("/[^/]*$$", "", d); print d, total[f], run[f] } }' \
	    $(COVERAGE_BUILD)/coverage.csv | \
	  awk '{ total[$$1] += $$2; run[$$1] += $$3 } END { for (d in total) print d, total[d], run[d] }' | \
	  sort | \
	  awk '{ printf "%-24s %6d %6d %6.1f%%\n", $$1, $$2, $$3, 100 * $$3 / $$2; all += $$2; ran += $$3 } \
	    BEGIN { printf "%-24s %6s %6s %7s\n", "lines of src/", "all", "run", "" } \
	    END { printf "%-24s %6d %6d %6.1f%%\n", "together", all, ran, 100 * ran / all }'

install: run-deps
	$(call configure,$(BUILD),-DQV_TESTS=OFF)
	cmake --build $(BUILD) --target quorvex -j $(JOBS)
	DESTDIR='$(DESTDIR)' cmake --install $(BUILD) --prefix '$(PREFIX)'

# What install puts there is what the build's install rules give for PREFIX:
# they are run into a scratch folder, and each file found there is removed
# from DESTDIR/PREFIX (folders stay: they may hold other programs' files).
uninstall: run-deps
	$(call configure,$(BUILD),-DQV_TESTS=OFF)
	cmake --build $(BUILD) --target quorvex -j $(JOBS)
	@BUILD='$(BUILD)' PREFIX='$(PREFIX)' DESTDIR='$(DESTDIR)' sh cmake/uninstall.sh

# The package is built from a copy of the source tree in $(DEB_BUILD), so that
# dpkg-buildpackage writes its results there (it writes them beside the source
# folder) and the working tree stays clean; they are then put into $(DIST).
DEB_SRC := $(DEB_BUILD)/quorvex-$(VERSION)
DEB_ARCH = $(shell dpkg --print-architecture)
deb: deb-deps
	rm -rf $(DEB_BUILD)
	mkdir -p $(DEB_SRC) $(DIST)
	tar -cf - --exclude-vcs --exclude='./build*' --exclude='./$(DIST)' --exclude=./run \
	    --exclude='./obj-*' --exclude=./debian/.debhelper --exclude=./debian/quorvex . \
	  | tar -xf - -C $(DEB_SRC)
	cd $(DEB_SRC) && dpkg-buildpackage -b -us -uc -j$(JOBS)
	rm -f $(DIST)/quorvex_$(DEB_VERSION)_* $(DIST)/quorvex-dbgsym_$(DEB_VERSION)_*
	cp $(DEB_BUILD)/*_$(DEB_VERSION)_* $(DIST)/
	lintian --fail-on error,warning $(DIST)/quorvex_$(DEB_VERSION)_$(DEB_ARCH).changes
	@echo "Built $(DIST)/quorvex_$(DEB_VERSION)_$(DEB_ARCH).deb; lintian found no errors or warnings."

clean:
	rm -rf $(BUILD) build-* $(DIST)
