#!/usr/bin/env bash
# The choice of qemu's accelerator (tools/vm-accel.sh) against a table of the
# facts it reads, with no virtual machine: the probe is replaced by a stub
# that counts its boots.
set -uo pipefail
cd "$(dirname "$0")/../.."
. tools/vm-accel.sh

failures=0
check() {
    local what=$1 want=$2 got=$3
    if [ "$got" != "$want" ]; then
        echo "FAIL: $what: want '$want', got '$got'"
        failures=$((failures + 1))
    fi
}

# forced device flags probe -> the choice's first word ("probe" when the
# facts alone cannot tell)
while read -r forced device flags probe want; do
    [ "$forced" = - ] && forced=
    [ "$probe" = - ] && probe=
    got=$(vm_accel_decide "$forced" "$device" "$flags" "$probe")
    check "decide forced=$forced device=$device flags=$flags probe=$probe" "$want" "${got%%:*}"
done <<'TABLE'
-   no  no  -    tcg
-   no  yes -    tcg
-   yes no  -    tcg
-   yes yes -    probe
-   yes yes ok   kvm
-   yes yes fail tcg
-   no  yes ok   tcg
tcg yes yes ok   tcg
tcg no  no  -    tcg
kvm no  no  -    kvm
kvm yes yes fail kvm
TABLE

vm_accel_decide bogus yes yes ok >/dev/null 2>&1
check "an unknown VELTRIX_VM_ACCEL is a usage error" 2 $?

check "qemu's arguments under KVM" "-accel kvm -cpu host" "$(vm_accel_args "kvm: why")"
check "qemu's arguments under TCG" "-accel tcg,thread=multi -cpu max" "$(vm_accel_args "tcg: why")"

# The whole choice with stubbed facts: the probe boots once per host boot,
# and only when the device and the processor's flags are both there.
export VELTRIX_VM_ACCEL_CACHE
VELTRIX_VM_ACCEL_CACHE=$(mktemp -u)
boots=$(mktemp)
trap 'rm -f "$VELTRIX_VM_ACCEL_CACHE" "$boots"' EXIT
fake_device=yes fake_flags=yes fake_probe=fail
vm_accel_device() { echo "$fake_device"; }
vm_accel_flags() { echo "$fake_flags"; }
vm_accel_probe() { echo boot >>"$boots"; echo "$fake_probe"; }

unset VELTRIX_VM_ACCEL
check "a KVM that hangs falls back to TCG" tcg "$(c=$(vm_accel_choose k); echo "${c%%:*}")"
check "the verdict is kept" tcg "$(c=$(vm_accel_choose k); echo "${c%%:*}")"
check "one probe boot for two machines" 1 "$(wc -l <"$boots")"

rm -f "$VELTRIX_VM_ACCEL_CACHE"; : >"$boots"; fake_probe=ok
check "a KVM that boots is used" kvm "$(c=$(vm_accel_choose k); echo "${c%%:*}")"
echo "stale-boot-id fail" >"$VELTRIX_VM_ACCEL_CACHE"
check "a verdict from another boot is not trusted" kvm "$(c=$(vm_accel_choose k); echo "${c%%:*}")"
check "which took a probe boot each" 2 "$(wc -l <"$boots")"

: >"$boots"; fake_flags=no
check "no vmx/svm: TCG without a probe" tcg "$(c=$(vm_accel_choose k); echo "${c%%:*}")"
check "and no probe boot" 0 "$(wc -l <"$boots")"

fake_flags=yes
check "VELTRIX_VM_ACCEL=tcg wins over a working KVM" tcg \
    "$(c=$(VELTRIX_VM_ACCEL=tcg vm_accel_choose k); echo "${c%%:*}")"
VELTRIX_VM_ACCEL=Kvm vm_accel_choose k >/dev/null 2>&1
check "VELTRIX_VM_ACCEL=Kvm is refused" 2 $?

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "vm-accel: all cases passed"
