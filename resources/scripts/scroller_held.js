// Whether the element grown for the drawing is still grown (inner_scroller.js): "none", "held"
// or "lost".
vistrelInnerScroller.holds()
