# Installs the Debian packages that are missing; a machine that has them all is left alone.
corvana_install_packages() {
  local missing=() package
  for package in "$@"; do
    [[ $(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null) == ii* ]] ||
      missing+=("$package")
  done
  ((${#missing[@]} > 0)) || return 0
  echo "Installing ${missing[*]}" >&2
  local sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  local apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=600)
  "${apt[@]}" update
  "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
}

# Installs what the Linux build, its tests and the demo need, and the packages named.
corvana_install_linux_packages() {
  # The decoder needs FFmpeg's libraries. The test camera is GStreamer's RTSP server with the
  # elements that encode its four codecs and its audio; the ffmpeg program makes the decoder's test
  # streams at build time, checks what the camera serves and what we receive from it, and takes
  # the demo's screenshots. The camera's clock over its picture is GStreamer's Pango overlay.
  local packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libssl-dev
                  libavcodec-dev libavutil-dev libswscale-dev ffmpeg)
  packages+=(libgstrtspserver-1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
             gstreamer1.0-plugins-ugly gstreamer1.0-plugins-bad gstreamer1.0-libav gstreamer1.0-x)
  # The graphics layer draws with Cairo, Pango and libyuv and shows its pictures over XCB; the render
  # tests run it on a private Xvfb server, with a font that has the glyphs they draw.
  packages+=(libxcb1-dev libxcb-shm0-dev libyuv-dev libcairo2-dev libpango1.0-dev libjpeg-dev xvfb
             fonts-dejavu-core)
  # The viewer opens its window with Xlib; without a display the demo finds that window on its own
  # Xvfb server with xwininfo.
  packages+=(libx11-dev x11-utils)
  # The thermal readings' test makes a locale with a decimal comma from the locale sources.
  packages+=(locales)
  # Wave input records through ALSA; its tests feed a tone through ALSA's file plugin.
  packages+=(libasound2-dev)
  corvana_install_packages "${packages[@]}" "$@"
}

# Installs what the Windows build and its runs under Wine need besides the Linux build's packages.
corvana_install_windows_packages() {
  # googletest brings its sources, built with the cross-compiler; dpkg-dev, perl and make serve the
  # cross-builds of OpenSSL and FFmpeg from Debian's source, and nasm FFmpeg's.
  corvana_install_linux_packages g++-mingw-w64-x86-64-posix googletest wine wine64 dpkg-dev perl \
    make nasm "$@"
}
