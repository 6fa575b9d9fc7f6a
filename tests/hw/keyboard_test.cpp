#include <gtest/gtest.h>

#include "hw/machine.h"
