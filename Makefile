# Front door: `make run` and `make test` install what is missing, configure, build, then run.
BUILD ?= build
JOBS ?= $(shell nproc)
PACKAGES = cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
           qt6-base-dev libqcustomplot-dev libqcustomplot2.1-qt6 libsimpleini-dev libudev-dev \
           libcurl4-openssl-dev libsodium-dev python3-pyftpdlib openssl xvfb xauth desktop-file-utils \
           appstream libglib2.0-bin
# What `make package` needs on top: dpkg-shlibdeps finds the runtime dependencies, lintian
# checks the package.
PACKAGE_TOOLS = dpkg-dev lintian
# `make test-sanitize`: the whole suite again with AddressSanitizer and UBSan in its own folder.
SANITIZE_BUILD ?= build-sanitize

.PHONY: all deps configure build test run clean package test-sanitize
.PHONY: windows test-windows windows-package windows-installer

all: build

deps:
	@missing=""; for p in $(PACKAGES) $(EXTRA_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" -ne 0 ] && SUDO=sudo; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) -G Ninja

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The tests that work the processor take one of its slots each (test-resources.json, written by
# cmake/Nord5.cmake); the end-to-end tests against the simulator mostly wait in real time and run
# beside them, up to TEST_JOBS tests at once.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) + 16 )))

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(TEST_JOBS) \
	  --resource-spec-file test-resources.json

# Debian package of the three programs with desktop entry, icons, metainfo and manual pages.
package:
	$(MAKE) build EXTRA_PACKAGES="$(PACKAGE_TOOLS)"
	cd $(BUILD) && cpack -G DEB
	packaging/check-package.sh $$(ls -t $(BUILD)/nord5_*.deb | head -n 1)

# Any report of a sanitizer fails its test (halt_on_error, exit code 1). The leak suppressions
# are in tests/sanitize/lsan.supp, each with its reason. No strict_string_checks: with it, the
# X11 keyboard library's bounded strndup calls are reported when the X11 title test starts the
# program under a real X server.
SANITIZE_ENV = ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitize/lsan.supp:print_suppressions=0

$(SANITIZE_BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DNORD5_SANITIZE=ON

test-sanitize: deps $(SANITIZE_BUILD)/build.ninja
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && QT_QPA_PLATFORM=offscreen $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS)

# Windows: the core, nord5-cli.exe and the core's tests cross-built with MinGW-w64 into
# $(WINDOWS_BUILD), the tests run under wine (tools/windows-tests.sh). The COM port test also
# needs the Linux build's nord5-meter-sim and nord5-cli.
WINDOWS_BUILD ?= build-windows
# tools/windows-deps.sh also installs what it builds Qt, libcurl and libsodium with.
WINDOWS_PACKAGES = cmake ninja-build g++ g++-mingw-w64-x86-64-posix googletest libsimpleini-dev \
                   qt6-base-dev qt6-base-dev-tools wine wine64 xvfb xauth nsis
WINDOWS_PACKAGE_TOOLS = zip

$(WINDOWS_BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DNORD5_HOST_BIN_DIR=$(CURDIR)/$(BUILD)/bin

windows:
	$(MAKE) deps PACKAGES="$(WINDOWS_PACKAGES)"
	tools/windows-deps.sh . $(JOBS)
	$(MAKE) $(WINDOWS_BUILD)/build.ninja
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

test-windows: windows-installer configure
	cmake --build $(BUILD) -j $(JOBS) --target nord5-meter-sim nord5-cli
	xvfb-run -a -s "-screen 0 1280x1024x24" tools/windows-tests.sh $(WINDOWS_BUILD) $(JOBS)

# The portable zip: the installation folder (both programs, Qt's libraries and plugins, README,
# license) in nord5-config-<version>-windows-x64.zip.
windows-package: windows
	$(MAKE) deps PACKAGES="$(WINDOWS_PACKAGE_TOOLS)"
	packaging/windows/make-zip.sh $(WINDOWS_BUILD)

# The setup program nord5-config-<version>-setup.exe (NSIS, through CPack).
windows-installer: windows
	cd $(WINDOWS_BUILD) && cpack -G NSIS
	@ls -l $(WINDOWS_BUILD)/nord5-config-*-setup.exe

run: build
	@if [ -x $(BUILD)/bin/nord5-config ]; then exec $(BUILD)/bin/nord5-config; \
	else echo "Built everything in $(BUILD)/bin; the desktop program nord5-config is not part of this build yet."; fi

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(WINDOWS_BUILD)
