#pragma once

#include <array>

namespace lumvar::throb
{
constexpr int shapeRows = 18, shapeLength = 256;
constexpr int styleRows = 8, shaperLength = 1025;   // entry n stands for the input n / 64 - 8

using ShapeTable = std::array<std::array<float, shapeLength>, shapeRows>;
using ShaperTable = std::array<std::array<float, shaperLength>, styleRows>;

/** One cycle of each drawn shape, built once on first use. */
const ShapeTable& shapeTable();
/** The transfer curve of each analog style 1..8 (row 0 is style 1), built once on first use. */
const ShaperTable& shaperTable();

/** The compressor, floor and timing record of an analog style. */
struct StyleRecord
{
    float threshold, ratio, knee, makeUp, floorDb, attackMs, releaseMs;
    bool driveByOutput;
};

/** The level-following bias of an analog style; only two styles carry one. */
struct BiasRecord
{
    float amount, exponent, closedFloorDb;
    bool blockBeforeBias;
};

extern const StyleRecord styleTable[styleRows];
extern const BiasRecord biasTable[styleRows];
} // namespace lumvar::throb
