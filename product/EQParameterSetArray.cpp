/*
 * Creates and initialises the 24 band parameter sets, named from "Band 1" while their band numbers
 * count from 0.
 */
#include "product/EQParameterSetArray.h"

#include <string>

EQParameterSetArray::EQParameterSetArray(GenericParameterOwner* owner) {
    for (int band = 0; band < kBandCount; ++band)
        addSet(owner, "Band " + std::to_string(band + 1), band);
}

void EQParameterSetArray::initializeDefinitions() {
    for (int band = 0; band < setCount(); ++band)
        (*this)[band].initializeDefinitions();
}
