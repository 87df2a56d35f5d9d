#!/usr/bin/env bash
# The installed copy as a host's developer meets it: `cmake --install` lays out exactly the
# library with its version links, the header, the shader files, the companions, the viewer and the
# two package files, none of it pointing into the build tree. Moved to another folder, it still
# builds the viewer's sources, once through pkg-config and once through find_package, and each of
# those viewers, like the installed one, shows the test camera with its overlay, which the library
# draws only when it has found its shader files.
#
# usage: installed_copy_serves_hosts.sh BUILD SOURCE CAMERA FFMPEG [SANITIZERS]
set -u

build=$1
source_dir=$2
camera=$3
ffmpeg=$4
# A library built with sanitizers needs hosts built with them.
host_flags=()
[[ -n ${5:-} ]] && host_flags=("-fsanitize=$5")

work=$(mktemp -d)
viewer_pid=''
trap 'stop "$viewer_pid"; stop "$camera_pid"; stop "$xvfb_pid"; rm -rf "$work"' EXIT

# shellcheck source=SCRIPTDIR/../support/checks.sh
source "$source_dir/tests/support/checks.sh"
# shellcheck source=SCRIPTDIR/../support/camera_and_display.sh
source "$source_dir/tests/support/camera_and_display.sh"

# The installed tree is moved before anything uses it, so that only relative paths can hold.
cmake --install "$build" --prefix "$work/installed" >"$work/install.log" 2>&1 ||
  { echo "cmake --install failed: $(tail -n 5 "$work/install.log")"; exit 1; }
mv "$work/installed" "$work/prefix"
prefix=$(cd "$work/prefix" && pwd -P)

expected_files=(
  bin/corvana-viewer
  bin/texture_ps.fxo
  bin/texture_vs.fxo
  include/corvana/corvana.h
  lib/cmake/Corvana/CorvanaConfig.cmake
  lib/cmake/Corvana/CorvanaConfigVersion.cmake
  lib/cmake/Corvana/CorvanaTargets-release.cmake
  lib/cmake/Corvana/CorvanaTargets.cmake
  lib/libKelvaro.so
  lib/libSonvelt.so
  lib/libcorvana.so
  lib/libcorvana.so.1
  lib/libcorvana.so.1.0.0
  lib/pkgconfig/corvana.pc
)
# exactly_the_files: the tree holds the expected files and nothing else, tests' libraries and the
# test camera above all. A build without a build type names its targets' file without one.
exactly_the_files() {
  local found
  found=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||; s|Targets-noconfig|Targets-release|' |
          LC_ALL=C sort)
  local wanted
  wanted=$(printf '%s\n' "${expected_files[@]}" | LC_ALL=C sort)
  [[ $found == "$wanted" ]] || {
    diff <(echo "$wanted") <(echo "$found") | sed -n 's/^</missing:/p; s/^>/unexpected:/p'
    return 1
  }
}
check "installs exactly the library, header, shaders, companions, viewer and packages" \
  exactly_the_files

