# Two commands for a fresh machine: `make demo` and `make test`.
# Developers and CI add KANDU_WERROR=ON (here or in the environment) so that
# any compiler warning stops the build; by default warnings are only shown.
# The demo and the program need no GoogleTest; `make test` does, and says so
# when it is missing. CMAKE_FLAGS passes further options to cmake.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
KANDU_WERROR ?= OFF
KANDU_TESTS ?= AUTO
CMAKE_FLAGS ?=

# Recursive makes do not announce their directories.
MAKEFLAGS += --no-print-directory

.PHONY: all build configure demo test install clean

all: build

configure:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKANDU_WERROR=$(KANDU_WERROR) \
	  -DKANDU_TESTS=$(KANDU_TESTS) $(CMAKE_FLAGS) >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

demo: configure
	@cmake --build $(BUILD) --target kandu -j $(JOBS) >$(BUILD)/build.log 2>&1 || { cat $(BUILD)/build.log; exit 1; }
	@sample/run-demo $(BUILD)

# The build's own output is shown only when it fails; what remains is the
# tests' summary. Without GoogleTest the configuration fails and says why.
test: KANDU_TESTS = ON
test: configure
	@cmake --build $(BUILD) -j $(JOBS) >$(BUILD)/build.log 2>&1 || { cat $(BUILD)/build.log; exit 1; }
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --progress

# The program stripped, its manual page and the examples, under PREFIX
# (default /usr/local): cmake --install with --strip.
install: configure
	@cmake --build $(BUILD) --target kandu -j $(JOBS) >$(BUILD)/build.log 2>&1 || { cat $(BUILD)/build.log; exit 1; }
	cmake --install $(BUILD) --strip $(if $(PREFIX),--prefix "$(PREFIX)")

clean:
	rm -rf $(BUILD)
