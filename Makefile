# The project's front door.
#   make run    build (Release) and start the editor in ./run
#   make test   build and run every test
# Both first make sure the Debian packages they need are installed.

BUILD    ?= build
GEN      := -G Ninja
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX   ?= /usr/local
# Extra CMake settings for the build tree, e.g. CMAKE_FLAGS=-DQV_WERROR=ON.
CMAKE_FLAGS ?=

# Debian packages needed to build, test and run. Later tools add theirs here.
PACKAGES := g++ clang cmake ninja-build pkg-config libncurses-dev libgtest-dev libgmock-dev \
            libbenchmark-dev tmux libclang-rt-14-dev locales

.PHONY: all run test build deps install bench clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null || exit 1; \
	  else \
	    echo "Missing Debian packages:$$missing"; \
	    echo "Install them with:  sudo apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@mkdir -p run
	@for f in examples/*; do [ -e "run/$$(basename $$f)" ] || cp "$$f" run/; done
	cd run && ../$(BUILD)/quorvex

test: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure

bench: deps
	cmake -S . -B build-bench $(GEN) -DCMAKE_BUILD_TYPE=Release -DQV_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	@if [ -x build-bench/bench/run_benchmarks ]; then build-bench/bench/run_benchmarks; fi

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) build-*
