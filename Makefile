# Front door of the build. `make test` and `make demo` are the two commands of the README.
#
# The checkout may lie under any path, spaces, quotes and dollars included: no recipe writes the
# checkout's path into a command (each runs in it and names its files relatively), and the build
# folder is always quoted. BUILD itself may hold spaces and quotes, but no double quote, dollar,
# backquote or backslash. Where a tool cannot take a path at all, the target says so at once
# (tools/check_build_folders.sh, run first by every target that configures or builds).
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# A new build folder is RelWithDebInfo; BUILD_TYPE=Debug (say) sets another build type, and
# without it a folder keeps the build type it was configured with.
BUILD_TYPE ?=
# WERROR=1 turns compiler warnings into errors (CI sets it) and WERROR=0 turns that off again;
# without it a build folder keeps its setting. The scripts behind the targets below read it too.
WERROR ?=
export WERROR
WERROR_FLAG = $(if $(WERROR),-DZARN_WERROR=$(WERROR))
BENCH_RUNS ?= 50
PREFIX ?= /usr/local
# A PREFIX given to `make` (on the command line or in the environment) configures the build folder
# for it: `make PREFIX=/usr` puts the libraries in the multiarch directory, as Debian's own are.
# Without one, a folder keeps the prefix it was configured with (/usr/local when new).
PREFIX_FLAG = $(if $(filter command line environment,$(origin PREFIX)),-DCMAKE_INSTALL_PREFIX=$(PREFIX))
VERSION := $(shell sed -n 's/^project.zarn VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# Every package holds the same bytes whoever makes it, wherever, whenever: its files carry the time
# of the last commit unless SOURCE_DATE_EPOCH names another, its modes are those of umask 022, and
# the .zip's local times are those of UTC. The .tar.gz and the .zip are written anew after cpack
# (cmake/RepackArchive.cmake), so that their entries are owned by 0:0 without names and the .zip
# has no uid/gid fields.
#
# git is asked for the commit's time even by root in another user's checkout, which git would
# otherwise refuse as of dubious ownership: GIT trusts the checkout that make runs in. Outside git
# (a source archive of make dist, unpacked), cmake/commit-time.txt holds the commit's time, which
# git archive writes into it (export-subst in .gitattributes), so that the packages made from the
# archive are those made from its commit. Where neither gives a time, the package targets stop
# and ask for SOURCE_DATE_EPOCH (CHECK_TIME), rather than take some other day's; the others need
# none.
GIT = git -c safe.directory="$$(pwd -P)"
ifeq ($(origin SOURCE_DATE_EPOCH),undefined)
SOURCE_DATE_EPOCH = $(shell { test -e .git && $(GIT) log -1 --format=%ct 2>/dev/null; } || \
  sed -n 's/^\([0-9][0-9]*\)$$/\1/p' cmake/commit-time.txt 2>/dev/null)
endif
CHECK_TIME = @case "$(SOURCE_DATE_EPOCH)" in \
  '') echo "$(strip make $(MAKECMDGOALS)): no time for the packages' files: this is no git checkout (or git cannot read it) and cmake/commit-time.txt holds no commit time, as the source archive of make dist does; set SOURCE_DATE_EPOCH to the time in seconds since 1970" >&2; exit 1;; \
  *[!0-9]*) echo "$(strip make $(MAKECMDGOALS)): SOURCE_DATE_EPOCH is '$(SOURCE_DATE_EPOCH)', not a number of seconds since 1970" >&2; exit 1;; \
  esac
REPRODUCIBLY = umask 022 && SOURCE_DATE_EPOCH=$(SOURCE_DATE_EPOCH) TZ=UTC0 LC_ALL=C

.PHONY: all build test demo sanitize valgrind check bench install uninstall package \
	package-windows dist clean

all: build

