#pragma once
// Opens a top-level window within the screen it opens on: at its own size when the screen's
// available area holds its frame, else shrunk to that area, centred as asked and never beyond it.
class QWidget;

enum class Centring {
    OnScreen,   // in the middle of the screen's available area
    OverParent, // over the middle of the window it belongs to
};

// Call once, just before the window is first shown. A window kept at a fixed size, or held by
// its layout at a size the area cannot hold, may then be made smaller, down to what fits; it
// grows back to its own size when the user drags its frame. A maximised window stays maximised.
void fitToScreen(QWidget& window, Centring centring);
