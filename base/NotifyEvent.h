#pragma once
// A multicast notification. Handlers are owned by the event; firing calls the primary handler first, then
// the listed handlers from the last added to the first. Synchronous and single-threaded: handlers run on
// the firing thread inside fire(). Handlers may add or remove handlers (even themselves) while the event
// fires; a removed handler is deleted after the outermost fire() returns.

#include <memory>
#include <utility>
#include <vector>

class NotifyEvent {
public:
    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void invoke(void* sender) = 0;
        // True when both handlers bind the same object and member operation.
        virtual bool matches(const Handler& other) const = 0;
    };

    // Binds object and a member operation taking the sender (as S*; fire with that pointer type).
    template <class C, class S> class HandlerImpl : public Handler {
    public:
        using Method = void (C::*)(S*);
        HandlerImpl(C* object, Method method) noexcept : object_(object), method_(method) {}
        void invoke(void* sender) override { (object_->*method_)(static_cast<S*>(sender)); }
        bool matches(const Handler& other) const override {
            auto* o = dynamic_cast<const HandlerImpl*>(&other);
            return o && o->object_ == object_ && o->method_ == method_;
        }

    private:
        C* object_;
        Method method_;
    };

    // Binds object and a member operation without arguments; the sender is dropped.
    template <class C> class HandlerImpl0 : public Handler {
    public:
        using Method = void (C::*)();
        HandlerImpl0(C* object, Method method) noexcept : object_(object), method_(method) {}
        void invoke(void*) override { (object_->*method_)(); }
        bool matches(const Handler& other) const override {
            auto* o = dynamic_cast<const HandlerImpl0*>(&other);
            return o && o->object_ == object_ && o->method_ == method_;
        }

    private:
        C* object_;
        Method method_;
    };

    // Owns a function object called with the sender. Never matches a binding.
    template <class F> class HandlerImplFunc : public Handler {
    public:
        explicit HandlerImplFunc(F f) : f_(std::move(f)) {}
        void invoke(void* sender) override { f_(sender); }
        bool matches(const Handler&) const override { return false; }

    private:
        F f_;
    };

    NotifyEvent() = default;
    NotifyEvent(const NotifyEvent&) = delete;
    NotifyEvent& operator=(const NotifyEvent&) = delete;
    ~NotifyEvent();

    // Replaces (and deletes) the primary handler; null clears it. Thread: the event's thread.
    void setPrimary(std::unique_ptr<Handler> handler);
    template <class C, class S> void setPrimary(C* object, void (C::*method)(S*)) {
        setPrimary(std::make_unique<HandlerImpl<C, S>>(object, method));
    }
    template <class C> void setPrimary(C* object, void (C::*method)()) {
        setPrimary(std::make_unique<HandlerImpl0<C>>(object, method));
    }

    // Appends a handler. Thread: the event's thread.
    void add(std::unique_ptr<Handler> handler);
    template <class C, class S> void add(C* object, void (C::*method)(S*)) {
        add(std::make_unique<HandlerImpl<C, S>>(object, method));
    }
    template <class C> void add(C* object, void (C::*method)()) {
        add(std::make_unique<HandlerImpl0<C>>(object, method));
    }
    // Appends a function object f(void* sender).
    template <class F> void addFunction(F f) { add(std::make_unique<HandlerImplFunc<F>>(std::move(f))); }

    // Detaches every handler (primary included) bound to this object and operation; returns how many.
    template <class C, class S> int remove(C* object, void (C::*method)(S*)) {
        return removeMatching(HandlerImpl<C, S>(object, method));
    }
    template <class C> int remove(C* object, void (C::*method)()) {
        return removeMatching(HandlerImpl0<C>(object, method));
    }

    // Deletes every handler. Thread: the event's thread.
    void clear();
    bool empty() const noexcept;

    // Calls the primary handler, then the listed handlers in reverse order of addition.
    void fire(void* sender = nullptr);

private:
    int removeMatching(const Handler& binding);
    void retire(std::unique_ptr<Handler>& slot);
    void compact();

    std::unique_ptr<Handler> primary_;
    std::vector<std::unique_ptr<Handler>> handlers_;
    std::vector<std::unique_ptr<Handler>> retired_;
    int firing_ = 0;
};