# versioned: the library answers to its SONAME, through links that lead to the one file.
versioned() {
  local soname
  soname=$(readelf -d "$prefix/lib/libcorvana.so.1.0.0" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [[ $soname == libcorvana.so.1 && $(readlink "$prefix/lib/libcorvana.so") == libcorvana.so.1 &&
     $(readlink "$prefix/lib/libcorvana.so.1") == libcorvana.so.1.0.0 ]] || {
    echo "SONAME '$soname', links $(readlink "$prefix/lib/libcorvana.so")" \
         "$(readlink "$prefix/lib/libcorvana.so.1")"
    return 1
  }
}
check "gives the library its SONAME and version links" versioned

# run_path FILE: the run path that FILE asks for, empty when it asks for none.
run_path() {
  readelf -d "$1" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p'
}
# run_paths_stay_inside: the library finds its companions beside itself and the viewer finds the
# library from where it lies, wherever the tree is.
run_paths_stay_inside() {
  local library viewer
  library=$(run_path "$prefix/lib/libcorvana.so.1.0.0")
  viewer=$(run_path "$prefix/bin/corvana-viewer")
  [[ $library == "\$ORIGIN" && $viewer == "\$ORIGIN/../lib" ]] || {
    echo "run paths: library '$library', viewer '$viewer'"
    return 1
  }
}
check "sets run paths relative to the installed files" run_paths_stay_inside

# nothing_of_the_build: no installed file names the build or the source tree.
nothing_of_the_build() {
  local named
  named=$(grep -rlF -e "$build" -e "$source_dir" "$prefix/include" "$prefix/lib/cmake" \
          "$prefix/lib/pkgconfig")
  local file
  for file in "$prefix"/lib/*.so* "$prefix/bin/corvana-viewer"; do
    run_path "$file" | grep -qF -e "$build" -e "$source_dir" && named+=" $file"
  done
  [[ -z $named ]] || { echo "named the build in: $named"; return 1; }
}
check "names nothing of the build tree" nothing_of_the_build

# resolves_inside PROGRAM: the dynamic linker finds every library PROGRAM needs, and Corvana's in
# the moved tree.
resolves_inside() {
  local libraries corvana
  libraries=$(ldd "$1") || { echo "ldd $1 failed"; return 1; }
  corvana=$(sed -n 's/^\s*libcorvana\.so\.1 => \(.*\) (0x[0-9a-f]*)$/\1/p' <<<"$libraries")
  if grep -q 'not found' <<<"$libraries" ||
     [[ -z $corvana || $(realpath "$corvana") != "$prefix/lib/libcorvana.so.1.0.0" ]]; then
    echo "$1: $(grep -e 'not found' -e corvana <<<"$libraries")"
    return 1
  fi
}
check "the installed viewer loads the installed library" resolves_inside "$prefix/bin/corvana-viewer"
# The companions are loaded by name at run time: everything they need must be found as well.
companions_resolve() {
  ! ldd "$prefix/lib/libKelvaro.so" "$prefix/lib/libSonvelt.so" | grep 'not found'
}
check "the companions find what they need" companions_resolve

# The viewer's sources, built as a host builds them.
viewer_sources=("$source_dir/examples/viewer/viewer.c" "$source_dir/examples/viewer/window_x11.c")
build_with_pkg_config() {
  export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
  local flags
  read -r -a flags < <(pkg-config --cflags --libs corvana x11) || return 1
  mkdir -p "$work/pkg-config"
  if ! cc -std=c11 -O2 "${host_flags[@]}" -o "$work/pkg-config/corvana-viewer" \
       "${viewer_sources[@]}" "${flags[@]}" -Wl,-rpath,"$(pkg-config --variable=libdir corvana)" \
       >"$work/pkg-config.log" 2>&1; then
    tail -n 5 "$work/pkg-config.log"
    return 1
  fi
  # As a host does, the shader files beside the program.
  cp "$(pkg-config --variable=shaderdir corvana)"/texture_{vs,ps}.fxo "$work/pkg-config/"
}
check "builds the viewer through pkg-config" build_with_pkg_config
build_with_find_package() {
  local sanitize=${host_flags[*]:-}
  {
    cmake -S "$source_dir/examples/viewer" -B "$work/find-package" -G Ninja \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="$sanitize" \
      -DCMAKE_EXE_LINKER_FLAGS="$sanitize" &&
      cmake --build "$work/find-package"
  } >"$work/find-package.log" 2>&1 || {
    tail -n 5 "$work/find-package.log"
    return 1
  }
}
check "builds the viewer through find_package" build_with_find_package

start_camera "$camera" "$work" || exit 1
start_xvfb "$work" || exit 1

# centre_mark_shown WINDOW: the viewer's overlay, a translucent white cross around the middle of the
# picture, is drawn. The test picture's bars run from top to bottom, so without the mark the row
# under its right arm matches the row just above it; the arm lightens it, least over a white bar,
# which moves on within seconds.
centre_mark_shown() {
  local lighter=0
  for _ in $(seq 50); do
    lighter=$("$ffmpeg" -nostdin -v error -f x11grab -draw_mouse 0 -window_id "$1" -i "$DISPLAY" \
                -frames:v 1 -vf 'crop=20:6:491:265,format=gray' -f rawvideo - |
              od -An -v -tu1 -w20 |
              awk 'NR == 1 { split($0, above) } NR == 6 { for (i = 1; i <= 20; ++i) sum += $i - above[i] }
                   END { print int(sum / 20) }')
    ((lighter > 25)) && return 0
    sleep 0.1
  done
  echo "the row under the mark's arm is lighter by only $lighter than the row above it"
  return 1
}
# shows_the_camera PROGRAM: PROGRAM loads the installed library, shows the camera with its overlay
# and ends cleanly when told to stop.
shows_the_camera() {
  resolves_inside "$1" || return 1
  "$1" "rtsp://127.0.0.1:$port/h264" 2>"$work/viewer.err" &
  viewer_pid=$!
  local window
  window=$(viewer_window "$viewer_pid") || {
    echo "no viewer window: $(cat "$work/viewer.err")"
    return 1
  }
  local shown=0
  centre_mark_shown "$window" || shown=1
  kill -TERM "$viewer_pid"
  wait "$viewer_pid"
  local status=$?
  viewer_pid=
  ((status == 0)) || { echo "status $status: $(cat "$work/viewer.err")"; return 1; }
  return "$shown"
}
check "the installed viewer shows the camera" shows_the_camera "$prefix/bin/corvana-viewer"
check "the viewer built through pkg-config shows the camera" \
  shows_the_camera "$work/pkg-config/corvana-viewer"
check "the viewer built through find_package shows the camera" \
  shows_the_camera "$work/find-package/corvana-viewer"

checks_report
