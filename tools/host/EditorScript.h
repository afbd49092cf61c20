#pragma once
// Timed actions on a plug-in's editor, read from a text file, one action a line ('#' starts a comment):
//
//   wait MS                    let the editor run for MS milliseconds
//   coords logical|device      how later coordinates are meant (default logical)
//   move X Y                   pointer to (X, Y)
//   down [B] / up [B]          press / release button B (default 1; 1 left, 2 middle, 3 right)
//   click X Y [B]              move, press and release
//   drag X0 Y0 X1 Y1 [MS]      press at (X0, Y0), move to (X1, Y1) over MS ms (default 300), release
//   wheel X Y N [h]            N wheel notches at (X, Y): up (or right with h) when N > 0, else down (left)
//   key NAME                   a key by its X keysym name, with modifiers: Return, Escape, a, ctrl+z
//   type TEXT                  the rest of the line, key by key (printable ASCII)
//   screenshot FILE            the window's pixels as PNG
//   param NAME                 print the parameter's value (the plug-in's text and the plain value)
//   indicate NAME STATE [#RGB] the host's indication of a parameter: STATE mapped or unmapped (a controller
//                              mapping), none, present, playing, recording or overriding (automation);
//                              the colour as #RRGGBB or #AARRGGBB, none when left out
//   quit                       close the editor and end (also implied at the end of the script)
//
// Coordinates are relative to the window's top-left corner. Logical coordinates are the editor's own
// pixels and are multiplied by the scale the host asked for (--scale, 1 when none); device coordinates are
// the window's pixels as they are. Every input action lets the editor run 15 ms before the next step.
//
// The steps play on a thread of their own with a display connection of their own, while the editor's
// thread keeps running the event loop: a click that opens a popup menu or a dialog (a nested loop inside
// one of the plug-in's calls) does not stop the script, whose next steps can pick an item or type into
// the dialog. "param" runs on the editor's thread (it asks the plug-in), so it waits until such a nested
// loop has ended. Without a second connection the steps take turns with the event loop instead.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class ClapHostSession;
class EditorHost;

struct EditorScriptStep {
    enum Kind {
        Wait,
        Coords,
        Move,
        Down,
        Up,
        Click,
        Drag,
        Wheel,
        Key,
        Type,
        Screenshot,
        Param,
        Indicate,
        Quit
    };
    Kind kind = Wait;
    // The step's numbers in the order written; for indicate: 0 mapping or 1 automation, the mapping (0, 1)
    // or automation state (0 .. 4), and the colour 0xAARRGGBB or -1 for none.
    std::vector<double> numbers;
    std::string text;        // key name, text, file or parameter name; "device"/"logical" for coords
    bool horizontal = false; // wheel
    int line = 0;            // line in the script, for messages
};

class EditorScript final {
public:
    // Input actions are this far apart, so the editor sees each one before the next (ms).
    static constexpr int kSettleMs = 15;

    // Parses a whole script. False with "line N: ..." in error on the first malformed line.
    static bool parse(const std::string& text, std::vector<EditorScriptStep>& steps, std::string& error);
    static bool load(const std::string& path, std::vector<EditorScriptStep>& steps, std::string& error);

    // Plays the steps on an open editor; scale converts logical coordinates to device pixels. Parameter
    // values go to out. Stops early (true) when the editor is closed or at quit; false with a reason when
    // an action fails. Thread: the editor's (main); the player thread starts and ends inside.
    static bool play(const std::vector<EditorScriptStep>& steps, EditorHost& editor, ClapHostSession& session,
                     double scale, std::ostream& out, std::string& error);
};
