#pragma once
// The binding of editor controls to the model's parameters. Every parameter index has one record: the
// bound control (or none), its link chain, the value it had when the current gesture began and whether a
// gesture is open on the model. Control movements arrive as begin / change / end and become the model's
// gestures; a change that comes without a begin (a click, a menu choice, a typed value) is wrapped in a
// gesture of its own, so the host always sees begin, value, end.
//
// Links: other parameters can follow a parameter while it is edited (the selected bands follow the band
// controls). Mode kAbsolute gives a linked parameter the same plain value; kRelative moves it by the same
// plain amount as the edited one moved since its gesture began (gains in dB move by the same dB).
//
// The manager knows controls only through BoundControl, so it serves any widget (the toolkit's value
// controls are adapted by the window). Thread: editor, for everything.

#include <cstdint>
#include <vector>

class AbstractPluginParameter;
class GenericPlugin;

class ControlChangeManager {
public:
    // What the manager needs of a control it binds.
    class BoundControl {
    public:
        virtual ~BoundControl() = default;
        // Shows a parameter value as the control's position, 0..1 (the parameter's normalised value).
        virtual void showNormalized(float normalized) = 0;
    };

    enum ChangeKind : int { kBegin = 0, kChange = 1, kEnd = 2 };
    enum LinkMode : int { kNoLink = 0, kAbsolute = 1, kRelative = 2 };

    explicit ControlChangeManager(GenericPlugin& model);
    // Ends the gestures still open on the model.
    virtual ~ControlChangeManager();
    ControlChangeManager(const ControlChangeManager&) = delete;
    ControlChangeManager& operator=(const ControlChangeManager&) = delete;

    GenericPlugin& model() const noexcept { return model_; }

    // A control bound to a parameter shows its value and reports its movements. Binding a control that
    // is bound elsewhere moves it; binding an index that has a control replaces that control.
    void bind(BoundControl* control, int index);
    void unbind(BoundControl* control);
    // The index a control is bound to (-1: none), the control bound to an index (null: none).
    int indexOf(const BoundControl* control) const noexcept;
    BoundControl* controlAt(int index) const noexcept;
    // Lowest and highest index with a binding (-1 when none).
    int lowestBoundIndex() const noexcept { return lowest_; }
    int highestBoundIndex() const noexcept { return highest_; }

    // Adds target to the link chain of the parameter the source control is bound to, with the mode the
    // target follows in. False when the source is unbound, the target is out of range or the source's
    // own parameter.
    bool link(int target, BoundControl* source, LinkMode mode);
    bool linkIndex(int target, int source, LinkMode mode);
    // Takes one index out of its chain; removes every link of a chain.
    void unlink(int index);
    void unlinkChain(int index);
    // The indices linked with index, in chain order, without index itself.
    std::vector<int> linkedWith(int index) const;
    LinkMode linkMode(int index) const noexcept;

    // A movement of a control, its value being the control's position 0..1. Unbound controls are ignored.
    void controlChanged(BoundControl* control, int kind, float normalized);
    // The same for a parameter index and a plain value (typed values, menu commands).
    void changeParameter(int index, int kind, float plain);
    // Whether a gesture is open on the model for index.
    bool gestureOpen(int index) const noexcept;

    // While batching, changes keep their gestures open until the batch ends (several changes become one
    // edit). Batches nest.
    void beginBatch() noexcept { ++batch_; }
    void endBatch();
    bool batching() const noexcept { return batch_ > 0; }
    // Ends every open gesture (the window closes).
    void endOpenGestures();

    // The model changed values (an index, or -1 for all): the bound controls show them, then the hook.
    void parameterChanged(int index);

protected:
    // After parameter index changed through a control or the model (-1: all). The window updates its
    // value display and product panels here.
    virtual void parameterValueShown(int index) {}
    // After the model's gesture of index ended (the model has recorded an undo step if it changed).
    virtual void gestureClosed(int index) {}

private:
    struct Record {
        BoundControl* control = nullptr;
        int next = -1;
        int previous = -1;
        LinkMode mode = kNoLink;
        float gestureStart = 0.0f;
        bool gestureOpen = false;
    };

    AbstractPluginParameter* parameter(int index) const noexcept;
    bool valid(int index) const noexcept { return index >= 0 && index < int(records_.size()); }
    void openGesture(int index);
    void closeGesture(int index);
    void showValue(int index);
    void recomputeBounds();
    int chainHead(int index) const noexcept;

    GenericPlugin& model_;
    std::vector<Record> records_;
    int lowest_ = -1;
    int highest_ = -1;
    int batch_ = 0;
    // The control whose movement is being applied: it is not set back while it moves.
    BoundControl* moving_ = nullptr;
};
