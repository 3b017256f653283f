#pragma once

#include "tests/hilfe/QtTestHilfe.h"