# The zarn that users build links the C++ runtime into itself, so that it starts as fast as a C
# program; plain CMake, a distribution's build among them, links the shared one. CMAKE_FLAGS come
# last, so that -DZARN_STATIC_RUNTIME=OFF there still has its way.
STATIC_RUNTIME = -DZARN_STATIC_RUNTIME=ON
# The Makefile's builds make the Python module too, where pybind11 and Python's headers are
# installed (plain CMake leaves it off); -DZARN_PYTHON=OFF in CMAKE_FLAGS leaves it out.
PYTHON_MODULE = -DZARN_PYTHON=ON
CONFIGURE = cmake -S . -B "$(BUILD)" $(if $(BUILD_TYPE),-DCMAKE_BUILD_TYPE=$(BUILD_TYPE)) \
  $(STATIC_RUNTIME) $(PYTHON_MODULE) $(WERROR_FLAG) $(PREFIX_FLAG) $(CMAKE_FLAGS)
# Run first by every target that configures or builds, with the folders it writes; its messages
# name the command as it was typed.
CHECK_FOLDERS = bash tools/check_build_folders.sh "$(strip make $(MAKECMDGOALS))"
# The same for a target that writes without CMake: only the owners of the folders count.
CHECK_OWNER = bash tools/check_build_folders.sh --owner-only "$(strip make $(MAKECMDGOALS))"
build:
	@$(CHECK_FOLDERS) "$(BUILD)"
	$(CONFIGURE)
	cmake --build "$(BUILD)" -j $(JOBS)

# A build without GoogleTest has no tests, and an empty suite must not pass for a green one:
# tools/get_gtest.sh installs GoogleTest where it may (as root on Debian) and names its package
# anywhere else.
TESTS_BUILT = grep -q '^ZARN_TESTS_BUILT:INTERNAL=ON' "$(BUILD)/CMakeCache.txt"
# The Python tests likewise: tools/get_python.sh installs what the module and its tests need where
# it may, and anywhere else says that they are skipped, and make test goes on without them.
PYTHON_WANTED = grep -q '^ZARN_PYTHON:BOOL=ON' "$(BUILD)/CMakeCache.txt"
PYTHON_TESTS_BUILT = grep -q '^ZARN_PYTHON_TESTS_BUILT:INTERNAL=ON' "$(BUILD)/CMakeCache.txt"
test: build
	@! grep -q '^BUILD_TESTING:BOOL=OFF' "$(BUILD)/CMakeCache.txt" || { echo "make test: $(BUILD) is configured with BUILD_TESTING=OFF, so it has no tests; make test CMAKE_FLAGS=-DBUILD_TESTING=ON turns them on" >&2; exit 1; }
	@$(TESTS_BUILT) || { bash tools/get_gtest.sh && $(CONFIGURE) && cmake --build "$(BUILD)" -j $(JOBS); }
	@$(TESTS_BUILT) || { echo "make test: CMake still finds no GoogleTest, so no test was built; see $(BUILD)/CMakeCache.txt" >&2; exit 1; }
	@$(PYTHON_WANTED) || echo "make test: the Python module is left out of $(BUILD) (ZARN_PYTHON is off), and so are its tests"
	@! $(PYTHON_WANTED) || $(PYTHON_TESTS_BUILT) || ! bash tools/get_python.sh || \
	  { $(CONFIGURE) && cmake --build "$(BUILD)" -j $(JOBS); }
	cd "$(BUILD)" && ctest --output-on-failure -j $(JOBS)

# A fresh sample game under $(BUILD)/demo-game, and one run of zarn on it.
demo: build
	rm -rf "$(BUILD)/demo-game"
	"$(BUILD)/tools/make_sample_game" "$(BUILD)/demo-game"
	@echo "== zarn.ini =="
	@cat "$(BUILD)/demo-game/zarn.ini"
	@echo "== zarn $(BUILD)/demo-game =="
	@"$(BUILD)/app/zarn" "$(BUILD)/demo-game"; echo "(exit status $$?)"
	@echo "== $(BUILD)/demo-game/zarn.log =="
	@cat "$(BUILD)/demo-game/zarn.log"

# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer under
# $(BUILD)-sanitize.
sanitize:
	@$(CHECK_FOLDERS) "$(BUILD)-sanitize"
	JOBS=$(JOBS) CMAKE_FLAGS="$(CMAKE_FLAGS)" bash ci/sanitize.sh "$(BUILD)"

