// Precompiled for the test programs and their fixtures: the Qt set of the
// libraries plus GoogleTest/GoogleMock, which every test unit includes.
#pragma once
#include "velk_pch_qt.h"
#ifdef __cplusplus
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#endif
