#!/usr/bin/env bash
# The Debian package as a user gets it: built by CPack from this build folder, checked by
# lintian, installed with apt-get, run from /usr/bin (by root, and by an ordinary user against
# the engine simulator, with no --dir), then removed. Needs root or sudo without a password;
# skipped otherwise, and skipped where a velmofax package is installed already (it is not this
# test's to replace or remove). Every step is bounded in time; whatever happens, the package,
# the user made for the test and the simulator go again.
#   debian_package_test.sh BUILD_DIR ENGINE_SIMULATOR PROJECT_VERSION
set -euo pipefail
build_dir=$(realpath "$1")
simulator=$(realpath "$2")
version=$3
skip=77
user=velmofax-ci

as_root=()
if [[ $(id -u) -ne 0 ]]; then
    if ! sudo -n true 2>/dev/null; then
        echo "skipped: installing a package needs root, or sudo without a password"
        exit $skip
    fi
    as_root=(sudo -n)
fi
step() { printf '\n=== %s\n' "$*"; }
fail() {
    echo "FAIL: $*"
    exit 1
}

# One run at a time on a machine: the package and the test user are the machine's.
exec 9>"${TMPDIR:-/tmp}/velmofax-debian-package-test.lock"
if ! flock -w 900 9; then
    fail "another run of this test holds the lock for too long"
fi
if dpkg-query -W -f='${Status}' velmofax 2>/dev/null | grep -q 'install ok installed'; then
    echo "skipped: a velmofax package is installed on this machine already;" \
        "remove it (apt-get remove velmofax) to run this test"
    exit $skip
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/velmofax-package.XXXXXX")
# The test user reaches its home and the keyword file below.
chmod 755 "$work"
installed=false
user_made=false
simulator_pid=
shared_engines=/usr/bin/velmofaxengines.ini
cleanup() {
    local status=$?
    set +e
    if [[ -n $simulator_pid ]]; then
        kill "$simulator_pid" 2>/dev/null
        wait "$simulator_pid" 2>/dev/null
    fi
    if $installed; then
        "${as_root[@]}" rm -f "$shared_engines"
        echo "=== removing the package"
        "${as_root[@]}" timeout 300 env DEBIAN_FRONTEND=noninteractive \
            apt-get purge -y -q -o DPkg::Lock::Timeout=120 velmofax >"$work/remove.log" 2>&1 ||
            { cat "$work/remove.log"; status=1; }
        if [[ -e /usr/bin/velmofax-cli ]]; then
            echo "FAIL: /usr/bin/velmofax-cli is still there after the package was removed"
            status=1
        fi
    fi
    if $user_made; then
        "${as_root[@]}" userdel "$user" 2>/dev/null
    fi
    "${as_root[@]}" rm -rf "$work"
    exit $status
}
trap cleanup EXIT

step "building the package (cpack -G DEB)"
(cd "$work" && timeout 600 cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/package" \
    >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
debs=("$work"/package/velmofax_"$version"-*_*.deb)
[[ -f ${debs[0]} ]] || { cat "$work/cpack.log"; fail "no velmofax_${version}-*.deb was made"; }
deb=${debs[0]}
echo "$(basename "$deb"): $(du -h "$deb" | cut -f1)"
dpkg-deb --field "$deb" Package Version Depends Recommends
# The package holds what a user expects, where the system looks for it.
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for path in ./usr/bin/velmofax ./usr/bin/velmofax-cli \
    ./usr/share/man/man1/velmofax.1.gz ./usr/share/man/man1/velmofax-cli.1.gz \
    ./usr/share/bash-completion/completions/velmofax-cli \
    ./usr/share/applications/velmofax.desktop ./usr/share/metainfo/velmofax.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/velmofax.svg \
    ./usr/share/icons/hicolor/48x48/apps/velmofax.png \
    ./usr/share/doc/velmofax/copyright ./usr/share/doc/velmofax/changelog.Debian.gz; do
    grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
if grep -vE '^\./usr/' <<<"$contents" | grep -qvxE '\./|\./usr/'; then
    fail "the package installs outside /usr: $(grep -vE '^\./usr/' <<<"$contents")"
fi
dpkg-deb --field "$deb" Depends | grep -q libqt6webenginecore6 ||
    fail "Depends lacks the browser engine's libraries"

step "lintian"
# Errors fail the test; warnings and the rest are shown.
if ! timeout 600 lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1 | tee "$work/lintian.log"; then
    fail "lintian reports errors"
fi

step "installing it (apt-get install ./$(basename "$deb"))"
# apt reads local packages as its own unprivileged user.
chmod 755 "$work/package"
chmod 644 "$deb"
installed=true
"${as_root[@]}" timeout 600 env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=120 "$deb" \
    >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "apt-get install failed"; }
tail -n 3 "$work/install.log"

