# The two set-up commands of the README: `make run` and `make test`.
# Each installs missing packages (as root), configures and builds on its own.
BUILD      ?= build
TEST_BUILD ?= build-test
JOBS       ?= 2
CMAKE_GEN  := -G Ninja

.PHONY: run test build build-test bootstrap bench clean

bootstrap:
	@tools/bootstrap

build: bootstrap
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_TESTS=OFF -DSORVANE_BENCH=OFF
	cmake --build $(BUILD) -j$(JOBS)

run: build
	tools/run-sorvane $(BUILD)/bin

build-test: bootstrap
	cmake -S . -B $(TEST_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DSORVANE_SANITIZE=ON -DSORVANE_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
	cmake --build $(TEST_BUILD) -j$(JOBS)

test: build-test
	tools/run-tests $(TEST_BUILD)

bench: bootstrap
	cmake -S . -B build-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_TESTS=OFF -DSORVANE_BENCH=ON
	cmake --build build-bench -j$(JOBS)
	@for b in build-bench/bin/bench_*; do [ -x "$$b" ] && "$$b"; done
	bench/footprint.sh build-bench/bin 60

clean:
	rm -rf $(BUILD) $(TEST_BUILD) build-bench
