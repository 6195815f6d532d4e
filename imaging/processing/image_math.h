#pragma once
// Image arithmetic and logic: thirteen byte-wise operations on the whole
// pixel memory of two images of equal size and format (or, for Multiply and
// Divide, of one image), padding included.
#include "imaging/processing/image_kernel.h"

#include <cstdint>

class TzalImageMath : public TzalImageKernel {
public:
    enum Operation : uint8_t {
        OP_ADD = 0,
        OP_AND = 1,
        OP_BITWISE_AND = 2,
        OP_AVERAGE = 3,
        OP_BLEND = 4,
        OP_DIFFERENCE = 5,
        OP_DIVIDE = 6,
        OP_EQUAL = 7,
        OP_GREATER_THAN = 8,
        OP_MULTIPLY = 9,
        OP_BITWISE_OR = 10,
        OP_SUBTRACT = 11,
        OP_BITWISE_XOR = 12,
    };

    TzalImageMath();

    double Factor(uint16_t index) const { return index < 5 ? factor_[index] : 0; }
    // Clamped to 0..255 (NaN becomes 0); an index of 5 or more is ignored.
    void SetFactor(uint16_t index, double value);

    // Runs one operation into ResultImage (made, or replaced when it does
    // not match source 0) and returns it; nullptr when Error is set.
    TzalImage* Execute(uint8_t operation);

private:
    bool Prepare(uint8_t operation);
    void Run(uint8_t operation);

    double factor_[5] = {1, 1, 1, 1, 1};
};