step "velmofax-cli and velmofax from /usr/bin"
[[ $(command -v velmofax-cli) == /usr/bin/velmofax-cli ]] || fail "velmofax-cli is not /usr/bin's"
/usr/bin/velmofax-cli --version | tee "$work/version.txt"
grep -qE "^velmofax-cli ${version//./\\.}( |$)" "$work/version.txt" || fail "velmofax-cli --version"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/velmofax --version |
    grep -qE "^velmofax ${version//./\\.}( |$)" || fail "velmofax --version without a display"
numbers=$(printf 'ACME 传真：0755-12345678\r\nFAX:(021)55551235\r\n' | iconv -f UTF-8 -t GBK |
    /usr/bin/velmofax-cli extract)
echo "$numbers"
[[ $numbers == $'0755-12345678\n021-55551235' ]] || fail "velmofax-cli extract: '$numbers'"
# Some container images tell dpkg to leave out manual pages (/etc/dpkg/dpkg.cfg.d); there is
# nothing to look up then.
if [[ -e /usr/share/man/man1/velmofax-cli.1.gz ]]; then
    MANWIDTH=80 MANPAGER=cat man velmofax-cli 2>/dev/null |
        grep -q 'velmofax-cli - harvest fax numbers' ||
        fail "man velmofax-cli does not show the installed page"
else
    echo "(dpkg leaves out manual pages on this machine)"
fi

step "an ordinary user's harvest against the engine simulator, without --dir"
if ! id "$user" >/dev/null 2>&1; then
    "${as_root[@]}" useradd --system --no-create-home --home-dir "$work/home" \
        --shell /usr/sbin/nologin "$user"
    user_made=true
fi
home=$work/home
"${as_root[@]}" mkdir -p "$home"
"${as_root[@]}" chown "$user:" "$home"
"${as_root[@]}" chmod 700 "$home"
data=$home/.local/share/velmofax

# The simulator listens on 127.0.0.1; its engines file is put beside the installed program, as
# an administrator would, so the user (who has none) gets it as the default.
timeout 900 "$simulator" --dir "$work" --hang-seconds 5 >"$work/simulator.log" 2>&1 &
simulator_pid=$!
port=
for ((tries = 0; tries < 300; tries++)); do
    if grep -q '^velmofaxengines.ini written' "$work/simulator.log"; then
        port=$(sed -n 's/^Baidu\t127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/simulator.log")
        break
    fi
    kill -0 "$simulator_pid" 2>/dev/null || break
    sleep 0.1
done
[[ -n $port ]] || { cat "$work/simulator.log"; fail "the engine simulator did not start"; }
"${as_root[@]}" install -m 644 "$work/velmofaxengines.ini" "$shared_engines"
selector=http://127.0.0.1:$port
printf '深圳 机械 传真: pages=2\r\n' | iconv -f UTF-8 -t GBK >"$work/keywords.txt"
chmod 644 "$work/keywords.txt"

# The user's own environment, nothing of root's: a login would give no more.
user_env=(env -i "HOME=$home" "PATH=/usr/bin:/bin" "USER=$user" "LOGNAME=$user" "LANG=C.UTF-8")
# The browser engine's sandbox needs user namespaces, which some containers do not give; only
# then is it turned off, for this test's run.
if ! "${as_root[@]}" runuser -u "$user" -- unshare --user --map-root-user true 2>/dev/null; then
    echo "(no user namespaces here: the browser engine runs without its sandbox)"
    user_env+=(QTWEBENGINE_DISABLE_SANDBOX=1)
fi
run_as_user() { "${as_root[@]}" runuser -u "$user" -- "${user_env[@]}" "$@"; }

run_as_user /usr/bin/velmofax-cli --help | tail -n 1
set +e
run_as_user timeout 600 /usr/bin/velmofax-cli harvest --engine "$selector" \
    --keywords "$work/keywords.txt" --interval 1 --no-connectivity-check \
    >"$work/harvest.out" 2>"$work/harvest.err"
status=$?
set -e
cat "$work/harvest.err"
echo "numbers: $(wc -l <"$work/harvest.out")"
((status == 0)) || fail "the user's harvest ended with exit status $status"
[[ -s $work/harvest.out ]] || fail "the user's harvest printed no numbers"
grep -qvE '^[0-9][-0-9]+$' "$work/harvest.out" && fail "not numbers: $(cat "$work/harvest.out")"

# The files went to the user's data folder, made private on first use; nothing beside the
# program.
"${as_root[@]}" test -f "$data/velmofaxscan.ini" ||
    fail "no progress file in $data: $("${as_root[@]}" find "$home" -ls)"
first_line=$("${as_root[@]}" head -n 1 "$data/velmofaxscan.ini" | tr -d '\r')
[[ $first_line == "$selector" ]] || fail "the progress file's engine is '$first_line'"
[[ $("${as_root[@]}" stat -c '%a %U' "$data") == "700 $user" ]] ||
    fail "$data is $("${as_root[@]}" stat -c '%a %U' "$data"), not 700 $user"
[[ ! -e /usr/bin/velmofaxscan.ini ]] || fail "a progress file was written to /usr/bin"
echo "progress file: $data/velmofaxscan.ini, folder mode 700"
echo "the package installs, runs and is removed cleanly"
