/*
 * Words a failed time set; status 0x0102 ends the text as "00000102".
 */
#include "session/failuretexts.h"

QString TimeSetError(uint16_t status) {
    return QStringLiteral("CAN'T SET TIME + DATE ") + QString::asprintf("%08X", status);
}
