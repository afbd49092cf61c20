#pragma once
// Observable values. A property tells exactly one owner, synchronously, when its value really changes;
// assigning the held value again is silent. Not thread-safe: one thread at a time uses a property.

#include <string>
#include <type_traits>

#include "base/ManagedObject.h"

// Anything that accepts a value of T: properties, converters, parameter listeners.
template <class T> class ValueAssignable {
public:
    virtual ~ValueAssignable() = default;
    // Thread: the owner's thread.
    virtual void assign(const T& value) = 0;
};

class AbstractProperty;

class PropertyOwner {
public:
    virtual ~PropertyOwner() = default;
    // Called after a property of this owner changed. Owners tell properties apart by address and pass
    // unknown ones to their base class. Thread: whichever thread assigned the property.
    virtual void propertyChanged(AbstractProperty* /*which*/) {}
};

// The owner link shared by every property kind. The owner is set once, at construction, and may be null
// (changes are then stored silently).
class AbstractProperty {
public:
    explicit AbstractProperty(PropertyOwner* owner) noexcept : owner_(owner) {}
    AbstractProperty(const AbstractProperty&) = delete;
    AbstractProperty& operator=(const AbstractProperty&) = delete;
    PropertyOwner* owner() const noexcept { return owner_; }

protected:
    ~AbstractProperty() = default;
    void changed() {
        if (owner_) owner_->propertyChanged(this);
    }

private:
    PropertyOwner* const owner_;
};

// Equality by the property's rule. Floats change only when strictly less or greater, so a NaN never
// changes a property. Other types may add an overload found by argument-dependent lookup (geometry with a
// tolerance, colours, gradients).
template <class T> bool propertyValuesEqual(const T& a, const T& b) {
    return a == b;
}
inline bool propertyValuesEqual(const float& a, const float& b) {
    return !(a < b) && !(a > b);
}
inline bool propertyValuesEqual(const double& a, const double& b) {
    return !(a < b) && !(a > b);
}

template <class T> class Property : public ValueAssignable<T>, public AbstractProperty {
public:
    explicit Property(PropertyOwner* owner, T initial = T())
        : AbstractProperty(owner), value_(std::move(initial)) {}

    const T& value() const noexcept { return value_; }
    operator const T&() const noexcept { return value_; }

    // Stores the value and tells the owner, unless it equals the held one. Thread: the owner's thread.
    void assign(const T& v) override {
        if (propertyValuesEqual(v, value_)) return;
        value_ = v;
        changed();
    }

private:
    T value_;
};

// A property clamped to [lower, upper]. Changing the limits does not re-clamp the held value.
template <class T> class LimitedProperty : public ValueAssignable<T>, public AbstractProperty {
public:
    LimitedProperty(PropertyOwner* owner, T initial, T lower, T upper)
        : AbstractProperty(owner), upper_(upper), lower_(lower), value_(initial) {}

    const T& value() const noexcept { return value_; }
    operator const T&() const noexcept { return value_; }
    T lower() const noexcept { return lower_; }
    T upper() const noexcept { return upper_; }
    void setLimits(T lower, T upper) noexcept {
        lower_ = lower;
        upper_ = upper;
    }

    // Clamps (a NaN becomes the lower limit), then assigns like Property. Thread: the owner's thread.
    void assign(const T& v) override {
        T c = !(v >= lower_) ? lower_ : (v > upper_ ? upper_ : v);
        if (propertyValuesEqual(c, value_)) return;
        value_ = c;
        changed();
    }

private:
    T upper_;
    T lower_;
    T value_;
};

// An owned object that accepts values of E, to be attached where a ValueAssignable<E> is expected.
template <class E> class ValueAssignableAdapter : public ManagedObject, public ValueAssignable<E> {};

// Forwards an enumerator (or any value of E) to a ValueAssignable<T>, converted to T: enumeration to
// float gives the enumerator's integer value as a float.
template <class E, class T> class ValueAssignableConverter : public ValueAssignableAdapter<E> {
public:
    explicit ValueAssignableConverter(ValueAssignable<T>* target) noexcept : target_(target) {}
    void assign(const E& value) override {
        if (!target_) return;
        if constexpr (std::is_enum_v<E>)
            target_->assign(static_cast<T>(static_cast<std::underlying_type_t<E>>(value)));
        else
            target_->assign(static_cast<T>(value));
    }

private:
    ValueAssignable<T>* target_;
};
