#pragma once
// The parameter base classes. A parameter converts between four value domains, all 32-bit floats:
//   plain       the stored value (presets, state, what the host sees and automates)
//   normalised  plain mapped linearly onto 0..1
//   working     what listeners (the audio code) receive
//   display     what the value text shows, before the unit suffix
// A parameter registers with its owner at construction; its index (the owner's answer) is its identity
// towards the host, in state files and in MIDI mappings.
//
// Threads: setPlain, notifyListeners and the conversions run on any thread, the audio thread included
// (host automation sets the model's copy inside process); they never allocate, lock or wait. Text
// formatting and parsing, definitions and listener registration are main-thread work.

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "base/Property.h"

class GenericParameterOwner;

class AbstractPluginParameter {
public:
    // setPlain flag bit 0: the host already knows the value; the owner does not report it back.
    static constexpr int kHostKnows = 1;
    // Values closer than this to the current one do not count as a change.
    static constexpr float kEpsilon = 1.1920929e-7f;

    // Registers with the owner (which may be null: index -1). stepped: 0 continuous, 1 indexed.
    AbstractPluginParameter(GenericParameterOwner* owner, std::string name, int stepped);
    AbstractPluginParameter(const AbstractPluginParameter&) = delete;
    AbstractPluginParameter& operator=(const AbstractPluginParameter&) = delete;
    virtual ~AbstractPluginParameter();

    // Conversions between the domains. Thread: any.
    virtual float plainFromDisplay(float display) const noexcept;
    virtual float plainFromWorking(float working) const noexcept;
    virtual float displayFromPlain(float plain) const noexcept;
    virtual float workingFromPlain(float plain) const noexcept;
    virtual float normalizedFromPlain(float plain) const noexcept;
    virtual float normalizedFromPlainInSegment(float plain, int key) const noexcept;
    virtual float plainFromNormalized(float normalized) const noexcept;
    // Returns false when the result falls on the lower boundary set by a segment. Thread: any.
    virtual bool plainFromNormalizedInSegment(float normalized, int key, float& plain) const noexcept;

    // Typed text to a plain value. On failure returns false; the base writes the current value.
    // Thread: main.
    virtual bool parseText(std::string_view text, float& plain) const;
    // The value text abbreviated to at most maxChars characters (0: no limit). Thread: main.
    virtual std::string formatShortText(float plain, int maxChars) const;
    // The value text with its unit, "1000.0 Hz", "+3.00 dB", "Bell". Thread: main.
    virtual std::string formatText(float plain) const;

    virtual float defaultPlain() const noexcept;
    // Boundary index of the first segment with this key, else -1.
    virtual int segmentBoundary(int key) const noexcept;
    virtual float maxPlain() const noexcept;
    virtual float minPlain() const noexcept;
    // Moves value as oldRef moved to newRef: proportionally in the display domain, or as a plain shift
    // when oldRef displays as zero. Used when several selected bands move together.
    virtual float scaleRelative(float value, float oldRef, float newRef) const noexcept;
    virtual float currentPlain() const noexcept;
    virtual int categoryCode() const noexcept;
    virtual bool hasValueNames() const noexcept;
    // Stores the value (clamped) and, when it changed, calls owner->parameterChanged(index, plain, flags).
    // Thread: any; never allocates.
    virtual void setPlain(float plain, int flags) noexcept;
    virtual bool isNumeric() const noexcept;
    // Tells the typed listeners the working (or T) value of this plain value. Thread: any.
    virtual void notifyListeners(float plain) noexcept;

    const std::string& name() const noexcept { return name_; }
    const std::string& hostName() const noexcept { return hostName_; }
    void setHostName(std::string hostName) { hostName_ = std::move(hostName); }
    const std::string& helpText() const noexcept { return helpText_; }
    void setHelpText(std::string text) { helpText_ = std::move(text); }
    // Names under which preset files may also carry this parameter.
    const std::vector<std::string>& alternativeNames() const noexcept { return alternativeNames_; }
    void addAlternativeName(std::string name) { alternativeNames_.push_back(std::move(name)); }
    int index() const noexcept { return index_; }
    GenericParameterOwner* owner() const noexcept { return owner_; }
    bool automatable() const noexcept { return automatable_ != 0; }
    void setAutomatable(bool automatable) noexcept { automatable_ = automatable ? 1 : 0; }
    int stepped() const noexcept { return stepped_; }

protected:
    // Tells the owner about a stored change. Thread: any.
    void reportChange(float plain, int flags) noexcept;

private:
    std::vector<std::string> alternativeNames_;
    int automatable_ = 1;
    std::string name_;
    int index_ = -1;
    std::string hostName_;
    std::string helpText_;
    GenericParameterOwner* owner_ = nullptr;
    int stepped_ = 0;
};

// The listener list of a parameter. Notifying (any thread, the audio thread included) never allocates,
// locks or waits; adding and removing (main thread) publish a new list, and removal waits until no other
// thread still runs a notification, so a removed listener is never called afterwards.
class ParameterListenerList {
public:
    struct Entry {
        void* target = nullptr;
        bool assignable = false; // ValueAssignable<T> rather than the parameter's Listener
    };

    ParameterListenerList();
    ~ParameterListenerList();
    ParameterListenerList(const ParameterListenerList&) = delete;
    ParameterListenerList& operator=(const ParameterListenerList&) = delete;

    void add(Entry entry);     // Thread: main
    bool remove(void* target); // Thread: main

    template <class F> void forEach(F&& f) const noexcept {
        Reading reading(*this);
        if (const std::vector<Entry>* list = reading.list)
            for (const Entry& e : *list)
                f(e);
    }
    bool empty() const noexcept;

private:
    struct Reading {
        explicit Reading(const ParameterListenerList& owner) noexcept;
        ~Reading();
        const ParameterListenerList& owner;
        int phase;
        const std::vector<Entry>* list;
    };
    void publish(std::vector<Entry>* next);

    std::atomic<std::vector<Entry>*> current_{nullptr};
    // Readers count themselves under the phase they started in; a writer flips the phase and waits only
    // for the readers of the old one, so it waits for at most one notification in flight.
    std::atomic<int> phase_{0};
    mutable std::atomic<int> readers_[2] = {0, 0};
    std::vector<std::vector<Entry>*> retired_;
};

// A parameter whose listeners receive values of T: the working value for float parameters, the T value
// of the index for indexed ones.
template <class T> class TypedPluginParameter : public AbstractPluginParameter {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        // Thread: any (the audio thread included).
        virtual void parameterValueChanged(T value, TypedPluginParameter<T>& parameter) = 0;
    };

    using AbstractPluginParameter::AbstractPluginParameter;

    // Listeners are not owned. Thread: main (construction included).
    void addListener(Listener* listener) { listeners_.add({listener, false}); }
    void addListener(ValueAssignable<T>* target) { listeners_.add({target, true}); }
    bool removeListener(Listener* listener) { return listeners_.remove(listener); }
    bool removeListener(ValueAssignable<T>* target) { return listeners_.remove(target); }

protected:
    // Sends value to every listener in the order added. Thread: any.
    void callListeners(T value) noexcept {
        listeners_.forEach([&](const ParameterListenerList::Entry& e) {
            if (e.assignable)
                static_cast<ValueAssignable<T>*>(e.target)->assign(value);
            else
                static_cast<Listener*>(e.target)->parameterValueChanged(value, *this);
        });
    }

private:
    ParameterListenerList listeners_;
};
