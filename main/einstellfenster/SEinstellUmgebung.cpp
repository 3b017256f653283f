/*
 * Hands out one process-wide settings environment, built on the first call.
 */
#include "main/einstellfenster/SEinstellUmgebung.h"

SEinstellUmgebung& SEinstellUmgebung::gemeinsam() {
    static SEinstellUmgebung u;
    return u;
}
