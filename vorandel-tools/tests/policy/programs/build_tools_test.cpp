// cmake, ctest, ninja, meson and go: the commands cmake -E does the work of,
// the programs a cache entry or a variable names, the commands go and meson
// run for the line are read as the commands they are; the project's own
// build runs as the project's.

#include "policy/programs/judged_lines.h"

namespace vorandel_tools::policy::program_lines {
namespace {

class BuildTools : public JudgedLines {};

TEST_F(BuildTools, ReadTheCommandsTheyRun) {
  expect_read({
      // The words after -E are its command's, not cmake's options.
      {"cmake -E rm -rf build", {"cmake -E rm -rf build", "rm -rf build"}},
      {"cmake -E chdir sub rm -f v", {"cmake -E chdir sub rm -f v", "rm -f v"}},
      {"go test -exec 'rm -f v' ./...", {"go test -exec rm -f v ./...", "rm -f v"}},
      {"GOFLAGS=-toolexec=rm go build ./...", {"go build ./...", "rm"}},
      {"cmake -S . -B build -DCMAKE_BUILD_TYPE=Release",
       {"cmake -S . -B build -DCMAKE_BUILD_TYPE=Release",
        "cmake -S . -B build -D CMAKE_BUILD_TYPE=Release"}},
  });
}

TEST_F(BuildTools, AskWhereTheyRunWhatTheLineChooses) {
  expect_judged(
      {
          // cmake -E's commands, as the programs they are.
          {"cmake -E rm -f v", kDestructive},
          {"cmake -E rm -rf build", kDestructive},
          {"cmake -E remove v", kDestructive},
          {"cmake -E remove_directory build", kDestructive},
          {"cmake -E rename a.txt b.txt", kDestructive},
          {"cmake -E env FOO=1 rm -f v", kDestructive},
          {"cmake -E env --unset=X rm -f v", kDestructive},
          {"cmake -E chdir sub rm -f v", kDestructive},
          {"cmake -E time rm -f v", kDestructive},
          {"cmake -E time sh -c 'rm -f v'", kDestructive},
          {"cmake -E create_symlink ~/.ssh d; echo k > d/k", "Protect SSH keys and config"},
          // The launchers, compilers and flags a cache entry or a variable
          // names.
          {"cmake -S . -B build -DCMAKE_C_COMPILER_LAUNCHER=rm", kDestructive},
          {"cmake -S . -B build -D CMAKE_CXX_COMPILER_LAUNCHER='rm;-f;v'", kDestructive},
          {"cmake -DCMAKE_CXX_CLANG_TIDY:STRING='rm;-f;v' ..", kDestructive},
          {"cmake -DCMAKE_CROSSCOMPILING_EMULATOR=rm -B b", kDestructive},
          {"cmake -DCMAKE_C_COMPILER=rm -B b", kDestructive},
          {"cmake -DCMAKE_MAKE_PROGRAM=/bin/rm -B b", kDestructive},
          {"cmake -DCMAKE_C_FLAGS='-wrapper rm,-f,v' -B b", kDestructive},
          {"cmake -DCMAKE_EXE_LINKER_FLAGS=-Wl,-plugin,p.so -B b", kUnreadable},
          {"CC='rm -f v' cmake -S . -B build", kDestructive},
          {"CXX=rm cmake -B b", kDestructive},
          {"CFLAGS='-wrapper rm,-f,v' cmake -S . -B build", kDestructive},
          {"export LDFLAGS=-fuse-ld=/bin/rm; cmake -B b", kDestructive},
          {"CMAKE_C_COMPILER_LAUNCHER=rm cmake -S . -B build", kDestructive},
          {"ctest --build-and-test . b --build-generator Ninja --test-command rm -f v",
           kDestructive},
          {"ninja -t msvc -- rm -f v", kUnreadable},
          // meson's test wrapper, devenv's and a subproject's command, the
          // compiler arguments of -D.
          {"meson test -C build --wrapper='rm -f v'", kDestructive},
          {"meson test -C build --wrap=rm", kDestructive},
          {"meson devenv -C build rm -f v", kDestructive},
          {"meson devenv -C build", kUnreadable},
          {"meson subprojects foreach rm -f v", kDestructive},
          {"meson setup -Dc_args='-wrapper rm' build", kDestructive},
          {"meson setup -Dcpp_link_args=\"['-fplugin=p.so']\" build", kUnreadable},
          {"echo '[binaries]' > native.ini; meson setup --native-file native.ini build",
           kUnreadable},
          {"CC='rm -f v' meson setup build", kDestructive},
          // go's -exec, -toolexec, -vettool, its linker, its variables and
          // its own file of settings.
          {"go test -exec 'rm -f v' ./...", kDestructive},
          {"go test ./... -exec='rm -f v'", kDestructive},
          {"go test --exec='rm -f v' ./...", kDestructive},
          {"go run -exec rm .", kDestructive},
          {"go build -toolexec 'rm -f v' ./...", kDestructive},
          {"go vet -vettool=/bin/rm ./...", kDestructive},
          {"go build -ldflags='-linkmode=external -extld=rm' ./...", kDestructive},
          {"go build -ldflags \"all=-extldflags='-wrapper rm'\" ./...", kDestructive},
          {"go build -ldflags='-extldflags=-fplugin=p.so' ./...", kUnreadable},
          {"GOFLAGS=-toolexec=rm go build ./...", kDestructive},
          {"env GOFLAGS='-exec=rm' go test ./...", kDestructive},
          {"go env -w GOFLAGS=-toolexec=rm", kDestructive},
          {"go env -w CC=rm", kDestructive},
          {"CC=rm go build ./...", kDestructive},
          {"CGO_LDFLAGS='-fuse-ld=/bin/rm' go build ./...", kDestructive},
          {"echo x > tools/compile; GOROOT=. go build ./...", kUnreadable},
          // An option or a subcommand their tables do not list.
          {"cmake --no-such-option -S . -B build", kUnreadable},
          {"cmake --build build --no-such-option", kUnreadable},
          {"ctest --no-such-option", kUnreadable},
          {"ninja --no-such-option", kUnreadable},
          {"meson setup --no-such-option build", kUnreadable},
          {"meson compile -C build --suite unit", kUnreadable},
          {"meson no-such-subcommand", kUnreadable},
          {"go build -no-such-flag ./...", kUnreadable},
      },
      {
          "cmake -S . -B build",
          "cmake -S . -B build -DCMAKE_BUILD_TYPE=Release",
          "cmake -S . -B build -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON && cmake --build "
          "build -j 8",
          "cmake -S . -B build -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++",
          "cmake -B build -DCMAKE_C_COMPILER_LAUNCHER=ccache",
          "cmake --build build -- -k 0",
          "mkdir -p build && cd build && cmake .. && make -j4",
          "cmake -E make_directory build && cmake -E copy a.txt build/",
          "cmake -E echo rm",
          "cmake --install build --prefix dist",
          "ctest --test-dir build --output-on-failure",
          "cd build && ctest -j4 --output-on-failure -R Parser",
          "ninja -C build",
          "ninja -C build -t compdb > compile_commands.json",
          "ninja -t clean -g",
          "ninja -Cbuild -j8 -k0 --verb",
          "cmake -Wno-dev -LAH -S . -B build",
          "cmake --build build -j",
          "cmake --build build --parallel 8 --target all -v",
          "cmake --build build -j8 --config Release --clean-first",
          "cmake --install build --strip --component runtime",
          "ctest --test-dir build -VV --repeat until-fail:3 -E Slow",
          "meson setup --buildtype=release -Db_lto=true build",
          "meson setup --buildt release -Dwerror=true build",
          "meson compile -C build -j4 -v",
          "meson test -C build --suite unit --num-processes 4",
          "meson configure build -Doptimization=2",
          "meson install -C build --destdir /tmp/stage",
          "go vet -printf=false -composites=false ./...",
          "go test ./pkg -run TestGolden -args -update -v",
          "meson setup build && meson compile -C build",
          "meson test -C build --print-errorlogs",
          "CC=clang meson setup build",
          "go build ./...",
          "go vet ./...",
          "go test ./...",
          "go test -race -count=1 ./...",
          "go test -run TestParseConfig -v ./internal/config/",
          "go test ./... -cover",
          "go build -o bin/server ./cmd/server && ls -lh bin/",
          "go mod tidy",
          "go get github.com/stretchr/testify@v1.9.0",
          "go env GOPATH",
          "GOFLAGS=-mod=mod go build ./...",
          "CGO_ENABLED=0 GOOS=linux go build -ldflags='-s -w' -o app .",
      });
}

}  // namespace
}  // namespace vorandel_tools::policy::program_lines
