#!/usr/bin/env bash
# The polkit action the package ships for the clock names file: valid against
# polkit's DTD, asking an administrator (never granted without), and naming
# the writer at the path it is installed under.
#
#   tools/check-policy.sh POLICY [WRITER]
#
# POLICY is the installed .policy file, or the .policy.in of the sources
# (WRITER, default /usr/libexec/veltrix-clock-names, stands for the path
# the install step puts in). Exit 77 (skipped) without xmllint or the DTD.
set -euo pipefail
policy=$1
writer=${2:-/usr/libexec/veltrix-clock-names}
dtd=/usr/share/polkit-1/policyconfig-1.dtd
command -v xmllint >/dev/null || { echo "xmllint is missing (libxml2-utils)"; exit 77; }
[ -r "$dtd" ] || { echo "$dtd is missing (polkitd)"; exit 77; }

checked=$(mktemp)
trap 'rm -f "$checked"' EXIT
sed "s|@VELTRIX_INSTALLED_LIBEXECDIR@/veltrix-clock-names|$writer|" "$policy" >"$checked"

failed=0
fail() { echo "$policy: $*" >&2; failed=1; }
xmllint --noout --dtdvalid "$dtd" "$checked" || fail "not valid against $dtd"
action='example.veltrix_clock.clock-names'
value() { xmllint --xpath "string($1)" "$checked"; }
[ "$(value "count(//action)")" = 1 ] || fail "holds more or less than one action"
[ "$(value "//action/@id")" = "$action" ] || fail "the action is not $action"
[ "$(value "//action/annotate[@key='org.freedesktop.policykit.exec.path']")" = "$writer" ] ||
    fail "the action does not name $writer"
for who in allow_any allow_inactive allow_active; do
    given=$(value "//action/defaults/$who")
    [ "$given" = auth_admin ] || [ "$given" = auth_admin_keep ] ||
        fail "$who does not ask for an administrator"
done
for tag in description message; do
    [ -n "$(value "//action/$tag[not(@xml:lang)]")" ] || fail "no English $tag"
    [ -n "$(value "//action/$tag[@xml:lang='de']")" ] || fail "no German $tag"
done
exit $failed
