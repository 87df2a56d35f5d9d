# Fetches a package's Debian source into a folder, for the libraries that are cross-built for Windows.
# Sourced by the scripts that build them; needs apt-get and dpkg-source (dpkg-dev).

# Writes a private apt configuration under $1 that lists source packages from the same archives as
# the machine's own apt sources. Its lists and cache are its own, so the machine's apt state is
# neither read nor changed, and it works without root.
corvana_private_apt() {
  local dir=$1
  mkdir -p "$dir/sources.list.d" "$dir/lists/partial" "$dir/cache/archives/partial"
  : >"$dir/sources.list"
  rm -f "$dir/sources.list.d/"*.sources
  # One-line entries: each "deb ..." becomes "deb-src ..." with the same options, archive and suites.
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $file ]] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >>"$dir/sources.list"
  done
  # deb822 entries: the same stanzas with their type changed; stanzas without "deb" are dropped.
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f $file ]] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Enabled:[[:space:]]*no/ { next }
         /(^|\n)Types:([^\n]*[[:space:]])?deb([[:space:]]|$)/ {
           sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' \
      "$file" >"$dir/sources.list.d/$(basename "$file")"
  done
  cat >"$dir/apt.conf" <<CONF
Dir::Etc::SourceList "$dir/sources.list";
Dir::Etc::SourceParts "$dir/sources.list.d";
Dir::State::Lists "$dir/lists";
Dir::Cache "$dir/cache";
Debug::NoLocking "true";
CONF
  # As root, apt hands downloads to its own user, who may not reach a cache in root's home.
  if [[ $(id -u) -eq 0 ]]; then echo 'APT::Sandbox::User "root";' >>"$dir/apt.conf"; fi
}

# corvana_fetch_debian_source PACKAGE WORKDIR: unpacks the newest source version of PACKAGE that
# the mirror serves into WORKDIR and prints the unpacked folder's path. A list can name a version
# whose files are already gone from the mirror, so each listed version is tried in turn.
corvana_fetch_debian_source() {
  local package=$1 work=$2 apt_dir="$2/apt"
  corvana_private_apt "$apt_dir"
  export APT_CONFIG="$apt_dir/apt.conf"
  # Archives that carry no sources are not fatal: the look-up below says whether any had this one.
  apt-get -q update >&2 || echo "warning: some source lists could not be read" >&2
  local versions version
  versions=$(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -u -r -V)
  [[ -n $versions ]] || { echo "error: no source package $package is listed" >&2; return 1; }
  for version in $versions; do
    rm -rf "$work/src" && mkdir -p "$work/src"
    if (cd "$work/src" && apt-get -q source --only-source "$package=$version" >&2); then
      unset APT_CONFIG
      find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "$package-*" -print -quit
      return 0
    fi
    echo "warning: $package $version could not be fetched; trying the next version" >&2
  done
  unset APT_CONFIG
  echo "error: no listed version of $package could be fetched" >&2
  return 1
}
