#include "io/console.h"

#include <gtest/gtest.h>