# The tests of games on several threads, built with ThreadSanitizer under $(BUILD)-tsan.
.PHONY: tsan
tsan:
	@$(CHECK_FOLDERS) "$(BUILD)-tsan"
	JOBS=$(JOBS) CMAKE_FLAGS="$(CMAKE_FLAGS)" bash ci/tsan.sh "$(BUILD)"

# The end-to-end runs of zarn under valgrind; any error or leak fails them (status 97). The tests
# split ZARN_TEST_WRAPPER at white space, so the logs' folder must have none in its path. Then a
# run and a dry run must leave no more memory in use at exit than zarn --help.
VALGRIND = valgrind -q --leak-check=full --error-exitcode=97 --log-file=$$logs/zarn.%p.log
valgrind: build
	rm -rf "$(BUILD)/valgrind" && mkdir -p "$(BUILD)/valgrind"
	@logs="$$(cd "$(BUILD)/valgrind" && pwd)"; case "$$logs" in *[[:space:]]*) echo "make valgrind: the end-to-end tests split the valgrind command at white space, so its logs cannot go to $$logs: give BUILD a path without any" >&2; exit 1;; esac
	logs="$$(cd "$(BUILD)/valgrind" && pwd)" && ZARN_TEST_WRAPPER="$(VALGRIND)" "$(BUILD)/app/app_test" --gtest_filter='Zarn*' || \
	  { cat "$(BUILD)"/valgrind/*.log; exit 1; }
	bash ci/check_at_exit.sh "$(BUILD)"

check: test sanitize valgrind

# Fault injection (failing opens, writes, closes and reads) and SIGKILL crash trials, with their
# figures. CRASH_TRIALS=N sets the number of kill trials (300).
.PHONY: faults
faults:
	@$(CHECK_FOLDERS) "$(BUILD)"
	CMAKE_FLAGS="$(CMAKE_FLAGS)" bash faults/run.sh "$(BUILD)"

# The libFuzzer targets, built with clang++ under $(BUILD)-fuzz and run FUZZ_TIME seconds each (30).
.PHONY: fuzz
fuzz:
	@$(CHECK_FOLDERS) "$(BUILD)-fuzz"
	bash fuzz/run.sh "$(BUILD)-fuzz" -max_total_time=$(or $(FUZZ_TIME),30)

# zarn.exe and the unit tests that build for Windows under $(BUILD)-win: 64-bit, cross-compiled
# with MinGW-w64 and statically linked (the compiler is installed when missing). `bash
# ci/windows.sh` builds them too and runs them, and the end-to-end tests, under Wine.
.PHONY: windows
windows:
	@$(CHECK_FOLDERS) "$(BUILD)-win"
	bash ci/windows.sh --build-only "$(BUILD)"

# The program and every test built with -m32 under $(BUILD)-32, where long is 32 bits wide, and
# the whole suite run there (g++-multilib is installed when missing).
.PHONY: test32
test32:
	@$(CHECK_FOLDERS) "$(BUILD)-32"
	JOBS=$(JOBS) CMAKE_FLAGS="$(CMAKE_FLAGS)" bash ci/test32.sh "$(BUILD)"

# The program and every test built with clang++ under $(BUILD)-clang, and the whole suite run
# there (clang is installed when missing).
.PHONY: clang
clang:
	@$(CHECK_FOLDERS) "$(BUILD)-clang"
	JOBS=$(JOBS) CMAKE_FLAGS="$(CMAKE_FLAGS)" bash ci/clang.sh "$(BUILD)"

# CPU time, peak memory and system calls per changed record of zarn on full-size games, its CPU
# time against a C program that does the same job, and the long code lists; then a full load of
# a game through the Python module against a plain struct script (bench/python_load.py), which
# fails when the module is the slower. It measures the zarn that a build without the tests makes,
# as users build it, from $(BUILD)-bench.
BENCH_PYTHON_BUILT = grep -q '^ZARN_PYTHON_BUILT:INTERNAL=ON' "$(BUILD)-bench/CMakeCache.txt"
bench:
	@$(CHECK_FOLDERS) "$(BUILD)-bench"
	@command -v strace >/dev/null || apt-get install -y strace >/dev/null || \
	  echo "strace could not be installed: no system call figures"
	cmake -S . -B "$(BUILD)-bench" -DBUILD_TESTING=OFF $(if $(BUILD_TYPE),-DCMAKE_BUILD_TYPE=$(BUILD_TYPE)) \
	  $(STATIC_RUNTIME) $(PYTHON_MODULE) $(WERROR_FLAG) $(CMAKE_FLAGS)
	cmake --build "$(BUILD)-bench" -j $(JOBS) --target zarn zarn_bench \
	  $$($(BENCH_PYTHON_BUILT) && echo zarn_python)
	"$(BUILD)-bench/bench/zarn_bench" "$(BUILD)-bench/app/zarn" $(BENCH_RUNS) \
	  --reference "$(BUILD)-bench/bench/reference" \
	  $$(grep -q '^ZARN_STATIC_RUNTIME:BOOL=ON' "$(BUILD)-bench/CMakeCache.txt" && echo --static-runtime)
	@if $(BENCH_PYTHON_BUILT); then \
	  PYTHONPATH="$(BUILD)-bench/python" "$$(sed -n 's/^Python_EXECUTABLE:[A-Z]*=//p' "$(BUILD)-bench/CMakeCache.txt")" \
	    -B bench/python_load.py $(BENCH_RUNS); \
	else echo "make bench: no Python module in $(BUILD)-bench (pybind11 or Python's headers missing): the module is not compared with a struct script"; fi

# Installs the command (stripped), its manual page and bash completion, and the library under
# $(PREFIX) (DESTDIR is honoured), from the build that `make` made: it configures and compiles
# nothing, so that `make` as oneself and then `sudo make install` leaves no file of root's in the
# build folder. The three files it writes there (tools/install.sh), the install manifest, the
# DESTDIR and the directories that the install made, are given the owner of the build folder;
# when they cannot be written, nothing is installed. Without PREFIX it installs under the prefix
# `make` configured (/usr/local unless `make PREFIX=...` said another). The library directory is
# the one `make` configured: PREFIX=/usr wants `make PREFIX=/usr` first, and the install says so
# otherwise. debhelper's build system for plain makefiles (plain `dh $@`) gives
# AM_UPDATE_INFO_DIR: it would package an install into /usr/local, so it is stopped and pointed at
# the CMake build system.
install:
	@if [ -n "$(AM_UPDATE_INFO_DIR)" ] && [ "$(origin PREFIX)" = file ]; then echo "make install: this Makefile is zarn's front door for developers and installs into $(PREFIX); a distribution's package builds with dh \$$@ --buildsystem=cmake (see 'For distributions' in README.md)" >&2; exit 1; fi
	@case "$(PREFIX)" in /*) ;; *) echo "make install: PREFIX must be an absolute path" >&2; exit 1;; esac
	@test -f "$(BUILD)/cmake_install.cmake" || { echo "make install: $(BUILD) is not built: run make first" >&2; exit 1; }
	DESTDIR="$(DESTDIR)" bash tools/install.sh "$(BUILD)" $(if $(PREFIX_FLAG),"$(PREFIX)")

# Removes every file of the last `make install`, and each directory that the install made below
# the prefix once it is empty again: a directory that was there before stays, empty or not. The
# manifest that cmake --install writes ($(BUILD)/install_manifest.txt) names the files without
# DESTDIR, so the DESTDIR of that install is kept beside it and used again.
uninstall:
	cmake -DMANIFEST="$(BUILD)/install_manifest.txt" -DDIRECTORIES="$(BUILD)/install_directories.txt" \
	  -DDESTDIR="$(or $(DESTDIR),$(shell cat "$(BUILD)/install_destdir.txt" 2>/dev/null))" \
	  -P cmake/Uninstall.cmake
	rm -f "$(BUILD)/install_destdir.txt" "$(BUILD)/install_directories.txt"

# The .deb files, zarn, libzarn-dev and (where the Python module can be built) python3-zarn, and
# the .tar.gz, into $(BUILD). They come from build
# folders of their own, with the prefix /usr and the hardening flags of dpkg-buildflags
# (cmake/DebianBuild.cmake): $(BUILD)-package for the .deb files, whose zarn uses the system's
# shared C++ runtime, and $(BUILD)-package-tgz for the .tar.gz, whose zarn carries it. No Windows
# toolchain is needed and nothing is installed.
# cpack runs in the folder it packs from, and takes the output folder by its absolute path.
OUTPUT = mkdir -p "$(BUILD)" && out="$$(cd "$(BUILD)" && pwd)"
package:
	@$(CHECK_FOLDERS) "$(BUILD)" "$(BUILD)-package" "$(BUILD)-package-tgz"
	$(CHECK_TIME)
	$(REPRODUCIBLY) cmake -C cmake/DebianBuild.cmake -S . -B "$(BUILD)-package" $(PYTHON_MODULE) \
	  $(WERROR_FLAG) $(CMAKE_FLAGS)
	@grep -q '^ZARN_PYTHON_BUILT:INTERNAL=ON' "$(BUILD)-package/CMakeCache.txt" || \
	  echo "make package: no python3-zarn: the Python module needs Python's headers and pybind11 (Debian: python3-dev, pybind11-dev)"
	$(REPRODUCIBLY) cmake --build "$(BUILD)-package" -j $(JOBS)
	$(OUTPUT) && cd "$(BUILD)-package" && $(REPRODUCIBLY) cpack -G DEB -B "$$out"
	$(REPRODUCIBLY) cmake $(STATIC_RUNTIME) -C cmake/DebianBuild.cmake -S . \
	  -B "$(BUILD)-package-tgz" $(WERROR_FLAG) $(CMAKE_FLAGS)
	$(REPRODUCIBLY) cmake --build "$(BUILD)-package-tgz" -j $(JOBS)
	$(OUTPUT) && cd "$(BUILD)-package-tgz" && $(REPRODUCIBLY) cpack -G TGZ -B "$$out"

# The .zip for Windows into $(BUILD): zarn.exe, README.txt, LICENSE.txt and the Windows manual as
# zarn.txt. Building zarn.exe installs the MinGW-w64 compiler when it is missing, and says so
# first; the .zip is written by Info-ZIP's zip (cmake/repack_archive.sh), installed as root when
# missing too.
package-windows:
	@$(CHECK_FOLDERS) "$(BUILD)" "$(BUILD)-win"
	$(CHECK_TIME)
	@command -v zip >/dev/null || { [ "$$(id -u)" = 0 ] && echo "make package-windows: installing zip, which writes the .zip" && apt-get install -y -q zip >/dev/null; } || \
	  { echo "make package-windows: the .zip is written by Info-ZIP's zip: install the package zip" >&2; exit 1; }
	$(REPRODUCIBLY) bash ci/windows.sh --build-only "$(BUILD)"
	$(OUTPUT) && cd "$(BUILD)-win" && $(REPRODUCIBLY) cpack -B "$$out"

# The source release, $(BUILD)/zarn-$(VERSION).tar.gz: the files of the commit checked out (not
# the uncommitted changes) under zarn-$(VERSION)/, and nothing of any build folder; git archive
# writes the commit's time into cmake/commit-time.txt. Its entries
# carry the commit's time and the modes of umask 022, and the archive itself is rw-r--r--,
# whatever the umask of the caller.
dist:
	@$(CHECK_OWNER) "$(BUILD)"
	@$(GIT) rev-parse --is-inside-work-tree >/dev/null 2>&1 || \
	  { echo "make dist: the source archive is made from a git checkout" >&2; exit 1; }
	@$(GIT) diff --quiet HEAD -- || echo "make dist: uncommitted changes are left out of the archive" >&2
	mkdir -p "$(BUILD)"
	$(GIT) -c tar.umask=022 archive --format=tar.gz --prefix=zarn-$(VERSION)/ -o "$(BUILD)/zarn-$(VERSION).tar.gz" HEAD
	chmod 644 "$(BUILD)/zarn-$(VERSION).tar.gz"
	@echo "make dist: $(BUILD)/zarn-$(VERSION).tar.gz"

clean:
	rm -rf "$(BUILD)" build-*
