#pragma once
// The 24 bands, "Band 1" .. "Band 24" with band numbers 0..23; band b owns parameter indices 7b .. 7b + 6
// when the array is the first thing registered with its owner.

#include "framework/ParameterSetArray.h"
#include "product/EQParameterSet.h"

class EQParameterSetArray : public ParameterSetArray<EQParameterSet> {
public:
    static constexpr int kBandCount = 24;
    static constexpr int kParametersPerBand = 7;

    // Creates the bands in order, each registering its parameters with owner. Thread: main.
    explicit EQParameterSetArray(GenericParameterOwner* owner);

    // initializeDefinitions of every band, in order. Thread: main.
    void initializeDefinitions();
};
