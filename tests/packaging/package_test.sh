#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the Debian package with lintian, which must find no error in it, then installs it into
# a fresh minimal Debian root (mmdebstrap --variant=minbase)
# with apt, so that Depends must bring every library it needs, and runs the installed
# programs from PATH there. Slow (a few minutes) and needs root, so it runs only when asked:
#   RETRACE_PACKAGE_TEST=1 package_test.sh BUILD/retrace_VERSION_ARCH.deb
# Exits 77 (skipped) otherwise, or when root, mmdebstrap or lintian is missing.
set -euo pipefail
deb=${1:?usage: package_test.sh PACKAGE.deb}
if [[ -z ${RETRACE_PACKAGE_TEST:-} ]]; then
    echo "package test: skipped (set RETRACE_PACKAGE_TEST=1 to run it; it needs root)"; exit 77
fi
if [[ $(id -u) != 0 ]] || ! command -v mmdebstrap >/dev/null || ! command -v lintian >/dev/null; then
    echo "package test: skipped (needs root, mmdebstrap and lintian)"; exit 77
fi
[[ -f $deb ]] || { echo "package test: no package $deb (make deb first)"; exit 1; }

# Debian's own checks of the package: every tag shown, and an error fails the test.
echo "package test: lintian $deb"
lintian --fail-on error --display-info --pedantic "$deb" 2>/dev/null \
    || { echo "package test: lintian finds errors in the package"; exit 1; }

work=$(mktemp -d /tmp/retrace-package-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
root=$work/root

# This machine's apt sources, so the root gets the same release and mirror.
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [[ -s $f ]] && sources+=("$f")
done
echo "package test: making a minimal Debian root in $root"
mmdebstrap --variant=minbase --include=man-db bookworm "$root" "${sources[@]}" \
    >"$work/mmdebstrap.log" 2>&1 || { tail -20 "$work/mmdebstrap.log"; exit 1; }
cp "$deb" "$root/tmp/"
package=/tmp/$(basename "$deb")

# Mounts in a namespace of their own, gone with it; the checks run as a login shell would.
unshare --mount --propagation private bash -euo pipefail -c '
    root=$1 package=$2
    mount -t proc proc "$root/proc"; mount --rbind /dev "$root/dev"; mount --rbind /sys "$root/sys"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    exec chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb \
        PATH=/usr/local/bin:/usr/bin:/bin:/usr/games /bin/bash -euo pipefail -c "
        apt-get update -q >/dev/null
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q $package >/tmp/apt.log 2>&1 \
            || { tail -20 /tmp/apt.log; exit 1; }
        cd /tmp
        set -x
        retrace --version
        command -v intro roster
        retrace capture intro --frames 5 --video x.mp4
        test -s x.mp4
        retrace export intro intro.img
        retrace check intro.img
        retrace web intro.img -o page
        test -s page/index.html -a -s page/intro.js -a -s page/intro.wasm
        man -w retrace
        man -w intro
        test -f /usr/share/bash-completion/completions/retrace
        test -f /usr/share/applications/retrace-intro.desktop
        test -f /usr/share/icons/hicolor/48x48/apps/retrace-intro.png -a -f /usr/share/icons/hicolor/256x256/apps/retrace-roster.png
        apt-get remove -y -q retrace >/dev/null
        hash -r; ! command -v retrace  # bash remembers where it found retrace
    "
' bash "$root" "$package"
echo "package test: the package installed, ran and removed cleanly"
