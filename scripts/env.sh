# Sourced by the run and test scripts.
# Qt WebEngine's sandbox refuses to run as root; only then is it turned off, and only for
# processes these scripts start.
if [[ $(id -u) -eq 0 ]]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
# Chromium inside Qt WebEngine should not try to reach the network on its own.
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:-} --disable-background-networking --disable-component-update"
