#include "main/panel/SPanelUmgebung.h"

SPanelUmgebung& SPanelUmgebung::gemeinsam() {
    static SPanelUmgebung u;
    return u;
}
