#include "ui/tables/ControlDescriptions.h"

#include <gtest/gtest.h>

TEST (ControlDescriptions, Placeholder) {}
