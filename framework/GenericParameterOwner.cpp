/*
 * Appends each non-null responder to the list; duplicates are kept, and none is owned.
 */
#include "framework/GenericParameterOwner.h"

void GenericParameterResponder::addResponder(GenericParameterResponder* responder) {
    if (responder) responders_.push_back(responder);
}
