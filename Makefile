# Two commands for a fresh machine: `make demo` and `make test`.
# Developers and CI add KANDU_WERROR=ON (here or in the environment) so that
# any compiler warning stops the build; by default warnings are only shown.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
KANDU_WERROR ?= OFF

# Recursive makes do not announce their directories.
MAKEFLAGS += --no-print-directory

.PHONY: all build configure demo test clean

all: build

configure:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKANDU_WERROR=$(KANDU_WERROR) >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

demo: configure
	@cmake --build $(BUILD) --target kandu -j $(JOBS) >$(BUILD)/build.log 2>&1 || { cat $(BUILD)/build.log; exit 1; }
	@sample/run-demo $(BUILD)

# The build's own output is shown only when it fails; what remains is the
# tests' summary.
test: configure
	@cmake --build $(BUILD) -j $(JOBS) >$(BUILD)/build.log 2>&1 || { cat $(BUILD)/build.log; exit 1; }
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --progress

clean:
	rm -rf $(BUILD)
