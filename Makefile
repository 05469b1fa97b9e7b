# Two commands for a fresh machine: `make demo` and `make test`.
# Developers and CI add KANDU_WERROR=ON (here or in the environment) so that
# any compiler warning stops the build; by default warnings are only shown.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
KANDU_WERROR ?= OFF

.PHONY: all build configure demo test clean

all: build

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKANDU_WERROR=$(KANDU_WERROR) >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

demo: configure
	cmake --build $(BUILD) --target kandu -j $(JOBS)
	sample/run-demo $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
