#pragma once
// Root of owned objects that are deleted through a base pointer (handlers, adapters, forwarders).

class ManagedObject {
public:
    ManagedObject() = default;
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;
    virtual ~ManagedObject() = default;
};
