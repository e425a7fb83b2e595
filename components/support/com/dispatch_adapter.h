#pragma once

#include <drvtest/component_abi.h>

#include <oaidl.h>

namespace comserver {

// An IDispatch over a component object, translating every call between the
// platform's forms (reversed VARIANTARGs, BSTRs, the named DISPID_PROPERTYPUT
// argument, EXCEPINFO) and the component ABI's. Takes over one reference to
// `object`; returns an interface with one reference, or null when out of
// memory (the object is then released).
IDispatch* makeDispatchAdapter(dt_object* object);

// References this server hands out and has not got back (adapters, class
// factories, server locks), for DllCanUnloadNow.
void addServerReference();
void releaseServerReference();
long serverReferences();

} // namespace comserver
