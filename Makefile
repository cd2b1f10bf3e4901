# The two entry points of a fresh Debian 12 machine: `make run` and `make test`.
BUILD ?= build
WIN_BUILD ?= build-win
JOBS ?= $(shell nproc)

.PHONY: setup build run test unit-tests frontend-tests e2e-tests windows-tests bench format

setup:
	WIN_BUILD=$(WIN_BUILD) ./scripts/setup

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

run: build
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: no display (DISPLAY and WAYLAND_DISPLAY are unset); the window needs one." >&2; \
	  echo "          On a headless machine try: xvfb-run -a make run" >&2; exit 1; fi
	$(BUILD)/brimwell

test: build
	$(MAKE) --no-print-directory unit-tests frontend-tests e2e-tests windows-tests

unit-tests:
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

frontend-tests:
	cd frontend && npm test

e2e-tests:
	./e2e/run $(BUILD)

# The back end and the win32 ports cross-built with MinGW-w64, their tests run under Wine (in a Wine
# prefix of the build's own, whose server is ended afterwards). Skipped with a note without Wine.
windows-tests:
	./scripts/windows-tests $(WIN_BUILD) $(JOBS)

bench: build
	./bench/run $(BUILD)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i
